// The download worker: the description, the key, the socket parts and the
// completion (digests, deciphering, final path). The HTTP ranges are in
// TqResNetDownloadWorkerHttp.cpp.
#include "TqProtocol/Resource/TqResNetDownloadWorker.h"

#include <algorithm>
#include <system_error>

#include "Platform/TqFileIO.h"
#include "Platform/TqPaths.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqHTTPDownloadRequestOperation.h"
#include "TqProtocol/Resource/TqNetFileProcessInfo.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqSafePath.h"

namespace fs = std::filesystem;

namespace {

// The whole file is hashed in reads of this size.
constexpr std::size_t kDigestChunk = 1u << 20;

// An error while looking, such as a folder that cannot be read, counts as "not there" and throws
// nothing.
bool fileExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// Removal is best effort: a missing file is no error, and a failure is neither thrown nor
// reported.
void removeFile(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The last component of a path, as one harmless name.
std::string lastComponent(const fs::path& path) {
    return tq::sanitizedPathComponent(path.filename().string());
}

}  // namespace

TqResNetDownloadWorker::TqResNetDownloadWorker(
    const TqResNetWorkerContext& context, std::weak_ptr<TqResNetDownloadWorkerDelegate> delegate,
    TqResNetWorkerEnvironment environment)
    : TqResNetWorker(context.domain, context.maintainerQueue),
      delegate_(std::move(delegate)),
      service_(context.service),
      environment_(std::move(environment)) {
    // A fresh plan of HTTP ranges has at most three entries, so the list need not grow for one.
    partWorkers_.reserve(3);
}

TqResNetDownloadWorker::~TqResNetDownloadWorker() { cancelRanges(); }

// A busy worker ignores the call, so it may be repeated whenever new work is queued.
void TqResNetDownloadWorker::startWork() {
    if (!info()) {
        doNextTask();
    }
}

// The transfer is dropped without a call to its finish blocks, and no next one is taken: the
// worker stays idle until it is started again.
void TqResNetDownloadWorker::cancelWork() { finishCurrentTask(); }

void TqResNetDownloadWorker::doNextTask() {
    finishCurrentTask();
    takeNext();
}

void TqResNetDownloadWorker::takeNext() {
    if (info()) {
        return;  // a start request gave it work meanwhile
    }
    // With the delegate gone or its queue empty the worker simply stays idle.
    const auto delegate = delegate_.lock();
    auto record = delegate ? delegate->getNextDownloadFile() : nullptr;
    if (!record) {
        return;
    }
    // The record must be in place before getFileInfo, which reads the resource id from it. Setting
    // it also clears what the last transfer left.
    initNewFileInfo(std::move(record));
    TQLOG_INFO("download start domain:%s, resId:%s", domain().c_str(),
               info()->resourceId().c_str());
    getFileInfo();
}

void TqResNetDownloadWorker::finishCurrentTask() { initNewFileInfo(nullptr); }

// The one place where a transfer's state is reset, both when one begins and, with null, when it
// ends. A new field that belongs to a single transfer has to be cleared here as well, or it leaks
// into the next one.
void TqResNetDownloadWorker::initNewFileInfo(std::shared_ptr<TqNetFileProcessInfo> record) {
    setInfo(std::move(record));
    currentStart_ = 0;
    cancelRanges();
    workersStatus_.reset();
    completionOperation_.reset();
    folders_.reset();
    received_.reset();
    unhashed_.reset();
    askedUpTo_ = 0;
    partsAsked_ = 0;
    arrivedParts_.clear();
    // The number only grows and is never set back to 0. A part asked for by an earlier transfer
    // carries an older number, so its late answer is ignored and cannot disturb the fresh
    // counters.
    ++askGeneration_;
}

// Ends the current transfer, well or badly. On return info() and folders_ are empty, so a caller
// must return at once and use no reference into the record. A second call finds no record and does
// nothing.
void TqResNetDownloadWorker::reportFinish(std::int64_t code, const std::optional<std::string>& desc,
                                          const char* step) {
    const auto record = info();
    if (!record) {
        return;
    }
    // A copy, so that the id stays valid whatever the delegate does with the record.
    const std::string identity = record->resourceId();
    if (code != tq::kStateSuccess) {
        TQLOG_ERROR("download %s domain:%s, resId:%s, code:%lld, desc:%s", step, domain().c_str(),
                    identity.c_str(), static_cast<long long>(code), desc.value_or("").c_str());
    }
    const auto delegate = delegate_.lock();
    // The delegate decides whether this is really the end: on false the finish blocks are not
    // called, though this worker still lets go of the transfer. Without a delegate the blocks are
    // told directly, so that no request waits for good.
    const bool ended = delegate ? delegate->onFileDownloadFinish(identity, code, desc) : true;
    if (ended) {
        record->callFinish(code, desc);
    }
    finishCurrentTask();
    // The next transfer on a later turn of the queue: transfers that end at
    // once (no route to the organisation) do not pile up on the stack.
    maintainerQueue()->post([weak = weak_from_this()] {
        // The worker may be destroyed before this turn comes, hence the weak pointer. takeNext is
        // called and not doNextTask, because a start request may have given the worker a transfer
        // in between, and doNextTask would drop it.
        if (auto self = weak.lock()) {
            std::static_pointer_cast<TqResNetDownloadWorker>(self)->takeNext();
        }
    });
}

void TqResNetDownloadWorker::updateProgress() {
    const auto record = info();
    const std::uint64_t size = record->resouceInfo.downloadSize();
    // An empty file counts as complete, which also avoids dividing 0 by 0. With 524288 of 2097152
    // bytes written the result is 25.
    const float percent =
        size == 0 ? 100.0f : static_cast<float>(currentStart_) / static_cast<float>(size) * 100.0f;
    record->callProgress(percent);
}

// --- Names and folders ---

std::optional<fs::path> TqResNetDownloadWorker::localFileName() const {
    // Each road has its own files, named after the resource id: ".lcl" for the socket parts,
    // ".tmp" and ".sts" for the HTTP ranges. The names need folders_, so they can be asked for
    // only between onFileInfo and the end of the transfer.
    return tq::pathInsideFolder(folders_->downloadTemp, info()->resourceId() + ".lcl");
}

std::optional<fs::path> TqResNetDownloadWorker::tempFileName() const {
    return tq::pathInsideFolder(folders_->downloadTemp, info()->resourceId() + ".tmp");
}

std::optional<fs::path> TqResNetDownloadWorker::statusFileName() const {
    return tq::pathInsideFolder(folders_->downloadTemp, info()->resourceId() + ".sts");
}

std::uint64_t TqResNetDownloadWorker::getLocalFileSize() const {
    const auto path = localFileName();
    // A missing name gives 0, which startSocketTransfer takes as nothing to resume; the write of
    // the first part then fails for lack of a path.
    return path ? CoreUtils::getFileLength(*path) : 0;
}

std::string TqResNetDownloadWorker::defaultDownloadFolder(const TqResNetFolders& folders,
                                                          std::int32_t resType, bool encrypted) {
    // The order of the tests matters: a file goes to the download folder even when encrypted,
    // while an encrypted picture or voice goes to the decrypt folder and not to its own.
    if (resType == TqResLoadInfo::kFile) {
        return folders.download;
    }
    if (encrypted) {
        return folders.decrypt;
    }
    switch (resType) {
        case TqResLoadInfo::kPicture:
            return folders.image;
        case TqResLoadInfo::kVoice:
            return folders.voice;
        default:
            return folders.download;
    }
}

std::optional<fs::path> TqResNetDownloadWorker::defaultFinalPath(const TqResNetFolders& folders,
                                                                 std::int32_t resType,
                                                                 const std::string& identity,
                                                                 const TqModelResourceInfo& answer,
                                                                 bool encrypted) {
    // The name follows the first rule that fits. A voice is the requested id plus ".amr". An id
    // with "_" in it, such as "a1_2", becomes "a1_2.png" even if the server sent a file name.
    // Otherwise the server's name is used, or the id when there is none, and the MIME type goes
    // into making the full name.
    const std::string folder = defaultDownloadFolder(folders, resType, encrypted);
    const std::string answerId = answer.resourceId.value_or(identity);
    std::string name;
    if (resType == TqResLoadInfo::kVoice) {
        name = identity + ".amr";
    } else if (answerId.find('_') != std::string::npos) {
        name = answerId + ".png";
    } else {
        const std::string fileName = answer.fileName.value_or("");
        name = CoreUtils::getFullNameWithMimeType(fileName.empty() ? answerId : fileName,
                                                  answer.mimeType.value_or(""));
    }
    // The name comes from the server (or a peer's message): one component,
    // inside the folder.
    return tq::pathInsideFolder(folder, name);
}

bool TqResNetDownloadWorker::checkMD5(const fs::path& path, const std::string& md5) {
    // Without an expected digest the check fails, so a resource described without one cannot be
    // finished as a success.
    if (md5.empty()) {
        return false;
    }
    const auto digest = EncryptUtils::fileMD5(path, kDigestChunk);
    // A file that cannot be read yields no digest and so does not match. The comparison is exact,
    // including the case of the letters.
    return digest && *digest == md5;
}

// --- Description and key ---

void TqResNetDownloadWorker::getFileInfo() {
    service_->queryResourceInfo(
        info()->resourceId(), std::nullopt, domain(),
        whileCurrent<std::shared_ptr<TqRespQueryResourceInfo>>(
            [this](std::shared_ptr<TqRespQueryResourceInfo> answer) { onFileInfo(answer); }));
}

// Prepares everything the later steps rely on, in this order: folders, encryption fields, final
// path, then the merged description. Only after that does the transfer ask for a key or for bytes.
void TqResNetDownloadWorker::onFileInfo(const std::shared_ptr<TqRespQueryResourceInfo>& answer) {
    if (answer->stateCode != tq::kStateSuccess) {
        reportFinish(answer->stateCode, answer->stateDesc, "queryinfo");
        return;
    }
    // The folders are asked for once per transfer and kept, so its temp files and final path all
    // come from one answer.
    folders_ = TqResNetFolders::ask(environment_, domain());
    if (!folders_) {
        TQLOG_ERROR("download resId:%s, no folders to write in", info()->resourceId().c_str());
        reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "folders");
        return;
    }
    CoreUtils::createPathDirectory(folders_->downloadTemp);
    auto& resource = info()->resouceInfo;
    const TqModelResourceInfo& described = answer->resourceInfo;
    resource.isEncrypted = described.isEncrypted;
    resource.cipherKey = described.cipherKey;
    // A path chosen by the caller is kept; only a request without one gets the default name. The
    // name is built from the server's answer, since that is merged into the record only further
    // down.
    if (resource.localPath.value_or("").empty()) {
        const auto path = defaultFinalPath(*folders_, info()->resType, info()->resourceId(),
                                           described, described.isEncrypted != 0);
        if (!path) {
            reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "queryinfo");
            return;
        }
        resource.localPath = path->string();
    }
    updateDownLoadFileInfo(described);
    // An encrypted resource whose description lacks the key needs one more query. With a key, or
    // without encryption, the bytes can be fetched straight away.
    if (resource.isEncrypted != 0 && resource.cipherKey.value_or("").empty()) {
        queryResourceKey();
    } else {
        doGetHTTPFile();
    }
}

void TqResNetDownloadWorker::queryResourceKey() {
    service_->queryResouceKey(info()->resourceId(), domain(),
                              whileCurrent<std::shared_ptr<TqRespQueryResourceKey>>(
                                  [this](std::shared_ptr<TqRespQueryResourceKey> answer) {
                                      if (answer->stateCode != tq::kStateSuccess) {
                                          reportFinish(answer->stateCode, answer->stateDesc,
                                                       "querykey");
                                          return;
                                      }
                                      // TqReqResource hands over the key already unsealed, or
                                      // fails the query, so it can go into the record as it is. It
                                      // is used only once the whole file is there, in
                                      // normalFileDone.
                                      info()->resouceInfo.cipherKey = answer->cipherKey;
                                      updateDownLoadFileInfo(info()->resouceInfo);
                                      doGetHTTPFile();
                                  }));
}

// --- Socket parts ---

void TqResNetDownloadWorker::startSocketTransfer() {
    // The length of the partial file is the resume point: with 300000 of 1000000 bytes on disk the
    // next part is asked from offset 300000. This relies on writePartData appending in order, so
    // that the file never has gaps.
    currentStart_ = getLocalFileSize();
    // Equal is not too long: a partial file of full size goes on to checkAndGetFile, which
    // finishes it without asking for a part.
    if (currentStart_ > info()->resouceInfo.downloadSize()) {
        // Longer than the file: not a prefix of it. Start again.
        TQLOG_WARN("download resId:%s, partial file of %llu bytes for %llu: started again",
                   info()->resourceId().c_str(), static_cast<unsigned long long>(currentStart_),
                   static_cast<unsigned long long>(info()->resouceInfo.downloadSize()));
        if (const auto path = localFileName()) {
            removeFile(*path);
        }
        currentStart_ = 0;
    }
    received_.emplace();
    const auto path = localFileName();
    // The running digest has to take in the bytes already on disk before any new part, since a
    // digest depends on the order of its input.
    if (currentStart_ > 0 && (!path || !received_->updateFromFile(*path, kDigestChunk))) {
        received_.reset();  // the file is read back at the end instead
    }
    checkAndGetFile();
}

void TqResNetDownloadWorker::checkAndGetFile() {
    updateProgress();
    const std::uint64_t size = info()->resouceInfo.downloadSize();
    // This also catches an empty file, where 0 >= 0 ends the transfer before any part is asked.
    if (currentStart_ >= size) {
        normalFileDone();
        return;
    }
    askParts();
}

void TqResNetDownloadWorker::askParts() {
    const std::uint64_t size = info()->resouceInfo.downloadSize();
    // After a resume askedUpTo_ is still 0 and is lifted to the end of the partial file. While
    // parts are on their way it is ahead of currentStart_ and stays, so no range is asked for
    // twice.
    askedUpTo_ = std::max(askedUpTo_, currentStart_);
    // An answer can come back inside the call (a closed connection's
    // refusal) and end or restart the transfer: the loop stops with it.
    const std::uint64_t generation = askGeneration_;
    while (info() && askGeneration_ == generation && partsAsked_ < kPartsInFlight &&
           askedUpTo_ < size) {
        const std::uint64_t offset = askedUpTo_;
        // The last part takes what is left: a file of two and a half kPartLength is asked for as
        // two full parts and one half.
        const std::uint64_t length = std::min(size - offset, kPartLength);
        // Both counters are moved on before the call. An answer that comes inside it can lead back
        // into this method, which would otherwise ask for the same range again or count one part
        // too few.
        askedUpTo_ += length;
        ++partsAsked_;
        service_->getPartResource(info()->resourceId(), offset, length, domain(),
                                  whileCurrent<std::shared_ptr<TqRespGetPartResource>>(
                                      [this, offset, length, generation = askGeneration_](
                                          std::shared_ptr<TqRespGetPartResource> answer) {
                                          // Each request remembers the generation it was asked in.
                                          // Answers from before a restart or from an earlier
                                          // transfer differ in it and are dropped without touching
                                          // partsAsked_.
                                          if (generation == askGeneration_) {
                                              partArrived(offset, length, std::move(answer));
                                          }
                                      }));
    }
}

void TqResNetDownloadWorker::partArrived(std::uint64_t offset, std::uint64_t asked,
                                         std::shared_ptr<TqRespGetPartResource> answer) {
    // The slot is freed first, so that writing this part can ask for another one.
    --partsAsked_;
    if (answer->stateCode != tq::kStateSuccess) {
        reportFinish(answer->stateCode, answer->stateDesc, "getPart");
        return;
    }
    arrivedParts_.emplace(offset, ArrivedPart{std::move(answer), asked});
    // The answers may come in any order; the file takes them in its own.
    // Each write asks the next parts, or ends the transfer (which empties
    // the list).
    while (!arrivedParts_.empty() && arrivedParts_.begin()->first == currentStart_) {
        // The part is taken out of the list before it is written, since writing may clear the list
        // by a short part or by the end of the transfer.
        auto next = arrivedParts_.extract(arrivedParts_.begin());
        writePartData(std::move(next.mapped().answer), next.mapped().asked);
    }
}

void TqResNetDownloadWorker::flushDigest() {
    // At most one part waits to be hashed. Without a running digest it is just let go, as the file
    // is then read back at the end; with nothing waiting the call does nothing.
    if (unhashed_ && received_) {
        const tq::Bytes& bytes = unhashed_->getAttachData();
        received_->update(bytes.data(), bytes.size());
    }
    unhashed_.reset();
}

void TqResNetDownloadWorker::writePartData(std::shared_ptr<TqRespGetPartResource> part,
                                           std::uint64_t asked) {
    // The part held from the previous write goes into the digest before this one can take its
    // place. This matters when an answer arrives inside askParts: the nested write then still
    // hashes the parts in file order.
    flushDigest();
    const tq::Bytes& bytes = part->getAttachData();
    // An empty part would be asked for again and again; a longer one is not
    // the range asked for.
    const auto path = localFileName();
    if (bytes.empty() || bytes.size() > asked || !path) {
        TQLOG_ERROR("download resId:%s, part of %zu bytes for %llu asked",
                    info()->resourceId().c_str(), bytes.size(),
                    static_cast<unsigned long long>(asked));
        reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "writePart");
        return;
    }
    // All or nothing: a failed append leaves the partial file as it was.
    TqFileAppend file(*path, true);
    // The append is made only if the file ends exactly where this part begins. Had its length
    // changed on disk, the bytes would land at the wrong offset, so the transfer fails instead.
    if (!file.isOpen() || file.sizeBefore() != currentStart_ ||
        !file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        if (file.isOpen()) {
            file.cancel();
        }
        reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "writePart");
        return;
    }
    // The position moves only after a successful write, so it always matches what the partial file
    // holds.
    currentStart_ += bytes.size();
    // For example, 1000 bytes are asked at offset 4000 and 600 come. The next request must start
    // at 4600, while the part already asked at 5000 would leave a hole of 400 bytes.
    if (bytes.size() != asked) {
        // Shorter than asked: the parts asked after it start at the wrong
        // place. They are dropped, and the rest is asked from here.
        ++askGeneration_;
        arrivedParts_.clear();
        // Setting the count to 0 is right only because the generation was raised above: the
        // answers still to come are ignored and cannot lower it further.
        partsAsked_ = 0;
        askedUpTo_ = currentStart_;
    }
    // The next part is asked for first; this one is hashed while it comes.
    unhashed_ = std::move(part);
    // This call may finish the whole transfer. normalFileDone then hashes the held part itself and
    // the reset drops it, so the flush that follows finds nothing to do.
    checkAndGetFile();
    flushDigest();
}

// --- Completion ---

void TqResNetDownloadWorker::normalFileDone() {
    // The reference points into the record and is valid only until reportFinish lets the record
    // go, which is why every failure below returns at once.
    auto& resource = info()->resouceInfo;
    // workersStatus_ is set only while the HTTP ranges are in use, so it tells which road brought
    // the file. It must be read before the reset below.
    const bool overSocket = !workersStatus_;
    std::optional<fs::path> received;
    if (workersStatus_) {
        received = tempFileName();
        // The status file goes before the digest check: if the check fails and the temp file is
        // removed, no list is left that claims its ranges are complete.
        if (const auto status = statusFileName()) {
            removeFile(*status);
        }
        workersStatus_.reset();
    } else {
        received = localFileName();
    }
    if (!received) {
        reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "checkMd5");
        return;
    }
    // The steps below hash and move a file, so even an empty resource needs one on disk. The block
    // closes it again before it is hashed.
    if (resource.downloadSize() == 0 && !fileExists(*received)) {
        // An empty file is finished before any byte moves.
        TqFileAppend empty(*received, true);
    }
    bool matches = false;
    if (overSocket && received_) {
        // The last part is still waiting at this point, because the transfer ends inside
        // writePartData before its closing flush. Without this call the digest would lack the tail
        // of the file.
        flushDigest();
        const std::string expected = resource.downloadMd5();
        matches = !expected.empty() && received_->hexDigest() == expected;
        received_.reset();
    } else {
        // The file is read back from disk when it came over HTTP, whose ranges do not arrive in
        // file order, or when the digest of a resumed partial file could not be built.
        matches = checkMD5(*received, resource.downloadMd5());
    }
    if (!matches) {
        // A file that fails the check must not stay: the next attempt would find it at full size,
        // ask for nothing and fail on the same bytes again.
        removeFile(*received);
        reportFinish(tq::kResStateDownloadFailed, tq::kResStateDownloadFailedText, "checkMd5");
        return;
    }
    // The file is whole: what earlier attempts over the other road left
    // for a resume (a full-size temp file and its status, or a partial
    // file) is of no more use.
    for (const auto& leftover : {localFileName(), tempFileName(), statusFileName()}) {
        if (leftover && *leftover != *received) {
            removeFile(*leftover);
        }
    }
    fs::path file = *received;
    if (resource.isEncrypted != 0) {
        const auto encryptPath = tq::pathInsideFolder(folders_->encrypt, info()->resourceId());
        // The plain text gets its own name, the id plus "_dec", and is moved to its final path
        // only after the checks, so a half deciphered file never appears there.
        const auto decryptPath =
            tq::pathInsideFolder(folders_->decrypt, info()->resourceId() + "_dec");
        if (!encryptPath || !decryptPath) {
            reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "renameFile");
            return;
        }
        // What gets deciphered is the file just received, wherever it could
        // be put: never an older cipher text left at the usual place.
        fs::path cipherText = *encryptPath;
        if (!CoreUtils::replaceFile(file, cipherText)) {
            TQLOG_ERROR("downlaod res:%s, rename:%s, encryptto:%s", info()->resourceId().c_str(),
                        file.c_str(), cipherText.c_str());
            // When the usual place cannot be replaced, a free name beside it is used, and
            // decryptFile below reads from that same path.
            cipherText = CoreUtils::getUnExistingFileName(cipherText);
            if (!CoreUtils::renameFile(file, cipherText)) {
                reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "renameFile");
                return;
            }
        }
        // A plain file left by an earlier attempt is removed first, so that what is checked and
        // moved afterwards comes from this run.
        removeFile(*decryptPath);
        if (!EncryptUtils::decryptFile(cipherText, *decryptPath, resource.cipherKey.value_or(""),
                                       resource.cipherAlgorithm)) {
            // Whatever a failed deciphering has written is incomplete and is removed before the
            // failure is told.
            removeFile(*decryptPath);
            reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "decrypt");
            return;
        }
        // A wrong key deciphers into garbage: the plain digest tells.
        const std::string plainMd5 = resource.md5.value_or("");
        if (!plainMd5.empty() && !checkMD5(*decryptPath, plainMd5)) {
            removeFile(*decryptPath);
            reportFinish(tq::kResStateDownloadFailed, tq::kResStateDownloadFailedText,
                         "checkDecrypt");
            return;
        }
        file = *decryptPath;
    }
    // The wished path is copied before the move, to be compared with the place the file really
    // reached.
    const fs::path wanted = resource.localPath.value_or("");
    const auto reached = moveToFinalPath(file);
    if (!reached) {
        reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "renameFile");
        return;
    }
    // If the file ended up under another name, the record is corrected before reportFinish, so the
    // finish blocks see the path where the file really is.
    if (*reached != wanted) {
        resource.localPath = reached->string();
        updateDownLoadFileInfo(resource);
    }
    reportFinish(tq::kStateSuccess, std::nullopt, "");
}

// Tries up to five places in turn and returns the one that worked. For a target "x.png" these are
// the target itself, a free name beside it, "x.png" in the default folder, a free name there, and
// a free name in the Downloads folder. Each step runs only if the one before it failed, so the
// file is still at its old place.
std::optional<fs::path> TqResNetDownloadWorker::moveToFinalPath(const fs::path& file) {
    const auto& resource = info()->resouceInfo;
    const std::string& id = info()->resourceId();
    const fs::path target = resource.localPath.value_or("");
    // Only a request with absSaveAsPath set goes through replaceFile at the target; the others use
    // renameFile.
    const bool moved = info()->absSaveAsPath ? CoreUtils::replaceFile(file, target)
                                             : CoreUtils::renameFile(file, target);
    if (moved) {
        return target;
    }
    TQLOG_ERROR("downlaod res:%s, rename:%s, to:%s", id.c_str(), file.c_str(), target.c_str());
    // A free name beside it, then the default folder, then the user's
    // Downloads folder.
    fs::path candidate = CoreUtils::getUnExistingFileName(target);
    if (CoreUtils::renameFile(file, candidate)) {
        return candidate;
    }
    const std::string folder =
        defaultDownloadFolder(*folders_, info()->resType, resource.isEncrypted != 0);
    // Only the last component of the target is carried over, cleaned to a single name, so the
    // caller's folders play no part in the fallback. If the name does not fit into the folder, the
    // default folder is skipped.
    if (auto inDefault = tq::pathInsideFolder(folder, lastComponent(target))) {
        TQLOG_ERROR("downlaod res:%s, repeat rename:%s, to:%s", id.c_str(), file.c_str(),
                    inDefault->c_str());
        candidate = *inDefault;
        if (CoreUtils::renameFile(file, candidate)) {
            return candidate;
        }
        candidate = CoreUtils::getUnExistingFileName(candidate);
        if (CoreUtils::renameFile(file, candidate)) {
            return candidate;
        }
    }
    // The name is taken from the last candidate tried, not from the target, so it may already be a
    // free name chosen in an earlier step.
    if (auto inDownloads = tq::pathInsideFolder(TqPaths::downloadDir(), lastComponent(candidate))) {
        candidate = CoreUtils::getUnExistingFileName(*inDownloads);
        TQLOG_ERROR("downlaod res:%s, path rename:%s, to:%s", id.c_str(), file.c_str(),
                    candidate.c_str());
        if (CoreUtils::renameFile(file, candidate)) {
            return candidate;
        }
    }
    // The received file stays where it was; the caller reports the write failure.
    return std::nullopt;
}
