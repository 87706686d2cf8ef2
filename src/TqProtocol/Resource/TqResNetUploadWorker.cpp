/*
 * Carries one upload at a time from the delegate's next record to a final report. It first asks
 * the server whether the content is already there, then either finishes, has the server copy it
 * under the new id, or sends the file whole or in parts. Parts that the server already holds are
 * skipped, and a last request joins them. The file handle, the bookmark access and the part
 * counters belong to the current record and are reset together whenever the record changes. The
 * answers' handlers read the record unchecked, so they must run only while one is set.
 */
#include "TqProtocol/Resource/TqResNetUploadWorker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqNetFileProcessInfo.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"

namespace {

// The server already holds this copy's id: the upload is done.
constexpr std::int32_t kStateResourceExists = 801;

}  // namespace

TqResNetUploadWorker::TqResNetUploadWorker(const TqResNetWorkerContext& context,
                                           std::weak_ptr<TqResNetUploadWorkerDelegate> delegate)
    : TqResNetWorker(context.domain, context.maintainerQueue),
      delegate_(std::move(delegate)),
      service_(context.service) {}

// Releases the same file and bookmark as initNewFileInfo, but reports nothing to the delegate or
// the record's blocks.
TqResNetUploadWorker::~TqResNetUploadWorker() {
    if (fileHandle_ >= 0) {
        ::close(fileHandle_);
    }
    if (bookmarkEnabled_) {
        TqSecurityScopedBookmarks::instance()
            .BookmarkStopAccessingSecurityScopedResourceWithFilePath(accessPath_);
    }
}

// Names part n of a resource, counting from 0: identity "abc" and n 2 give "abc@2". Other methods
// get n back by cutting off the identity and one more character, so the separator must stay one
// character long.
std::string TqResNetUploadWorker::partId(const std::string& identity, std::uint32_t n) {
    return identity + "@" + std::to_string(n);
}

// Does nothing while a record is held, so a busy worker can be asked again without disturbing its
// transfer.
void TqResNetUploadWorker::startWork() {
    if (!info()) {
        doNextTask();
    }
}

// Drops the current record without a report: neither the delegate nor the record's blocks hear of
// it. The worker then stays idle until it is started again or a takeNext already posted runs.
void TqResNetUploadWorker::cancelWork() { finishCurrentTask(); }

void TqResNetUploadWorker::doNextTask() {
    finishCurrentTask();
    takeNext();
}

// The check for a held record matters because reportFinish posts this call for later. If startWork
// has picked up a record in between, taking another would overwrite the running transfer.
void TqResNetUploadWorker::takeNext() {
    if (info()) {
        return;
    }
    const auto delegate = delegate_.lock();
    // With the delegate gone or nothing waiting, the worker stays idle with its state cleared.
    auto record = delegate ? delegate->getNextUploadFile() : nullptr;
    if (!record) {
        return;
    }
    initNewFileInfo(std::move(record));
    getFileInfo();
}

void TqResNetUploadWorker::finishCurrentTask() { initNewFileInfo(nullptr); }

// Serves both ends of a transfer: a record begins one, null ends one. Everything tied to the
// former record is released or zeroed here, so no part list, byte count or open file carries over
// to the next.
void TqResNetUploadWorker::initNewFileInfo(std::shared_ptr<TqNetFileProcessInfo> record) {
    // Access is ended before accessPath_ is cleared below, since the call needs the path that
    // access was started with.
    if (bookmarkEnabled_) {
        TqSecurityScopedBookmarks::instance()
            .BookmarkStopAccessingSecurityScopedResourceWithFilePath(accessPath_);
        bookmarkEnabled_ = false;
    }
    if (fileHandle_ >= 0) {
        ::close(fileHandle_);
        fileHandle_ = -1;
    }
    accessPath_.clear();
    setInfo(std::move(record));
    sendPartResIds_.clear();
    remainPartResIds_.clear();
    totalSendSize_ = 0;
    originPartCount_ = 0;
    currentRemainIndex_ = 0;
    partsInFlight_ = 0;
}

// The common end of a transfer that succeeded or failed. The delegate hears first, then the
// record's own blocks, and then the state is cleared. Without a record it does nothing, so a
// second report for the same transfer has no effect.
void TqResNetUploadWorker::reportFinish(std::int32_t code, const std::optional<std::string>& desc) {
    // This local pointer keeps the record alive through the calls below, even if one of them makes
    // the worker drop it.
    const auto record = info();
    if (!record) {
        return;
    }
    if (code != tq::kStateSuccess) {
        TQLOG_ERROR("upload resId:%s, code:%d, desc:%s", record->resourceId().c_str(), code,
                    desc.value_or("").c_str());
    }
    if (const auto delegate = delegate_.lock()) {
        delegate->onFileUploadFinish(record->resourceId(), code, desc);
    }
    record->callFinish(code, desc);
    finishCurrentTask();
    // The next record is taken in a later task, so callers still on the stack unwind before new
    // state is set up. The weak pointer lets the worker be destroyed before that task runs.
    maintainerQueue()->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            std::static_pointer_cast<TqResNetUploadWorker>(self)->takeNext();
        }
    });
}

// Needs a current record. With 50 of 200 bytes counted it reports 25.0; an empty file counts as
// 100, which avoids a division by zero.
void TqResNetUploadWorker::updateProgress() {
    const auto record = info();
    const std::uint64_t size = record->resouceInfo.size;
    const double percent =
        size == 0 ? 100.0 : static_cast<double>(totalSendSize_) / static_cast<double>(size) * 100.0;
    record->callProgress(percent);
}

// --- Lookup and copy ---

void TqResNetUploadWorker::getFileInfo() {
    const auto& resource = info()->resouceInfo;
    const std::string md5 = resource.md5.value_or("");
    // Exactly one of the two keys is set. A known digest is preferred because it can find the same
    // content under another id; without one the lookup goes by the record's own id.
    const std::optional<std::string> byId =
        md5.empty() ? std::optional(info()->resourceId()) : std::nullopt;
    const std::optional<std::string> byDigest = md5.empty() ? std::nullopt : std::optional(md5);
    service_->queryResourceInfo(byId, byDigest, domain(),
                                whileCurrent<std::shared_ptr<TqRespQueryResourceInfo>>(
                                    [this](std::shared_ptr<TqRespQueryResourceInfo> answer) {
                                        // A failed lookup does not end the upload; the file is
                                        // simply sent.
                                        if (answer->stateCode != tq::kStateSuccess) {
                                            postFile();
                                            return;
                                        }
                                        const std::string found =
                                            answer->resourceInfo.resourceId.value_or("");
                                        // The same id means the server already holds this
                                        // resource, so no bytes are sent. Another id leads to a
                                        // copy on the server.
                                        if (found == info()->resourceId()) {
                                            // Runs before reportFinish, which clears the current
                                            // record.
                                            updateDownLoadFileInfo(answer->resourceInfo);
                                            reportFinish(answer->stateCode, answer->stateDesc);
                                        } else {
                                            saveAs(found);
                                        }
                                    }));
}

// Asks the server to store existing content under this record's id, which spares sending the file.
// A refusal other than "already exists" falls back to postFile, so a failed copy costs a request
// but not the upload.
void TqResNetUploadWorker::saveAs(const std::string& fromResourceId) {
    const auto& resource = info()->resouceInfo;
    service_->saveAsResourceFromResourceId(
        fromResourceId, info()->resourceId(), resource.fileName, resource.provider, domain(),
        whileCurrent<std::shared_ptr<TqRespSaveAsResource>>(
            [this](std::shared_ptr<TqRespSaveAsResource> answer) {
                if (answer->stateCode == tq::kStateSuccess) {
                    updateDownLoadFileInfo(answer->resourceInfo);
                    reportFinish(tq::kStateSuccess, answer->stateDesc);
                } else if (answer->stateCode == kStateResourceExists) {
                    reportFinish(tq::kStateSuccess, std::nullopt);
                } else {
                    postFile();
                }
            }));
}

// --- Sending ---

void TqResNetUploadWorker::postFile() {
    const std::string path = info()->resouceInfo.localPath.value_or("");
    // A missing path or file leaves fileHandle_ at -1, so these cases and a failed open share the
    // one failure report below.
    if (!path.empty() && CoreUtils::fileIsExistBookmark(path)) {
        accessPath_ = path;
        // Access has to start before the open. Its result only decides whether it must be stopped
        // later; the open is tried either way.
        bookmarkEnabled_ = TqSecurityScopedBookmarks::instance()
                               .BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
        fileHandle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fileHandle_ < 0) {
        reportFinish(tq::kResStateFileMissing, tq::kResStateFileMissingText);
        return;
    }
    // The recorded size, not the file's present length, decides how much is sent. A file that has
    // become shorter fails in readFile, and bytes beyond the recorded size are not sent.
    const std::uint64_t size = info()->resouceInfo.size;
    if (size <= kMaxWholeLength) {
        (void)doPostResource(info()->resourceId(), 0, size);
    } else {
        queryPartsResourceInfo();
    }
}

// Returns exactly the requested range or nothing. A short read is continued: if 6 of 10 bytes
// arrive, the next call asks for 4 at offset + 6. Reading by position leaves no file offset to
// keep between parts.
std::optional<tq::Bytes> TqResNetUploadWorker::readFile(std::uint64_t offset,
                                                        std::uint64_t length) const {
    tq::Bytes bytes(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fileHandle_, bytes.data() + done, length - done,
                                  static_cast<off_t>(offset + done));
        // A signal interrupted the call before it read anything, so the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;  // an error, or the file ends before the part does
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Sends the whole file or one part, told apart later by the id the server answers with. False
// means the read failed and reportFinish has already cleared the record, so the caller must not
// touch the transfer's state afterwards.
bool TqResNetUploadWorker::doPostResource(const std::string& resourceId, std::uint64_t offset,
                                          std::uint64_t length) {
    const auto& resource = info()->resouceInfo;
    auto bytes = readFile(offset, length);
    if (!bytes) {
        TQLOG_ERROR("upload resId:%s, %llu bytes from %llu cannot be read", resourceId.c_str(),
                    static_cast<unsigned long long>(length),
                    static_cast<unsigned long long>(offset));
        reportFinish(tq::kResStateFileMissing, tq::kResStateFileMissingText);
        return false;
    }
    TqModelResourceInfo described;
    described.resourceId = resourceId;
    described.mimeType = resource.mimeType;
    described.fileName = resource.fileName;
    described.provider = resource.provider;
    // This is the size of the whole file even when a single part is sent.
    described.size = resource.size;
    service_->postResourceData(
        std::move(*bytes), described, domain(),
        whileCurrent<std::shared_ptr<TqRespPostResource>>(
            [this, resourceId](std::shared_ptr<TqRespPostResource> answer) {
                // One refused part ends the whole upload.
                if (answer->stateCode != tq::kStateSuccess) {
                    reportFinish(answer->stateCode, answer->stateDesc);
                    return;
                }
                const std::string& identity = info()->resourceId();
                const std::string stored = answer->resourceInfo.resourceId.value_or("");
                // Equality is tested first because the identity is also a prefix of itself. For
                // identity "abc", an answer of "abc" ends the upload, while "abc@2" counts as a
                // part.
                if (stored == identity) {
                    updateDownLoadFileInfo(answer->resourceInfo);
                    reportFinish(tq::kStateSuccess, answer->stateDesc);
                } else if (stored.rfind(identity, 0) == 0) {
                    sendPartResIds_.push_back(resourceId);
                    --partsInFlight_;
                    if (sendPartResIds_.size() < originPartCount_) {
                        // Adds a full part length even if the shorter last part is answered early.
                        // This branch excludes the final answer, so the sum stays below the file
                        // size.
                        totalSendSize_ += kPartLength;
                        updateProgress();
                        doUploadPartsResource();
                    } else {
                        // Replaces the running estimate by the exact size, so progress ends at 100
                        // before the parts are joined.
                        totalSendSize_ = info()->resouceInfo.size;
                        updateProgress();
                        completePartResource();
                    }
                } else {
                    TQLOG_ERROR("UploadResource Id:%s backId:%s", identity.c_str(), stored.c_str());
                    reportFinish(tq::kStateTimeout, tq::kStateTimeoutText);
                }
            }));
    return true;
}

// The length of part n, counting from 0. If kPartLength were 10, a size of 25 would give 10, 10
// and 5 for parts 0 to 2, and 0 from part 3 on.
std::uint64_t TqResNetUploadWorker::partLength(std::uint32_t n) const {
    const std::uint64_t size = info()->resouceInfo.size;
    const std::uint64_t begin = std::uint64_t{n} * kPartLength;
    return begin >= size ? 0 : std::min(kPartLength, size - begin);
}

// Prepares an upload in parts, resuming an earlier one if the server still lists some. It names
// every part, moves those listed from the remaining to the sent list and counts their bytes, then
// sends the rest.
void TqResNetUploadWorker::queryPartsResourceInfo() {
    service_->queryPartsResourceInfo(
        info()->resourceId(), domain(),
        whileCurrent<std::shared_ptr<TqRespQueryPartsResourceInfo>>(
            [this](std::shared_ptr<TqRespQueryPartsResourceInfo> answer) {
                if (answer->stateCode != tq::kStateSuccess) {
                    reportFinish(answer->stateCode, answer->stateDesc);
                    return;
                }
                const std::string& identity = info()->resourceId();
                const std::uint64_t size = info()->resouceInfo.size;
                // Rounds up so that a short tail gets its own part: size 25 with parts of 10 gives
                // (25 + 9) / 10 = 3.
                originPartCount_ =
                    static_cast<std::uint32_t>((size + kPartLength - 1) / kPartLength);
                remainPartResIds_.clear();
                for (std::uint32_t n = 0; n < originPartCount_; ++n) {
                    remainPartResIds_.push_back(partId(identity, n));
                }
                sendPartResIds_.clear();
                for (const auto& part : answer->resourceInfoList) {
                    const std::string id = part.resourceId.value_or("");
                    const auto found =
                        std::find(remainPartResIds_.begin(), remainPartResIds_.end(), id);
                    // A part listed twice is skipped the second time, because its first match was
                    // erased, so its bytes are not counted twice.
                    if (found == remainPartResIds_.end()) {
                        continue;  // not a part this upload still lacks
                    }
                    // The number parses because the id equals one that partId built.
                    const auto n =
                        static_cast<std::uint32_t>(std::stoul(id.substr(identity.size() + 1)));
                    sendPartResIds_.push_back(id);
                    remainPartResIds_.erase(found);
                    totalSendSize_ += partLength(n);
                }
                currentRemainIndex_ = 0;
                doUploadPartsResource();
            }));
}

// Runs after the parts query and after each stored part that is not the last, filling the free
// places in flight. Sending does not shrink remainPartResIds_; currentRemainIndex_ marks the next
// one. The list is therefore empty here only if the query found every part, and once all are sent
// the loop merely waits for answers.
void TqResNetUploadWorker::doUploadPartsResource() {
    if (remainPartResIds_.empty()) {
        // Every part is on the server already.
        totalSendSize_ = info()->resouceInfo.size;
        updateProgress();
        completePartResource();
        return;
    }
    // The next part is read and on its way while the server stores the one
    // before: the connection never waits for the worker's read and the
    // hand-offs between the queues.
    while (partsInFlight_ < kPartsInFlight && currentRemainIndex_ < remainPartResIds_.size()) {
        const std::string id = remainPartResIds_[currentRemainIndex_++];
        const auto n =
            static_cast<std::uint32_t>(std::stoul(id.substr(info()->resourceId().size() + 1)));
        // Counted before the send because the answer's handler lowers it again.
        ++partsInFlight_;
        if (!doPostResource(id, std::uint64_t{n} * kPartLength, partLength(n))) {
            // The failed read has cleared the part list and the record, so the loop must not go on
            // with them.
            return;  // the transfer ended
        }
    }
}

// Has the server join the parts into the resource, and its answer ends the upload either way. The
// ids go in the order they were gathered: parts found by the query first, then the others as their
// answers came, which need not follow the part numbers.
void TqResNetUploadWorker::completePartResource() {
    service_->completePartResource(info()->resouceInfo, sendPartResIds_, domain(),
                                   whileCurrent<std::shared_ptr<TqRespCompletePartResource>>(
                                       [this](std::shared_ptr<TqRespCompletePartResource> answer) {
                                           if (answer->stateCode == tq::kStateSuccess) {
                                               updateDownLoadFileInfo(answer->resourceInfo);
                                           }
                                           reportFinish(answer->stateCode, answer->stateDesc);
                                       }));
}
