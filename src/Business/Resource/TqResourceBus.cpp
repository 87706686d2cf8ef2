/*
 * Fetches, uploads and looks up an organisation's resource files and images by id or URL, with
 * stored records and copies on disk consulted before the network. Most requests become tasks on
 * the service queue, which read the organisation's table, check the copy on disk and, where
 * needed, hand a request to the resource service; its completion blocks then pass the result back,
 * mostly through the main queue. The sync methods read the store on the calling thread instead.
 * Queued work shares one State object, which also holds the image cache, the list of resources
 * known to be missing and the pending lookups.
 */
#include "Business/Resource/TqResourceBus.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqDB/Resource/TqDBResource.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqResLoadInfo.h"
#include "TqProtocol/Resource/TqResNetDownloadWorker.h"
#include "TqProtocol/Resource/TqResNetWorker.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqCryptoInternal.h"
#include "TqProtocol/Util/TqQueue.h"
#include "TqProtocol/Util/TqSafePath.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"
#include "TqProtocol/Util/URLHelper.h"

namespace fs = std::filesystem;

namespace {

// The description of a fetch whose file could be put nowhere: the strings
// table's key, shown as it is where no translation exists.
constexpr const char* kFailText = "fail";

// A null organisation becomes the empty domain, for which table() returns null. Calls without an
// organisation therefore run through the same code and find no stored records, with no null check
// of their own.
std::string domainOf(const std::shared_ptr<LocalOrganization>& org) {
    return org ? org->domain() : std::string();
}

template <class F>
void onMain(F f) {
    TqQueue::dispatchOnMainQueue(std::move(f));
}

// The result is empty for a path that ends in a separator: "a/b.png" gives "b.png", "a/b/" gives
// "".
std::string lastComponent(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

// What the bus's tasks work on, kept apart from the bus itself so that a queued task can hold it
// by shared pointer after the bus is destroyed. The service and platform managers are plain
// references, so they must outlive the last such task, not just the bus.
struct TqResourceBus::State {
    State(TqServiceManager& s, TqPlatMgr& p, std::size_t cacheBytes)
        : serviceManager(s), platMgr(p), images(cacheBytes) {}

    TqServiceManager& serviceManager;
    TqPlatMgr& platMgr;
    // Holds images under two kinds of key: the resource id in getImageByResId, and the local file
    // path derived from the URL in getImageFromUrl.
    TqResourceImageCache images;
    TqResourceValidity validity;

    // Records asked for one after another wait here to be read from the
    // store together: one visit to its read queue for a chat's pictures
    // instead of one each, the most a picture on disk costs otherwise. A
    // batch holds only lookups with no other task of the bus between them,
    // so each still sees the store as the order of the calls left it.
    using RecordTask = std::function<void(std::optional<TqModelResourceInfo>)>;
    // One waiting record request. `epoch` is the bus's counter at the time of the call; neighbours
    // in the deque with the same value may be read together.
    struct Lookup {
        std::string domain;
        std::string resId;
        RecordTask then;
        std::uint64_t epoch = 0;
    };
    // Guards `lookups` and `epoch`, and is also held while a task is posted, so that the order of
    // epochs and the order of tasks on the service queue can't differ.
    std::mutex lookupMutex;
    std::deque<Lookup> lookups;
    std::uint64_t epoch = 0;  // moves on with every other task of the bus

    // (domain, resource id) the server answered as not existing.
    std::mutex missingMutex;
    // Kept in memory only. Entries are added when a download ends with kResStateNoSuchResource and
    // taken out by forgetMissingResource; startDownload consults them before it turns to the
    // service.
    std::set<std::pair<std::string, std::string>> missing;
    bool isMissing(const std::string& domain, const std::string& resId) {
        std::lock_guard lock(missingMutex);
        return missing.count({domain, resId}) != 0;
    }
    // Setting a pair twice, or clearing one that was never set, changes nothing, so callers
    // needn't check first.
    void setMissing(const std::string& domain, const std::string& resId, bool gone) {
        std::lock_guard lock(missingMutex);
        if (gone) {
            missing.emplace(domain, resId);
        } else {
            missing.erase({domain, resId});
        }
    }

    // Runs `then` on the service queue with the stored record of `resId`.
    void lookUp(const std::shared_ptr<State>& self, std::string domain, std::string resId,
                RecordTask then) {
        // The lock stays held until the task is posted; otherwise another thread could raise the
        // epoch between the push and the post, and the batch would land behind a task it should
        // precede. The queue has to defer the task, as runLookups takes the same mutex.
        std::lock_guard lock(lookupMutex);
        // One task is posted per batch, by its first lookup. Example: lookups A and B at epoch 0
        // share the task A posted; a dispatch() moves the epoch to 1; lookup C then sees B's epoch
        // 0 at the back and posts a second task, which runs after the dispatched one.
        const bool newBatch = lookups.empty() || lookups.back().epoch != epoch;
        lookups.push_back({std::move(domain), std::move(resId), std::move(then), epoch});
        if (newBatch) {
            TqQueue::dispatchOnServiceQueue([self] { self->runLookups(); });
        }
    }
    // Every task of the bus on the service queue other than a lookup.
    void dispatch(TqTask task) {
        std::lock_guard lock(lookupMutex);
        // Closes the open batch: a lookup made after this call gets a new epoch and so its own
        // task behind this one, and sees what this task writes. Work posted to the service queue
        // directly, without dispatch(), doesn't split a batch.
        ++epoch;
        TqQueue::dispatchOnServiceQueue(std::move(task));
    }
    void runLookups();

    // Found anew at each use, so a service registered late is picked up. The result is null when
    // nothing is registered under the name or the object is of another type; callers must test it.
    std::shared_ptr<TqResourceServiceProtocol> service() const {
        return std::dynamic_pointer_cast<TqResourceServiceProtocol>(
            serviceManager.findServiceByName(TqResourceServiceProtocol::kServiceName));
    }
    // The organisation's resource table, or null while its store is closed.
    TqDBResource* table(const std::string& domain) const {
        if (domain.empty()) {
            return nullptr;
        }
        auto platform = platMgr.platformWithDomain(domain);
        return platform ? platform->dbWithClass<TqDBResource>() : nullptr;
    }
    // A closed store and an unknown id both give an empty result; callers can't tell them apart.
    std::optional<TqModelResourceInfo> record(const std::string& domain,
                                              const std::string& resId) const {
        auto* resources = table(domain);
        return resources ? resources->getResoureInfoById(resId) : std::nullopt;
    }
    // The members are filled by position, so this order must follow the order in which
    // TqResNetFolders declares them.
    TqResNetFolders folders() const {
        return TqResNetFolders{platMgr.downloadFilesTempPath(),
                               platMgr.downloadFilesPath(),
                               platMgr.imagePath(),
                               platMgr.voicePath(),
                               platMgr.encryptPath(),
                               platMgr.decryptPath()};
    }
    // For a thumbnail, an empty string from the store is turned into no value, so callers test one
    // thing only. The full size is passed on just as the table returns it.
    std::optional<std::string> displaySize(const std::string& domain, const std::string& resId,
                                           bool thumbnail) const {
        auto* resources = table(domain);
        if (!resources) {
            return std::nullopt;
        }
        if (!thumbnail) {
            return resources->getResDisplaySizeById(resId);
        }
        auto size = resources->getResThumbnailDisplaySizeById(resId);
        return size.empty() ? std::nullopt : std::optional(std::move(size));
    }
    // A record without a localPath is checked against an empty path. The functions below set
    // localPath on a copy of the record to test some other place with the same expected values.
    bool validCopy(const TqModelResourceInfo& info) {
        return validity.isValidCopy(info, info.localPath.value_or(""));
    }

    // Download steps; `done` runs on the queue the answer arrives on (the
    // service queue for a local copy, the transfer queue otherwise).
    void download(const std::shared_ptr<State>& self, const std::string& domain,
                  const std::string& resId, std::optional<TqModelResourceInfo> record,
                  std::int32_t resType, const std::optional<std::string>& path,
                  TransferCallback done, DownloadProgress progress);
    // An enciphered resource whose plain copy, or cipher text, is on disk:
    // the plain copy becomes the record's localPath. False when neither is
    // usable.
    bool recoverDeciphered(TqModelResourceInfo& record, std::int32_t resType,
                           const std::optional<std::string>& path, TqDBResource* resources);
    // A save-as of a valid copy. False when no place could be written.
    bool copyToTarget(TqModelResourceInfo& record, std::int32_t resType, const std::string& target,
                      TqDBResource* resources);
    void startDownload(const std::shared_ptr<State>& self, const std::string& domain,
                       TqModelResourceInfo record, std::int32_t resType, TransferCallback done,
                       DownloadProgress progress);
};

// Tries the deciphered file first, then deciphers the cipher text anew. `record` must have its
// resourceId set, which download() sees to, and it is changed only on success, so after false the
// caller can go on to a normal download with it.
bool TqResourceBus::State::recoverDeciphered(TqModelResourceInfo& record, std::int32_t resType,
                                             const std::optional<std::string>& path,
                                             TqDBResource* resources) {
    const std::string& resId = *record.resourceId;
    const auto deciphered = tq::pathInsideFolder(platMgr.decryptPath(), resId + "_dec2");
    if (!deciphered) {
        return false;
    }
    // The check needs a record that points at the deciphered file; a copy is used so that a failed
    // try leaves the caller's localPath alone.
    TqModelResourceInfo candidate = record;
    candidate.localPath = deciphered->string();
    bool found = validCopy(candidate);
    if (!found) {
        const auto cipherText = tq::pathInsideFolder(platMgr.encryptPath(), resId);
        // Deciphering is tried only when the cipher text itself passes the check against the
        // record, so a partly fetched file doesn't get as far as decryptFile.
        if (cipherText && validity.isValidDownload(record, cipherText->string())) {
            // A deciphered file that just failed its check is removed before a new one is written
            // at the same path. The new one must pass validCopy as well, as success from
            // decryptFile alone isn't taken as proof of a whole file.
            CoreUtils::removeFileAtPath(*deciphered);
            found =
                EncryptUtils::decryptFile(*cipherText, *deciphered, record.cipherKey.value_or(""),
                                          record.cipherAlgorithm) &&
                validCopy(candidate);
            if (!found) {
                TQLOG_ERROR("resource:%s, deciphered copy not whole", resId.c_str());
                // Without this the broken output would stay in the decrypt folder under the name
                // the next call looks for first.
                CoreUtils::removeFileAtPath(*deciphered);
            }
        }
    }
    if (!found) {
        return false;
    }
    record.localPath = candidate.localPath;
    // With a target path the caller goes on to copyToTarget, which copies from the deciphered
    // file, so it stays under its working name and the store isn't updated here.
    if (path) {
        return true;
    }
    // A readable name in the folder of its kind, inside that folder whatever
    // the server named it.
    const auto named =
        TqResNetDownloadWorker::defaultFinalPath(folders(), resType, resId, record, true);
    if (named) {
        fs::path target = *named;
        // Three outcomes in order: the readable name, a free variant of it when that rename fails,
        // or the file left where it was deciphered. localPath is set from whichever held, so a
        // failed rename still leaves a usable copy.
        if (!CoreUtils::renameFile(*deciphered, target)) {
            target = CoreUtils::getUnExistingFileName(target);
            if (!CoreUtils::renameFile(*deciphered, target)) {
                target = *deciphered;
            }
        }
        record.localPath = target.string();
    }
    if (resources) {
        resources->updateResLocalPath(*record.localPath, resId);
    }
    return true;
}

// Puts a copy of the record's file at `target`, or at the nearest place that accepts it. On
// success record.localPath names the copy made, so the caller learns from it where the file really
// went; on false it still names the source.
bool TqResourceBus::State::copyToTarget(TqModelResourceInfo& record, std::int32_t resType,
                                        const std::string& target, TqDBResource* resources) {
    const std::string source = record.localPath.value_or("");
    if (target == source) {
        return true;
    }
    // The file at the target is checked against the same expected values as the source, so saving
    // the same resource twice to one path doesn't make a second copy.
    TqModelResourceInfo atTarget = record;
    atTarget.localPath = target;
    if (validCopy(atTarget)) {
        // Already there: nothing copied, the record keeps its copy.
        return true;
    }
    // The order is the preference: the exact target, a free name beside it, then the same file
    // name in the default folder for this kind, and a free name there. The last two are left out
    // when pathInsideFolder gives no path.
    std::vector<fs::path> tries{target, CoreUtils::getUnExistingFileName(target)};
    const std::string folder =
        TqResNetDownloadWorker::defaultDownloadFolder(folders(), resType, record.isEncrypted != 0);
    if (const auto inFolder = tq::pathInsideFolder(folder, lastComponent(target))) {
        tries.push_back(*inFolder);
        tries.push_back(CoreUtils::getUnExistingFileName(*inFolder));
    }
    for (const auto& place : tries) {
        if (CoreUtils::copyFileAtPathBookmark(source, place)) {
            record.localPath = place.string();
            // Only for files does the new copy replace the stored path and get a bookmark. For
            // other kinds, such as pictures, the store keeps its earlier path and just the record
            // handed back names the copy.
            if (resType == TqResLoadInfo::kFile) {
                if (resources) {
                    resources->updateResLocalPath(*record.localPath, *record.resourceId);
                }
                TqSecurityScopedBookmarks::instance().saveOpenFileToBookmarkWithFilePath(
                    *record.localPath);
            }
            return true;
        }
        TQLOG_ERROR("resource:%s, copy to:%s failed", record.resourceId->c_str(), place.c_str());
    }
    return false;
}

// Takes one batch off the deque, reads its records with one store call per domain, then runs the
// callbacks in the order the lookups were made.
void TqResourceBus::State::runLookups() {
    std::vector<Lookup> batch;
    {
        // The lock covers only the removal. The callbacks below run without it, so they can call
        // lookUp or dispatch, which take the same mutex.
        std::lock_guard lock(lookupMutex);
        const std::uint64_t first = lookups.empty() ? 0 : lookups.front().epoch;
        // Stops at the first lookup of a later epoch; that one belongs to a batch with its own
        // task, behind the work that separated the two.
        while (!lookups.empty() && lookups.front().epoch == first) {
            batch.push_back(std::move(lookups.front()));
            lookups.pop_front();
        }
    }
    // Starts with every entry empty. Lookups whose domain has no open store keep that value, and
    // their callbacks still run, with no record.
    std::vector<std::optional<TqModelResourceInfo>> records(batch.size());
    std::set<std::string> domains;
    for (const auto& lookup : batch) {
        domains.insert(lookup.domain);
    }
    for (const auto& domain : domains) {
        auto* resources = table(domain);
        if (!resources) {
            continue;
        }
        // `at` maps a position in the per-domain list back to the batch. With lookups for domains
        // x, y, x, the pass for x has at = {0, 2}, so found[1] goes to records[2].
        std::vector<std::size_t> at;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (batch[i].domain == domain) {
                at.push_back(i);
                ids.push_back(batch[i].resId);
            }
        }
        // The loop after this relies on one answer per id, in the order of `ids`, with an empty
        // one for an id that has no record; a shorter result would be read past its end.
        auto found = resources->getResourceInfosByIds(ids);
        for (std::size_t k = 0; k < at.size(); ++k) {
            records[at[k]] = std::move(found[k]);
        }
    }
    // A record read for the batch serves the first lookup of its id; a
    // later one reads it again, as the first may have changed it.
    std::set<std::pair<std::string, std::string>> served;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        auto& lookup = batch[i];
        // The insert fails for a pair already seen. For ids r1, r2, r1 the third lookup is read
        // from the store again, after the first callback has run and perhaps inserted or moved r1.
        if (!served.emplace(lookup.domain, lookup.resId).second) {
            records[i] = record(lookup.domain, lookup.resId);
        }
        lookup.then(std::move(records[i]));
    }
}

// Chooses between the copy on disk and the network. Without a record it starts a download; with
// one it checks the copy, then tries to recover a deciphered one, and downloads only if both fail.
// A usable copy is then saved to `path` if one is given.
void TqResourceBus::State::download(const std::shared_ptr<State>& self, const std::string& domain,
                                    const std::string& resId,
                                    std::optional<TqModelResourceInfo> record, std::int32_t resType,
                                    const std::optional<std::string>& path, TransferCallback done,
                                    DownloadProgress progress) {
    auto* resources = table(domain);
    if (!record) {
        TqModelResourceInfo fresh;
        fresh.resourceId = resId;
        fresh.localPath = path;
        // The record is stored before the transfer starts, so later lookups of the id find a row
        // while the download is still running.
        if (resources) {
            resources->insertResource(fresh);
        }
        startDownload(self, domain, std::move(fresh), resType, std::move(done),
                      std::move(progress));
        return;
    }
    // recoverDeciphered and copyToTarget dereference resourceId without a test, so it is set here
    // whatever the stored row held.
    record->resourceId = resId;
    bool valid = validCopy(*record);
    // Recovery needs a key, so an enciphered record without one goes straight to a new download.
    if (!valid && record->isEncrypted != 0 && !record->cipherKey.value_or("").empty()) {
        valid = recoverDeciphered(*record, resType, path, resources);
    }
    if (!valid) {
        // The stored path has just proved unusable and is replaced by the requested one, or
        // cleared when the caller gave none.
        record->localPath = path;
        startDownload(self, domain, std::move(*record), resType, std::move(done),
                      std::move(progress));
        return;
    }
    // An empty path counts as no save-as, the same as an absent one; the answer then names the
    // copy already on disk.
    if (path && !path->empty() && !copyToTarget(*record, resType, *path, resources)) {
        // Reported as the failure it is, not as a copy at the last name tried.
        if (done) {
            done(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, std::move(record));
        }
        return;
    }
    if (done) {
        done(tq::kStateSuccess, std::nullopt, std::move(record));
    }
}

// Ends without a transfer when the resource is known to be missing or no service is registered;
// `done` is then called at once on the current queue. Otherwise it is called from the request's
// finishBlock.
void TqResourceBus::State::startDownload(const std::shared_ptr<State>& self,
                                         const std::string& domain, TqModelResourceInfo record,
                                         std::int32_t resType, TransferCallback done,
                                         DownloadProgress progress) {
    const std::string resId = record.resourceId.value_or("");
    if (isMissing(domain, resId)) {
        // Asked again at every build of a row that shows it: the server's
        // answer stands for the session.
        if (done) {
            done(tq::kResStateNoSuchResource, tq::kResStateNoSuchResourceText, std::move(record));
        }
        return;
    }
    auto resourceService = service();
    if (!resourceService) {
        if (done) {
            done(tq::kStateNetworkError, tq::kStateNetworkErrorText, std::move(record));
        }
        return;
    }
    // The service keeps the request's blocks for as long as the transfer lasts; the weak pointer
    // keeps them from holding State alive that long.
    std::weak_ptr<State> weak = self;
    TqResLoadInfo request;
    request.resouceInfo = std::move(record);
    request.resType = resType;
    if (progress) {
        request.progressBlock = [progress](const TqModelResourceInfo& info, double percent) {
            // The byte count is worked out from the percentage, against fileSize for an enciphered
            // resource and size for a plain one. With size 2000 and 50 percent, bytes is 50 / 100
            // * 2000 = 1000.
            const double total =
                static_cast<double>(info.isEncrypted != 0 ? info.fileSize : info.size);
            const auto bytes = static_cast<std::uint64_t>(percent / 100.0 * total);
            onMain([progress, percent, bytes] { progress(percent, bytes); });
        };
    }
    // Writes the record to the store whenever the transfer reports a change. The table is looked
    // up each time, as the organisation's store may have been closed since the download began; the
    // change is then not stored.
    request.updateInfoBlock = [weak, domain](const TqModelResourceInfo& info) {
        if (auto state = weak.lock()) {
            if (auto* resources = state->table(domain)) {
                TqModelResourceInfo stored = info;
                resources->insertResource(stored);
            }
        }
    };
    request.finishBlock = [weak, domain, resId, done = std::move(done), resType](
                              const TqModelResourceInfo& info, std::int64_t code,
                              const std::optional<std::string>& desc) {
        // From here on startDownload answers this domain and id itself, until
        // forgetMissingResource clears the pair. A valid copy on disk is still served, since
        // download() checks for one first.
        if (code == tq::kResStateNoSuchResource) {
            if (auto state = weak.lock()) {
                TQLOG_INFO("resource:%s not on the server: not asked again", resId.c_str());
                state->setMissing(domain, resId, true);
            }
        }
        // Gives a downloaded file the same bookmark that copyToTarget gives a saved copy; other
        // kinds get none in either place.
        if (code == tq::kStateSuccess && resType == TqResLoadInfo::kFile && info.localPath) {
            TqSecurityScopedBookmarks::instance().saveOpenFileToBookmarkWithFilePath(
                *info.localPath);
        }
        // Runs even when State is gone: the caller gets its answer, and only the bookkeeping above
        // is skipped.
        if (done) {
            done(static_cast<std::int32_t>(code), desc, info);
        }
    };
    resourceService->downloadResource(std::move(request), domain);
}

TqResourceBus::TqResourceBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                             std::size_t imageCacheBytes)
    : state_(std::make_shared<State>(serviceManager, platMgr, imageCacheBytes)) {}

// Doesn't wait for queued work. Tasks that captured State by shared pointer still run to their
// end, while completion blocks with a weak pointer find it gone once the last task has let go.
TqResourceBus::~TqResourceBus() = default;

TqResourceImageCache& TqResourceBus::imageCache() { return state_->images; }

// Resource ids are used as file names, for example in recoverDeciphered, so just ASCII letters,
// digits, '.', '-' and '_' pass. No path separator is among them, and the two directory names are
// refused as a whole: "a..b" passes, ".." and "a/b" don't.
bool TqResourceBus::isSafeResourceId(const std::string& resId) {
    if (resId.empty() || resId == "." || resId == "..") {
        return false;
    }
    // Explicit ranges rather than isalnum, whose answer depends on the locale and which is
    // undefined for negative char values.
    for (const char c : resId) {
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// Maps a URL to a fixed file in the image folder, named by the 32 hex digits of its MD5. The same
// URL therefore leads to the same file at each launch, which is what lets getImageFromUrl find
// earlier downloads.
std::optional<std::string> TqResourceBus::filePathForURL(const std::string& url,
                                                         const std::string& imageFolder) {
    if (url.empty()) {
        return std::nullopt;
    }
    std::string_view key = url;
    // One trailing slash is dropped so that "a/b/" and "a/b" share a file; "a/b//" becomes "a/b/"
    // and gets another one.
    if (key.back() == '/') {
        key.remove_suffix(1);
    }
    return (fs::path(imageFolder) / tq::crypto::hexLower(EncryptUtils::getStringMD5Data(key)))
        .string();
}

// --- Transfers ---

void TqResourceBus::downloadResource(const std::string& resId, std::int32_t resType,
                                     std::optional<std::string> path,
                                     const std::shared_ptr<LocalOrganization>& org,
                                     TransferCallback cb, DownloadProgress progress) {
    // A refused id is answered directly on the calling thread, before this function returns,
    // whereas later answers are posted to the main queue. A caller must be ready for both.
    if (!isSafeResourceId(resId)) {
        TQLOG_ERROR("downloadResource refused resource id:%s", resId.c_str());
        if (cb) {
            cb(tq::kStateNetworkError, std::nullopt, std::nullopt);
        }
        return;
    }
    TransferCallback onMainCb;
    // The wrapper is built only for a real callback. A null one leaves onMainCb empty, so the `if
    // (done)` tests further down hold for what the caller passed. The hop is needed since `done`
    // can run on the service or the transfer queue.
    if (cb) {
        onMainCb = [cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc,
                                        std::optional<TqModelResourceInfo> info) {
            onMain([cb, code, desc = std::move(desc), info = std::move(info)]() mutable {
                cb(code, std::move(desc), std::move(info));
            });
        };
    }
    const std::string domain = domainOf(org);
    state_->lookUp(state_, domain, resId,
                   [state = std::weak_ptr<State>(state_), domain, resId, resType,
                    path = std::move(path), done = std::move(onMainCb),
                    progress = std::move(progress)](std::optional<TqModelResourceInfo> record) {
                       if (auto self = state.lock()) {
                           self->download(self, domain, resId, std::move(record), resType, path,
                                          done, progress);
                       }
                   });
}

// Answers from the image cache, or gets the file through download() and opens it. The cache is
// asked only when the lookup's turn comes on the service queue. With `cached` false it is neither
// read nor filled.
void TqResourceBus::getImageByResId(const std::string& resId, bool cached,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    ImageCallback cb) {
    auto answer = [cb = std::move(cb)](std::optional<TqResourceImage> image) {
        if (cb) {
            onMain([cb, image = std::move(image)]() mutable { cb(std::move(image)); });
        }
    };
    if (!isSafeResourceId(resId)) {
        TQLOG_ERROR("getImageByResId refused resource id:%s", resId.c_str());
        if (cb) {
            cb(std::nullopt);
        }
        return;
    }
    const std::string domain = domainOf(org);
    std::weak_ptr<State> weak = state_;
    state_->lookUp(
        state_, domain, resId,
        [weak, domain, resId, cached, answer](std::optional<TqModelResourceInfo> record) {
            auto state = weak.lock();
            if (!state) {
                answer(std::nullopt);
                return;
            }
            if (cached) {
                if (auto image = state->images.get(resId)) {
                    answer(std::move(image));
                    return;
                }
            }
            // Passing no path means no save-as: the image is opened from wherever the record's
            // copy lies. The empty last argument leaves out progress reports.
            state->download(
                state, domain, resId, std::move(record), TqResLoadInfo::kPicture, std::nullopt,
                [weak, resId, cached, answer](std::int32_t code, std::optional<std::string>,
                                              std::optional<TqModelResourceInfo> info) {
                    if (code != tq::kStateSuccess || !info) {
                        answer(std::nullopt);
                        return;
                    }
                    // The answer may arrive on the transfer queue; reading the image is moved to
                    // the service queue so that a large file doesn't hold up transfers.
                    TqQueue::dispatchOnServiceQueue(
                        [weak, resId, cached, answer, path = info->localPath.value_or("")] {
                            auto state = weak.lock();
                            // Files that TqResourceImage can't open within kMaxImageBytes end as
                            // no image. An image is also only set when State was still there, so
                            // `state` can be used below without another test.
                            auto image =
                                state ? TqResourceImage::open(path, kMaxImageBytes) : std::nullopt;
                            if (!image) {
                                TQLOG_ERROR("imageres empty image:%s, resId:%s, path:%s", "null",
                                            resId.c_str(), path.c_str());
                                answer(std::nullopt);
                                return;
                            }
                            if (cached) {
                                state->images.put(resId, *image);
                            }
                            answer(std::move(image));
                        });
                },
                {});
        });
}

// Describes the local file, stores the record and passes it to the service. Reading and hashing
// happen in the queued task, so the caller isn't blocked by a large file.
void TqResourceBus::uploadResourceInfo(TqModelResourceInfo info,
                                       const std::shared_ptr<LocalOrganization>& org,
                                       UploadCallback cb, UploadProgress progress) {
    state_->dispatch([state = state_, domain = domainOf(org), info = std::move(info),
                      cb = std::move(cb), progress = std::move(progress)]() mutable {
        const std::string path = info.localPath.value_or("");
        // With a path, the four values are taken from the file and replace what the caller filled
        // in. Without one, the caller's values are sent as they are.
        if (!path.empty()) {
            info.md5 = CoreUtils::getMD5WithFilePathBookmark(path);
            info.mimeType = CoreUtils::getMimeByFilename(path);
            info.fileName = lastComponent(path);
            info.size = CoreUtils::getFileLengthBookmark(path);
        }
        auto* resources = state->table(domain);
        // Stored before the transfer, so the record can be found while the upload runs or after it
        // fails. A record without an id is not stored at this point.
        if (resources && info.resourceId) {
            resources->insertResource(info);
        }
        auto resourceService = state->service();
        if (!resourceService) {
            if (cb) {
                onMain(
                    [cb, info] { cb(tq::kStateNetworkError, tq::kStateNetworkErrorText, info); });
            }
            return;
        }
        std::weak_ptr<State> weak = state;
        TqResLoadInfo request;
        request.resouceInfo = std::move(info);
        if (progress) {
            request.progressBlock = [progress](const TqModelResourceInfo&, double percent) {
                onMain([progress, percent] { progress(percent); });
            };
        }
        request.updateInfoBlock = [weak, domain](const TqModelResourceInfo& updated) {
            auto state = weak.lock();
            if (auto* table = state ? state->table(domain) : nullptr) {
                TqModelResourceInfo stored = updated;
                table->insertResource(stored);
            }
        };
        request.finishBlock = [cb](const TqModelResourceInfo& done, std::int64_t code,
                                   const std::optional<std::string>& desc) {
            // The result goes to the main queue as the service reports it. Nothing is stored here,
            // as record changes arrive through updateInfoBlock above.
            if (cb) {
                onMain([cb, done, code, desc] { cb(static_cast<std::int32_t>(code), desc, done); });
            }
        };
        resourceService->uploadResource(std::move(request), domain);
    });
}

// --- Records ---

void TqResourceBus::getResourceInfo(const std::string& resId,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    InfoCallback cb) {
    // Goes through dispatch() rather than lookUp, so it ends the current batch and keeps its place
    // among the other tasks.
    state_->dispatch([state = state_, domain = domainOf(org), resId, cb = std::move(cb)] {
        auto record = state->record(domain, resId);
        // Checked before `record` is moved into the answer below; the other way round the check
        // would look at an emptied record.
        const bool valid = record && state->validCopy(*record);
        if (cb) {
            onMain([cb, record = std::move(record), valid] { cb(record, valid); });
        }
    });
}

void TqResourceBus::queryResourceInfo(const std::string& resId,
                                      const std::optional<std::string>& md5,
                                      const std::shared_ptr<LocalOrganization>& org,
                                      InfoCallback cb) {
    // The flag passed to `cb` means something else than in getResourceInfo: true says the record
    // came from the store, with no check of the file, and false that it came from the server or
    // that there is none.
    state_->dispatch([state = state_, domain = domainOf(org), resId, md5, cb = std::move(cb)] {
        auto answer = [cb](std::optional<TqModelResourceInfo> info, bool local) {
            if (cb) {
                onMain([cb, info = std::move(info), local] { cb(info, local); });
            }
        };
        if (auto record = state->record(domain, resId)) {
            answer(std::move(record), true);
            return;
        }
        auto resourceService = state->service();
        if (!resourceService) {
            answer(std::nullopt, false);
            return;
        }
        // A missing or failed response is answered with no record, the same as having no service.
        // A record from the server is handed on without being written to the store here.
        resourceService->queryResourceInfo(
            resId, md5, domain, [answer](std::shared_ptr<TqRespQueryResourceInfo> response) {
                if (response && response->stateCode == tq::kStateSuccess) {
                    answer(response->resourceInfo, false);
                } else {
                    answer(std::nullopt, false);
                }
            });
    });
}

// Reads the store and checks the file on the calling thread. It doesn't wait for the service
// queue, so writes still queued there, such as a record from a new upload, aren't seen yet.
bool TqResourceBus::syncCheckResourceExist(const std::string& resId,
                                           const std::shared_ptr<LocalOrganization>& org) {
    const auto record = state_->record(domainOf(org), resId);
    return record && state_->validCopy(*record);
}

// --- Display sizes ---

void TqResourceBus::getResDisplaySizeById(const std::string& resId,
                                          const std::shared_ptr<LocalOrganization>& org,
                                          DisplaySizeCallback cb) {
    state_->dispatch([state = state_, domain = domainOf(org), resId, cb = std::move(cb)] {
        auto size = state->displaySize(domain, resId, false);
        if (cb) {
            onMain([cb, size = std::move(size)] { cb(size); });
        }
    });
}

void TqResourceBus::getResThumbnailDisplaySizeById(const std::string& resId,
                                                   const std::shared_ptr<LocalOrganization>& org,
                                                   DisplaySizeCallback cb) {
    state_->dispatch([state = state_, domain = domainOf(org), resId, cb = std::move(cb)] {
        auto size = state->displaySize(domain, resId, true);
        if (cb) {
            onMain([cb, size = std::move(size)] { cb(size); });
        }
    });
}

// Unlike getResDisplaySizeById it runs at once on the calling thread, ahead of tasks already
// queued. A size just passed to updateResDisplaySize may therefore not show yet.
std::optional<std::string> TqResourceBus::syncResDisplaySizeById(
    const std::string& resId, const std::shared_ptr<LocalOrganization>& org) {
    return state_->displaySize(domainOf(org), resId, false);
}

std::optional<std::string> TqResourceBus::syncResThumbnailDisplaySizeById(
    const std::string& resId, const std::shared_ptr<LocalOrganization>& org) {
    return state_->displaySize(domainOf(org), resId, true);
}

// `cb` runs once the task is done, also when the organisation's store was closed and nothing could
// be written, so it marks the end and not a success.
void TqResourceBus::updateResDisplaySize(const std::string& displaySize, const std::string& resId,
                                         const std::shared_ptr<LocalOrganization>& org,
                                         std::function<void()> cb) {
    state_->dispatch(
        [state = state_, domain = domainOf(org), displaySize, resId, cb = std::move(cb)] {
            if (auto* resources = state->table(domain)) {
                resources->updateResDisplaySize(displaySize, resId);
            }
            if (cb) {
                onMain(cb);
            }
        });
}

// --- Transfer control ---

bool TqResourceBus::isResUploading(const std::string& resId,
                                   const std::shared_ptr<LocalOrganization>& org) {
    // Without a service nothing can be in transfer, so the answer is false; isResDownloading below
    // does the same.
    auto resourceService = state_->service();
    return resourceService && resourceService->isResUploading(resId, domainOf(org));
}

void TqResourceBus::forgetMissingResource(const std::string& resId,
                                          const std::shared_ptr<LocalOrganization>& org) {
    // Takes effect at once under its own mutex and not through the queue, so a download asked for
    // right after this call goes to the server again.
    state_->setMissing(domainOf(org), resId, false);
}

bool TqResourceBus::isKnownMissing(const std::string& resId,
                                   const std::shared_ptr<LocalOrganization>& org) {
    return state_->isMissing(domainOf(org), resId);
}

bool TqResourceBus::isResDownloading(const std::string& resId,
                                     const std::shared_ptr<LocalOrganization>& org) {
    auto resourceService = state_->service();
    return resourceService && resourceService->isResDownloading(resId, domainOf(org));
}

void TqResourceBus::pauseUpload(const std::string& resId,
                                const std::shared_ptr<LocalOrganization>& org) {
    // Passed to the service directly on the calling thread. Without one the call does nothing and
    // reports nothing, as do the other pause and cancel calls below.
    if (auto resourceService = state_->service()) {
        resourceService->pauseUpload(resId, domainOf(org));
    }
}

void TqResourceBus::pauseDownload(const std::string& resId,
                                  const std::shared_ptr<LocalOrganization>& org) {
    if (auto resourceService = state_->service()) {
        resourceService->pauseDownload(resId, domainOf(org));
    }
}

void TqResourceBus::cancelUpload(const std::string& resId,
                                 const std::shared_ptr<LocalOrganization>& org) {
    if (auto resourceService = state_->service()) {
        resourceService->cancelUpload(resId, domainOf(org));
    }
}

void TqResourceBus::cancelDownload(const std::string& resId,
                                   const std::shared_ptr<LocalOrganization>& org) {
    if (auto resourceService = state_->service()) {
        resourceService->cancelDownload(resId, domainOf(org));
    }
}

// --- URLs ---

void TqResourceBus::responseFromUrl(const std::string& url,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    TqResNetMgrProtocol::UrlResponse cb) {
    auto resourceService = state_->service();
    if (!resourceService || !org) {
        TQLOG_ERROR("responseFromUrl route empty:%s", domainOf(org).c_str());
        if (cb) {
            cb(tq::kStateNetworkError, std::nullopt, nullptr);
        }
        return;
    }
    resourceService->responseFromUrl(url, org->domain(), std::move(cb));
}

// Looks in three places in turn: the memory cache, the file an earlier fetch left in the image
// folder, then the network. The path from filePathForURL is both the cache key and the place the
// service is asked to save to.
void TqResourceBus::getImageFromUrl(const std::string& url, bool cached,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    UrlImageCallback cb) {
    auto answer = [cb = std::move(cb)](std::optional<std::string> path,
                                       std::optional<TqResourceImage> image) {
        if (cb) {
            onMain([cb, path = std::move(path), image = std::move(image)]() mutable {
                cb(std::move(path), std::move(image));
            });
        }
    };
    state_->dispatch([state = state_, domain = domainOf(org), url, cached, answer] {
        const auto local = filePathForURL(url, state->platMgr.imagePath());
        if (!local) {
            answer(std::nullopt, std::nullopt);
            return;
        }
        // As in getImageByResId, false means that the memory cache is left alone; a file on disk
        // is still used.
        if (cached) {
            if (auto image = state->images.get(*local)) {
                answer(local, std::move(image));
                return;
            }
        }
        if (auto image = TqResourceImage::open(*local, kMaxImageBytes)) {
            answer(local, std::move(image));
            return;
        }
        auto resourceService = state->service();
        if (!resourceService) {
            answer(std::nullopt, std::nullopt);
            return;
        }
        std::weak_ptr<State> weak = state;
        resourceService->getImageFromUrl(
            url, *local, domain,
            [weak, cached, local = *local, answer](std::int32_t code, std::optional<std::string>,
                                                   std::optional<std::string> path) {
                if (code != tq::kStateSuccess) {
                    answer(std::nullopt, std::nullopt);
                    return;
                }
                // Back to the service queue to open the file, as the service's callback may run on
                // a transfer queue. If the service named no path, the one asked for is used.
                TqQueue::dispatchOnServiceQueue([weak, cached, local, answer,
                                                 path = path.value_or(local)] {
                    auto state = weak.lock();
                    auto image = state ? TqResourceImage::open(path, kMaxImageBytes) : std::nullopt;
                    if (!image) {
                        TQLOG_ERROR("imageres empty image from url, path:%s", path.c_str());
                        // The path is still given without an image, so a caller can tell a file
                        // that won't open from a failed fetch, where both are empty.
                        answer(path, std::nullopt);
                        return;
                    }
                    if (cached) {
                        // Stored under `local` even if the service saved elsewhere, because the
                        // next call for this URL looks under that key.
                        state->images.put(local, *image);
                    }
                    answer(path, std::move(image));
                });
            });
    });
}

// Fetches through the service's image call, then moves the result into `fileDir` under its decoded
// name. Where that fails the downloads folder is tried, so the caller must take the final place
// from the answer and not assume `fileDir`.
void TqResourceBus::getFileFromUrl(const std::string& url, const std::string& fileDir,
                                   const std::shared_ptr<LocalOrganization>& org, FileCallback cb) {
    auto answer = [cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc,
                                       std::optional<std::string> path) {
        if (cb) {
            onMain([cb, code, desc = std::move(desc), path = std::move(path)]() mutable {
                cb(code, std::move(desc), std::move(path));
            });
        }
    };
    state_->dispatch([state = state_, domain = domainOf(org), url, fileDir, answer] {
        auto resourceService = state->service();
        if (!resourceService) {
            answer(tq::kStateNetworkError, tq::kStateNetworkErrorText, std::nullopt);
            return;
        }
        std::weak_ptr<State> weak = state;
        resourceService->getImageFromUrl(
            url, "", domain,
            [weak, fileDir, answer](std::int32_t code, std::optional<std::string> desc,
                                    std::optional<std::string> fetched) {
                // Success without a path is passed on with its success code and no path, so a
                // caller should test the path too.
                if (code != tq::kStateSuccess || !fetched) {
                    answer(code, std::move(desc), std::nullopt);
                    return;
                }
                TqQueue::dispatchOnServiceQueue([weak, fileDir, answer, fetched = *fetched] {
                    auto state = weak.lock();
                    const std::string escaped = lastComponent(fetched);
                    // "a%20b.pdf" becomes "a b.pdf"; a name that can't be decoded is used as it
                    // stands. Decoding comes after the last component is taken, so an escaped
                    // slash can put a separator back into the name, which is why pathInsideFolder
                    // is asked for each folder below.
                    const std::string name = URLHelper::PercentDecode(escaped).value_or(escaped);
                    // The name is the server's: one component, inside the
                    // folder it is put in.
                    std::vector<fs::path> tries;
                    if (const auto inDir = tq::pathInsideFolder(fileDir, name)) {
                        tries.push_back(*inDir);
                        tries.push_back(CoreUtils::getUnExistingFileName(*inDir));
                    }
                    // When State is gone only `fileDir` is tried, since the downloads folder is
                    // known through the platform manager.
                    if (state) {
                        if (const auto inDownloads =
                                tq::pathInsideFolder(state->platMgr.downloadFilesPath(), name)) {
                            tries.push_back(*inDownloads);
                            tries.push_back(CoreUtils::getUnExistingFileName(*inDownloads));
                        }
                    }
                    // The first rename that works ends the search. The order is `fileDir`, a free
                    // name there, the downloads folder, a free name there.
                    for (const auto& place : tries) {
                        if (CoreUtils::renameFile(fetched, place)) {
                            answer(tq::kStateSuccess, std::nullopt, place.string());
                            return;
                        }
                    }
                    TQLOG_ERROR("getFileFromUrl, no place for:%s", fetched.c_str());
                    // The path in this failure is the last name tried and holds no file from this
                    // call; it is absent when neither folder gave a place. The fetched file is
                    // left where the service put it.
                    answer(1, kFailText,
                           tries.empty() ? std::nullopt : std::optional(tries.back().string()));
                });
            });
    });
}
