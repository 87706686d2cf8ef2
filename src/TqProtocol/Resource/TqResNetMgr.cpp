/*
 * Runs a domain's uploads and downloads through pools of workers, and fetches JSON and single
 * files from plain URLs. A request is dispatched to one serial queue, where start() files a record
 * under its resource id and wakes the workers. A worker takes the next waiting record through the
 * delegate methods and later reports its end, which drops, requeues or stops that record. Each
 * direction's mutex guards its records and their order, while the worker lists belong to the
 * serial queue alone. URL fetches bypass that queue: they go straight to an HTTP queue, made on
 * first use and shared with the download workers' ranges.
 */
#include "TqProtocol/Resource/TqResNetMgr.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "Platform/TqPaths.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Resource/TqHttpOperationQueue.h"
#include "TqProtocol/Resource/TqNetFileProcessInfo.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"
#include "TqProtocol/Util/TqSafePath.h"
#include "TqProtocol/Util/URLHelper.h"

namespace fs = std::filesystem;

namespace {

// A download ended by the server's "already complete" counts as done.
constexpr std::int64_t kStateTransferFinished = 804;
// Downloads are attempted up to this many times, and once more when the
// record asks for it (isNeedTryingTcp).
constexpr std::int64_t kDownloadRetries = 3;

// The types a JSON fetch accepts: the JSON ones and HTML, which some
// servers answer JSON as.
bool acceptableJsonType(const std::optional<std::string>& contentType, bool emptyBody) {
    // Without a content type nothing says what the body is, so only an empty one is let through.
    if (!contentType) {
        return emptyBody;
    }
    // Parameters, trailing blanks and case do not count: "Text/HTML ; charset=utf-8" is cut to
    // "Text/HTML ", trimmed to "Text/HTML" and compared as "text/html". With no ';' the find gives
    // npos and the whole value is kept.
    std::string type = contentType->substr(0, contentType->find(';'));
    type.erase(type.find_last_not_of(" \t") + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type == "application/json" || type == "text/json" || type == "text/javascript" ||
           type == "text/html";
}

// The file name an answer suggests: Content-Disposition's filename, else
// the last component of the URL's path; one safe path component either way.
std::string suggestedFileName(const TqHttpOutcome& outcome, const std::string& url) {
    std::string name;
    if (const auto disposition = outcome.header("content-disposition")) {
        // For `attachment; filename="a.png"; size=5` the text after the 9 characters of
        // "filename=" is `"a.png"; size=5`; the cut at ';' leaves `"a.png"`, and the quotes then
        // go because both ends have one.
        const auto at = disposition->find("filename=");
        if (at != std::string::npos) {
            name = disposition->substr(at + 9);
            name = name.substr(0, name.find(';'));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = name.substr(1, name.size() - 2);
            }
        }
    }
    if (name.empty()) {
        const std::string path = TqHttpOperation::urlForLog(url);
        const auto slash = path.find_last_of('/');
        const auto schemeEnd = path.find("://");
        if (slash != std::string::npos &&
            (schemeEnd == std::string::npos || slash > schemeEnd + 2)) {
            name = URLHelper::StringDecode(path.substr(slash + 1)).value_or(path.substr(slash + 1));
        }
    }
    // Reached with an empty name when the URL has no path or ends in a slash; the caller still
    // needs something to name the file by.
    return name.empty() ? std::string("download") : name;
}

// The body of a file fetch, written as it arrives (on the HTTP thread).
struct FileSink {
    std::FILE* file = nullptr;
    fs::path temporary;
    std::uint64_t written = 0;
    bool tooLarge = false;
    // Covers a sink let go before close() ran. close() clears the pointer, so the same stream is
    // not closed twice.
    ~FileSink() {
        if (file) {
            std::fclose(file);
        }
    }
    // True when the stream closed without an error or there was none to close. The result matters
    // because fclose writes out what is still buffered, so a failed write may show up only here.
    bool close() {
        const bool closed = file == nullptr || std::fclose(file) == 0;
        file = nullptr;
        return closed;
    }
};

}  // namespace

// One direction of transfers: the records by resource id, the order they
// are taken in, and the workers.
struct TqResNetMgr::Direction {
    explicit Direction(bool downloads) : isDownload(downloads) { records.reserve(20); }

    const bool isDownload;

    // Guards records and order.
    mutable std::mutex mutex;
    // Holds the same record objects as `order`: a record enters both together and leaves both
    // together, so a change of its state is seen through either.
    std::unordered_map<std::string, std::shared_ptr<TqNetFileProcessInfo>> records;
    // Downloads: the download queue. Uploads: the table's own order.
    std::deque<std::shared_ptr<TqNetFileProcessInfo>> order;

    // The manager's queue alone.
    std::vector<std::shared_ptr<TqResNetWorker>> workers;

    // This and the three helpers below take no lock: the caller holds `mutex` across the lookup
    // and whatever it does with the result.
    std::shared_ptr<TqNetFileProcessInfo> find(const std::string& resourceId) const {
        const auto found = records.find(resourceId);
        return found != records.end() ? found->second : nullptr;
    }
    void eraseFromOrder(const std::string& resourceId) {
        std::erase_if(order,
                      [&](const auto& record) { return record->resourceId() == resourceId; });
    }
    // Taking the record out first keeps it in the order once at most, whether it was already
    // queued or not.
    void toFront(const std::shared_ptr<TqNetFileProcessInfo>& record) {
        eraseFromOrder(record->resourceId());
        order.push_front(record);
    }
    void toBack(const std::shared_ptr<TqNetFileProcessInfo>& record) {
        eraseFromOrder(record->resourceId());
        order.push_back(record);
    }
    // Locks for itself, unlike the helpers above. The mutex is not recursive, so this must not be
    // called with it held. The copy also lists the records that are working or stopped, since they
    // keep their place in the order.
    std::vector<std::string> ids() const {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        out.reserve(order.size());
        for (const auto& record : order) {
            out.push_back(record->resourceId());
        }
        return out;
    }
};

// The manager has to be owned by a shared_ptr: the requests and startWorkers() call
// shared_from_this(), which throws on an object that is not.
std::shared_ptr<TqResNetMgr> TqResNetMgr::initWithDomain(
    std::string domain, std::shared_ptr<TqResNetWorkerFactory> workers,
    std::shared_ptr<TqResourceServiceProtocol> service) {
    return std::make_shared<TqResNetMgr>(std::move(domain), std::move(workers), std::move(service));
}

TqResNetMgr::TqResNetMgr(std::string domain, std::shared_ptr<TqResNetWorkerFactory> workers,
                         std::shared_ptr<TqResourceServiceProtocol> service)
    : domain_(std::move(domain)),
      workerFactory_(std::move(workers)),
      service_(std::move(service)),
      queue_(std::make_shared<TqSerialQueue>("TqQResNetMgr")),
      downloads_(std::make_unique<Direction>(true)),
      uploads_(std::make_unique<Direction>(false)) {}

// Empties both directions, then cancels and releases the workers on their own queue before the
// members go away.
TqResNetMgr::~TqResNetMgr() {
    std::vector<std::shared_ptr<TqResNetWorker>> workers;
    for (Direction* direction : {downloads_.get(), uploads_.get()}) {
        {
            std::lock_guard lock(direction->mutex);
            direction->records.clear();
            direction->order.clear();
        }
        for (auto& worker : direction->workers) {
            workers.push_back(std::move(worker));
        }
        direction->workers.clear();
    }
    // Workers run on the queue: they are let go there.
    auto release = [&workers] {
        for (const auto& worker : workers) {
            worker->cancelWork();
        }
        workers.clear();
    };
    // The blocks given to dispatchOnQueue hold a reference to the manager, so the last one may be
    // dropped on the queue itself. Waiting there for a posted task would block the very queue that
    // has to run it; hence the direct call. From any other thread the wait is needed, because the
    // posted block uses this frame's locals by reference.
    if (workers.empty()) {
        // Nothing runs on the queue.
    } else if (queue_->isCurrent()) {
        release();
    } else {
        std::promise<void> released;
        queue_->post([&] {
            release();
            released.set_value();
        });
        released.get_future().wait();
    }
    std::lock_guard lock(httpMutex_);
    httpQueue_.reset();
}

void TqResNetMgr::dispatchOnQueue(TqTask block) const { queue_->dispatch(std::move(block)); }

// --- Requests ---

void TqResNetMgr::startDownload(TqResLoadInfo request) {
    // The block holds a strong reference, so the manager lives at least until the request has been
    // handled.
    dispatchOnQueue([self = shared_from_this(), request = std::move(request)]() mutable {
        self->start(*self->downloads_, std::move(request));
    });
}

void TqResNetMgr::startUpload(TqResLoadInfo request) {
    dispatchOnQueue([self = shared_from_this(), request = std::move(request)]() mutable {
        self->start(*self->uploads_, std::move(request));
    });
}

// Pausing keeps the record as stopped, so a later start finds it again; cancelling, below, removes
// it.
void TqResNetMgr::pauseDownload(const std::string& resourceId) {
    dispatchOnQueue([self = shared_from_this(), resourceId] {
        self->stop(*self->downloads_, resourceId, false);
    });
}

void TqResNetMgr::pauseUpload(const std::string& resourceId) {
    dispatchOnQueue([self = shared_from_this(), resourceId] {
        self->stop(*self->uploads_, resourceId, false);
    });
}

void TqResNetMgr::cancelDownload(const std::string& resourceId) {
    dispatchOnQueue([self = shared_from_this(), resourceId] {
        self->stop(*self->downloads_, resourceId, true);
    });
}

void TqResNetMgr::cancelUpload(const std::string& resourceId) {
    dispatchOnQueue(
        [self = shared_from_this(), resourceId] { self->stop(*self->uploads_, resourceId, true); });
}

// Forgets all transfers of both directions and cancels the running ones, then the JSON fetches.
// Unlike stop(), it does not start the workers again, as no record is left for them to take.
void TqResNetMgr::cancelAllUploadAndDownload() {
    dispatchOnQueue([self = shared_from_this()] {
        for (Direction* direction : {self->uploads_.get(), self->downloads_.get()}) {
            std::vector<std::shared_ptr<TqResNetWorker>> busy;
            {
                std::lock_guard lock(direction->mutex);
                // The busy workers are picked out before the records are cleared, because the
                // records' state tells which ids are in work. They are cancelled after the lock is
                // released: a worker's calls back into the manager take this same mutex.
                for (const auto& [id, record] : direction->records) {
                    if (record->state == TqNetFileProcessInfo::kWorking) {
                        if (auto worker = self->workerOn(*direction, id)) {
                            busy.push_back(std::move(worker));
                        }
                    }
                }
                direction->records.clear();
                direction->order.clear();
            }
            for (const auto& worker : busy) {
                worker->cancelWork();
            }
        }
        std::vector<std::shared_ptr<TqHttpOperation>> fetches;
        {
            std::lock_guard lock(self->httpMutex_);
            // The exchange empties the list under the lock, and the operations are cancelled
            // outside it. Only fetches made by responseFromUrl() are listed there; those of
            // getImageFromUrl() are not touched here.
            for (const auto& weak : std::exchange(self->jsonFetches_, {})) {
                if (auto fetch = weak.lock()) {
                    fetches.push_back(std::move(fetch));
                }
            }
        }
        for (const auto& fetch : fetches) {
            fetch->cancel();
        }
    });
}

bool TqResNetMgr::isResDownloading(const std::string& resourceId) const {
    std::lock_guard lock(downloads_->mutex);
    const auto record = downloads_->find(resourceId);
    // Waiting counts as downloading too. A finished download has no record and one that failed for
    // good is stopped, so both give false.
    return record && record->state != TqNetFileProcessInfo::kStopped;
}

bool TqResNetMgr::isResUploading(const std::string& resourceId) const {
    std::lock_guard lock(uploads_->mutex);
    const auto record = uploads_->find(resourceId);
    return record && record->state != TqNetFileProcessInfo::kStopped;
}

// Files the request under its resource id, on the manager's queue. A new id gets a record; a known
// one has the request merged into its record, so two requests for one resource share a single
// transfer. Unless the request joined a transfer a worker is busy with, the workers are then
// woken.
void TqResNetMgr::start(Direction& direction, TqResLoadInfo request) {
    const std::string resourceId = request.resouceInfo.resourceId.value_or("");
    if (resourceId.empty()) {
        // Nothing could ever report its end: refuse it instead of keeping a
        // record that stays in work for good.
        TQLOG_ERROR("%s without a resource id, domain:%s",
                    direction.isDownload ? "download" : "upload", domain_.c_str());
        if (request.finishBlock) {
            request.finishBlock(request.resouceInfo, tq::kStateNotParsed, std::nullopt);
        }
        return;
    }
    std::shared_ptr<TqNetFileProcessInfo> joined;
    {
        std::lock_guard lock(direction.mutex);
        auto record = direction.find(resourceId);
        if (!record) {
            record = std::make_shared<TqNetFileProcessInfo>(resourceId);
            record->updateWithResourceInfo(request);
            direction.records.emplace(resourceId, record);
            // Downloads: the newest is taken first.
            if (direction.isDownload) {
                direction.order.push_front(std::move(record));
            } else {
                direction.order.push_back(std::move(record));
            }
        } else {
            // An upload that ended is described anew: its file may have
            // changed since (a resend after the file came back).
            record->updateWithResourceInfo(
                request, !direction.isDownload && record->state == TqNetFileProcessInfo::kStopped);
            if (record->state == TqNetFileProcessInfo::kStopped) {
                record->state = TqNetFileProcessInfo::kWaiting;
            } else if (record->state == TqNetFileProcessInfo::kWorking) {
                // The state alone does not prove that a transfer is running, so the workers are
                // asked. Only a record that a worker really holds is joined; any other goes back
                // to waiting, since takeNext() would pass over it otherwise.
                if (workerOn(direction, resourceId)) {
                    joined = record;  // joined the running transfer
                } else {
                    record->state = TqNetFileProcessInfo::kWaiting;  // left without a worker
                }
            }
            // Asking again for a download that is not yet running moves it ahead of the others. A
            // joined one keeps its place, as it has already been taken.
            if (!joined && direction.isDownload) {
                direction.toFront(record);
            }
        }
    }
    // Handled after the lock is released: the progress block is the caller's code and may ask the
    // manager something that takes the same mutex, such as isResDownloading().
    if (joined) {
        // The request hears at once how far the transfer it joined got (a
        // bubble made again during a download shows its percentage).
        const double percent = joined->reportedPercent();
        if (percent > 0 && request.progressBlock) {
            request.progressBlock(joined->resouceInfo, percent);
        }
        return;
    }
    startWorkers(direction);
}

// Ends the transfer of one resource. With `forget` the record goes away; without it the record
// stays in the order as stopped, where takeNext() skips it. An unknown id changes nothing.
void TqResNetMgr::stop(Direction& direction, const std::string& resourceId, bool forget) {
    std::shared_ptr<TqResNetWorker> worker;
    {
        std::lock_guard lock(direction.mutex);
        const auto record = direction.find(resourceId);
        // Looked up before the record is erased or its state changed, since both would hide that
        // it was in work.
        if (record && record->state == TqNetFileProcessInfo::kWorking) {
            worker = workerOn(direction, resourceId);
        }
        if (forget) {
            direction.eraseFromOrder(resourceId);
            direction.records.erase(resourceId);
        } else if (record) {
            record->state = TqNetFileProcessInfo::kStopped;
        }
    }
    // Outside the lock, because a worker that starts again asks for its next record, and
    // takeNext() locks the same mutex.
    if (worker) {
        worker->cancelWork();
        // The worker is free: the transfers waiting behind go on.
        worker->startWork();
    }
}

// Adds at most one worker per call until there are kMaxWorkers, then calls startWork() on each of
// them. The pool thus grows with the requests: the first makes one worker, the second another.
// Workers are made here rather than in the constructor because they get the manager as their
// delegate, and shared_from_this() does not work during construction.
void TqResNetMgr::startWorkers(Direction& direction) {
    if (direction.workers.size() < kMaxWorkers && workerFactory_) {
        const TqResNetWorkerContext context{domain_, queue_, service_};
        std::shared_ptr<TqResNetWorker> worker;
        if (direction.isDownload) {
            worker = workerFactory_->makeDownloadWorker(
                context,
                std::static_pointer_cast<TqResNetDownloadWorkerDelegate>(shared_from_this()));
        } else {
            worker = workerFactory_->makeUploadWorker(
                context,
                std::static_pointer_cast<TqResNetUploadWorkerDelegate>(shared_from_this()));
        }
        // The factory may return null; the record then waits for the workers already there or for
        // a later call.
        if (worker) {
            direction.workers.push_back(std::move(worker));
        }
    }
    // A block a worker calls may start another request here and now.
    const auto workers = direction.workers;
    // The loop runs over a copy: a nested startWorkers() may append to direction.workers, which
    // would invalidate the iterators of a loop over the list itself.
    for (const auto& worker : workers) {
        worker->startWork();
    }
}

// Finds the worker by the id it says it is working on, not by a record's state. The worker list
// has no lock, so this is for the manager's queue only.
std::shared_ptr<TqResNetWorker> TqResNetMgr::workerOn(const Direction& direction,
                                                      const std::string& resourceId) const {
    for (const auto& worker : direction.workers) {
        if (worker->getCurrentFileIndentity() == resourceId) {
            return worker;
        }
    }
    return nullptr;
}

// --- The workers' answers ---

std::shared_ptr<TqNetFileProcessInfo> TqResNetMgr::takeNext(Direction& direction) {
    // Finding a waiting record and marking it as working happen under one lock, so two workers
    // cannot be given the same one. The record stays in the order while it is worked on; its state
    // is what keeps it from being taken again.
    std::lock_guard lock(direction.mutex);
    for (const auto& record : direction.order) {
        if (record->state == TqNetFileProcessInfo::kWaiting) {
            record->state = TqNetFileProcessInfo::kWorking;
            if (direction.isDownload) {
                // Counted when taken, not when it fails, so the first attempt already runs with 1.
                // The download worker compares this count with its kMaxHttpAttempt of 3 to choose
                // between HTTP and the socket.
                ++record->retryCount;
            }
            return record;
        }
    }
    return nullptr;
}

std::shared_ptr<TqNetFileProcessInfo> TqResNetMgr::getNextDownloadFile() {
    return takeNext(*downloads_);
}

std::shared_ptr<TqNetFileProcessInfo> TqResNetMgr::getNextUploadFile() {
    return takeNext(*uploads_);
}

// Settles a finished attempt and tells whether that was the end of the download: false means the
// record is waiting for another attempt, true that none will follow by itself.
bool TqResNetMgr::onFileDownloadFinish(const std::string& resourceId, std::int64_t code,
                                       const std::optional<std::string>&) {
    if (resourceId.empty()) {
        return true;
    }
    std::lock_guard lock(downloads_->mutex);
    const auto record = downloads_->find(resourceId);
    if (code == tq::kStateSuccess || code == kStateTransferFinished) {
        downloads_->records.erase(resourceId);
        downloads_->eraseFromOrder(resourceId);
        return true;
    }
    if (!record) {
        return true;  // cancelled meanwhile: nothing to try again
    }
    // Attempts that fail with counts 1 and 2 are queued again. At 3 the record gets one more only
    // if isNeedTryingTcp() says so; that attempt runs with 4, past the worker's HTTP limit, and so
    // uses the socket. A failure at 4 is final.
    if (record->retryCount < kDownloadRetries ||
        (record->retryCount == kDownloadRetries && record->isNeedTryingTcp())) {
        record->state = TqNetFileProcessInfo::kWaiting;
        // To the back, so the downloads already waiting get their turn before this one is tried
        // again.
        downloads_->toBack(record);
        return false;
    }
    record->state = TqNetFileProcessInfo::kStopped;
    // Reset so that a later start of the kept record has its full number of attempts again.
    record->retryCount = 0;
    return true;
}

// Uploads are not tried again from here: a failed one stays as a stopped record until start() is
// called for it, which then describes it anew.
void TqResNetMgr::onFileUploadFinish(const std::string& resourceId, std::int64_t code,
                                     const std::optional<std::string>&) {
    if (resourceId.empty()) {
        return;
    }
    std::lock_guard lock(uploads_->mutex);
    if (code == tq::kStateSuccess) {
        uploads_->records.erase(resourceId);
        uploads_->eraseFromOrder(resourceId);
    } else if (const auto record = uploads_->find(resourceId)) {
        record->state = TqNetFileProcessInfo::kStopped;
    }
}

void TqResNetMgr::addDownloadOperation(std::shared_ptr<TqHttpOperation> operation) {
    httpQueue().addOperation(std::move(operation));
}

std::vector<std::string> TqResNetMgr::downloadQueue() const { return downloads_->ids(); }

std::vector<std::string> TqResNetMgr::uploadTable() const { return uploads_->ids(); }

// Returns the live record, not a copy, or null for an unknown id. The lock covers the lookup only;
// the workers may go on changing the record afterwards.
std::shared_ptr<TqNetFileProcessInfo> TqResNetMgr::downloadRecord(
    const std::string& resourceId) const {
    std::lock_guard lock(downloads_->mutex);
    return downloads_->find(resourceId);
}

std::shared_ptr<TqNetFileProcessInfo> TqResNetMgr::uploadRecord(
    const std::string& resourceId) const {
    std::lock_guard lock(uploads_->mutex);
    return uploads_->find(resourceId);
}

// --- HTTP ---

TqHttpOperationQueue& TqResNetMgr::httpQueue() {
    // Made under the lock because fetches come from their callers' threads and could otherwise
    // each make a queue. The reference is used after the lock is released, which works because the
    // queue, once made, stays until the destructor.
    std::lock_guard lock(httpMutex_);
    if (!httpQueue_) {
        httpQueue_ = std::make_unique<TqHttpOperationQueue>("TqResNetHttp", kMaxHttpOperations);
    }
    return *httpQueue_;
}

// Collects the body in memory, checks its type, parses it as JSON and answers on the protocol
// response queue. The body and completion callbacks share the text through a shared_ptr, so it
// lives as long as either of them.
void TqResNetMgr::responseFromUrl(const std::string& url, UrlResponse cb) {
    auto text = std::make_shared<std::string>();
    auto body = [text](const std::uint8_t* data, std::size_t size) {
        // Checked before appending, so the text kept never grows beyond kMaxJsonBytes; a block
        // that would exceed it is refused.
        if (text->size() + size > kMaxJsonBytes) {
            return false;
        }
        text->append(reinterpret_cast<const char*>(data), size);
        return true;
    };
    auto completion = [text, url, cb = std::move(cb)](const TqHttpOutcome& outcome) {
        std::int32_t code = outcome.code;
        std::string reason = outcome.reason;
        std::shared_ptr<const nlohmann::ordered_json> object;
        if (outcome.succeeded()) {
            // The type is checked before parsing, so a body of an unaccepted type is an error even
            // if it would parse. An empty body that yields no JSON stays a success, and the
            // callback gets a null object with it: success alone does not promise one.
            if (!acceptableJsonType(outcome.header("content-type"), text->empty())) {
                code = TqHttpOperation::kCannotDecodeContent;
                reason =
                    "unacceptable content type: " + outcome.header("content-type").value_or("");
            } else if (auto json = tq::JSONValue(*text)) {
                object = std::make_shared<const nlohmann::ordered_json>(std::move(*json));
            } else if (!text->empty()) {
                code = TqHttpOperation::kCannotDecodeContent;
                reason = "the answer is no JSON";
            }
        }
        if (code != tq::kStateSuccess) {
            TQLOG_ERROR("respFromUrl code:%d, desc:%s, url:%s", code, reason.c_str(),
                        TqHttpOperation::urlForLog(url).c_str());
        }
        if (!cb) {
            return;
        }
        TqQueue::dispatchOnPtclRespQueue([cb, code, reason, object] {
            if (code == tq::kStateSuccess) {
                cb(code, std::nullopt, object);
            } else {
                cb(code, reason, nullptr);
            }
        });
    };
    auto operation = std::make_shared<TqHttpOperation>(TqHttpRequest{url, {}}, std::move(body),
                                                       std::move(completion));
    {
        // The list holds weak pointers, so it does not keep operations alive; finished ones are
        // swept out at each new fetch to stop it growing. The operation is listed before it is
        // queued, so that cancelAllUploadAndDownload() can find it from the moment it may run.
        std::lock_guard lock(httpMutex_);
        std::erase_if(jsonFetches_, [](const auto& weak) {
            auto fetch = weak.lock();
            return !fetch || fetch->isFinished();
        });
        jsonFetches_.push_back(operation);
    }
    httpQueue().addOperation(std::move(operation));
}

// Streams a URL into a hidden temporary file and renames that to the target once complete, so a
// partly received file is not seen under the final name. The target is `defaultPath`, or a name
// taken from the answer inside the cache folder when the path is empty. The callback runs on the
// main queue, for failures through `report`.
void TqResNetMgr::getImageFromUrl(const std::string& url, const std::string& defaultPath,
                                  TqResourceServiceProtocol::FileResponse cb,
                                  std::uint64_t maxBytes) {
    auto report = [url, cb](std::int32_t code, const std::string& reason) {
        TQLOG_ERROR("failed getImageFromUrl:%s, nserror:%d %s",
                    TqHttpOperation::urlForLog(url).c_str(), code, reason.c_str());
        if (cb) {
            TqQueue::dispatchOnMainQueue([cb, code, reason] { cb(code, reason, std::nullopt); });
        }
    };
    std::error_code ec;
    // The old file goes before the fetch starts, so after a failure the path does not hold stale
    // content.
    if (!defaultPath.empty() && fs::exists(defaultPath, ec)) {
        fs::remove(defaultPath, ec);
    }
    const fs::path cacheFolder = TqPaths::appCacheDir();
    const fs::path folder = defaultPath.empty() ? cacheFolder : fs::path(defaultPath).parent_path();
    // Only the cache folder is created on demand. A caller's own folder must exist already, or
    // fopen fails and the fetch ends with kCannotWriteToFile.
    if (defaultPath.empty()) {
        TqPaths::ensureDirectory(cacheFolder);
    }
    auto sink = std::make_shared<FileSink>();
    // The temporary file lies in the target's own folder, so the rename stays within one
    // directory. The UUID keeps fetches that run at the same time apart.
    sink->temporary = folder / ("." + CoreUtils::getUUID() + ".download");
    sink->file = std::fopen(sink->temporary.c_str(), "wb");
    if (!sink->file) {
        report(TqHttpOperation::kCannotWriteToFile, "cannot write into " + folder.string());
        return;
    }
    auto body = [sink, maxBytes](const std::uint8_t* data, std::size_t size) {
        // Compared by subtraction so the sum cannot overflow; `written` never passes `maxBytes`,
        // so the difference cannot wrap either. With a limit of 10 and 8 written, a block of 2
        // fits and a block of 3 is refused.
        if (size > maxBytes - sink->written) {
            sink->tooLarge = true;
            return false;
        }
        sink->written += size;
        return std::fwrite(data, 1, size, sink->file) == size;
    };
    auto completion = [sink, url, defaultPath, cacheFolder, report,
                       cb](const TqHttpOutcome& outcome) {
        std::error_code ignored;
        std::int32_t code = outcome.code;
        std::string reason = outcome.reason;
        // The refused block ends up in the outcome as some general failure; the flag lets the
        // caller hear the real reason instead.
        if (sink->tooLarge) {
            code = TqHttpOperation::kDataLengthExceedsMaximum;
            reason = "the file is larger than the transfers take";
        }
        // close() comes first in the condition so that it runs after a failed fetch too. Its own
        // failure is reported only if nothing failed before, which keeps the first cause. The
        // stream must be closed before the rename, or buffered bytes could still be missing from
        // the file.
        if (!sink->close() && code == tq::kStateSuccess) {
            code = TqHttpOperation::kCannotWriteToFile;
            reason = "the file could not be written";
        }
        std::optional<fs::path> target;
        if (code == tq::kStateSuccess) {
            // A name from the server goes through pathInsideFolder(), which may give nothing; that
            // counts as a failed move below. A path from the caller is used as it is.
            target = defaultPath.empty()
                         ? tq::pathInsideFolder(cacheFolder, suggestedFileName(outcome, url))
                         : std::optional(fs::path(defaultPath));
            std::error_code moved;
            if (target) {
                fs::rename(sink->temporary, *target, moved);
            }
            if (!target || moved) {
                code = TqHttpOperation::kCannotWriteToFile;
                reason = "the file could not be moved into place";
            }
        }
        // The single exit for every failure above: the temporary file is removed before the report
        // goes out.
        if (code != tq::kStateSuccess) {
            fs::remove(sink->temporary, ignored);
            report(code, reason);
            return;
        }
        if (cb) {
            TqQueue::dispatchOnMainQueue(
                [cb, path = target->string()] { cb(tq::kStateSuccess, std::nullopt, path); });
        }
    };
    httpQueue().addOperation(std::make_shared<TqHttpOperation>(
        TqHttpRequest{URLHelper::URLEncode(url), {}}, std::move(body), std::move(completion)));
}
