// The download worker's HTTP path: up to three ranges of one temp file,
// fetched at once on the domain's HTTP queue, their progress kept in the
// status file for resume.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "Platform/TqFileIO.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Resource/TqHTTPDownloadRequestOperation.h"
#include "TqProtocol/Resource/TqNetFileProcessInfo.h"
#include "TqProtocol/Resource/TqResNetDownloadWorker.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"

namespace fs = std::filesystem;

namespace {

// A status file is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaxStatusFile = 64 * 1024;

// A file of exactly `size` bytes at `path`, made afresh.
bool createSizedFile(const fs::path& path, std::uint64_t size) {
    std::error_code ignored;
    fs::remove(path, ignored);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && sized;
}

// `relative` resolved against `base` as a browser would; nothing when either
// does not make a URL.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& relative) {
    CURLU* url = curl_url();
    if (!url) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    char* text = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, relative.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        out = text;
    }
    curl_free(text);
    curl_url_cleanup(url);
    return out;
}

}  // namespace

// The ranges of one attempt: when the last of them has ended, the batch's
// end runs on the worker's queue; their progress reaches it too, once per
// kNoticeBytes received and at most one notice waiting at a time, however
// fast the blocks come (a block is at most one TLS record: a notice for each
// woke the worker's queue thousands of times per 100 MB, each wake-up a
// system call on the HTTP thread).
class TqResNetDownloadWorker::RangeBatch {
public:
    static constexpr std::size_t kNoticeBytes = 256u << 10;

    RangeBatch(std::size_t count, std::function<void()> progress, std::function<void()> done)
        : running_(count), progress_(std::move(progress)), done_(std::move(done)) {}

    // HTTP thread.
    void blockWritten(std::size_t bytes) {
        if (unnoticed_.fetch_add(bytes) + bytes < kNoticeBytes) {
            return;
        }
        if (!progressPending_.exchange(true)) {
            unnoticed_ = 0;
            progress_();
        }
    }
    void rangeEnded() {
        if (--running_ == 0) {
            done_();
        }
    }
    // Worker's queue: the progress notice arrived; the next block sends one again.
    void progressSeen() { progressPending_ = false; }

private:
    std::atomic<std::size_t> running_;
    std::atomic<bool> progressPending_{false};
    std::atomic<std::size_t> unnoticed_{0};
    const std::function<void()> progress_;
    const std::function<void()> done_;
};

std::optional<std::string> TqResNetDownloadWorker::downloadUrl(const std::string& resDownloadServer,
                                                               const std::string& resUrl,
                                                               const TqOrganization& organization) {
    const auto url = resolveUrl(resDownloadServer, URLHelper::URLEncode(resUrl));
    if (!url) {
        return std::nullopt;
    }
    // Signed only when it goes to one of the organisation's own servers.
    TqQueryParams params;
    auto signedUrl =
        URLHelper::TuqoraSecureUrlWithNoEncoding(params, *url, organization.urlSigningInfo());
    return signedUrl && !signedUrl->empty() ? *signedUrl : *url;
}

void TqResNetDownloadWorker::doGetHTTPFile() {
    const auto& resource = info()->resouceInfo;
    const std::uint64_t size = resource.downloadSize();
    const auto organization =
        environment_.organization ? environment_.organization(domain()) : nullptr;
    const std::string server =
        organization ? organization->info()->serverAttr.resDownloadServer.value_or("") : "";
    const std::string resUrl = resource.resUrl.value_or("");
    // An empty file needs no range: the socket path finishes it at once.
    std::optional<std::string> url;
    if (size != 0 && !resUrl.empty() && !server.empty() && info()->retryCount <= kMaxHttpAttempt) {
        url = downloadUrl(server, resUrl, *organization);
    }
    if (!url) {
        startSocketTransfer();
        return;
    }
    const auto tempPath = tempFileName();
    const auto statusPath = statusFileName();
    if (!tempPath || !statusPath || !prepareForDownloadFile(*tempPath, *statusPath)) {
        reportFinish(tq::kResStateWriteFailed, tq::kResStateWriteFailedText, "prepare");
        return;
    }
    if (workersStatus_->empty()) {
        currentStart_ = size;  // every range arrived before the last attempt ended
        normalFileDone();
        return;
    }
    const auto delegate = delegate_.lock();
    if (!delegate) {
        reportFinish(tq::kResStateRangeFailed, tq::kResStateDownloadFailedText, "completion");
        return;
    }
    cancelRanges();
    statusSavedAt_ = 0;
    auto batch = std::make_shared<RangeBatch>(workersStatus_->size(),
                                              whileCurrent([this] { onRangeProgress(); }),
                                              whileCurrent([this] { onRangesDone(); }));
    completionOperation_ = batch;
    std::vector<std::shared_ptr<TqHttpOperation>> operations;
    for (const auto& status : *workersStatus_) {
        auto range =
            std::make_shared<TqHTTPDownloadRequestOperation>(*url, status, size, *tempPath);
        partWorkers_.push_back(range);
        operations.push_back(TqHTTPDownloadRequestOperation::start(
            range, [batch](std::size_t bytes) { batch->blockWritten(bytes); },
            [batch] { batch->rangeEnded(); }));
    }
    for (auto& operation : operations) {
        delegate->addDownloadOperation(std::move(operation));
    }
}

bool TqResNetDownloadWorker::prepareForDownloadFile(const fs::path& tempPath,
                                                    const fs::path& statusPath) {
    const std::uint64_t size = info()->resouceInfo.downloadSize();
    std::error_code ec;
    const bool resumable = fs::exists(tempPath, ec) && fs::exists(statusPath, ec) &&
                           CoreUtils::getFileLength(tempPath) == size;
    if (resumable) {
        const auto text = tq::readSmallFile(statusPath, kMaxStatusFile);
        if (auto saved = text ? TqNetFileWorkerStatus::unarchive(*text, size) : std::nullopt) {
            std::erase_if(*saved, [size](const auto& range) { return range.isComplete(size); });
            workersStatus_ = std::move(*saved);
            return true;
        }
    }
    if (!createSizedFile(tempPath, size)) {
        TQLOG_ERROR("download resId:%s, cannot make the temp file %s", info()->resourceId().c_str(),
                    tempPath.c_str());
        return false;
    }
    workersStatus_ = TqNetFileWorkerStatus::planRanges(size);
    // The pair stays consistent from the start, even if nothing arrives.
    return TqNetFileWorkerStatus::writeStatusFile(statusPath, *workersStatus_);
}

void TqResNetDownloadWorker::onRangeProgress() {
    if (completionOperation_) {
        completionOperation_->progressSeen();
    }
    // What the file holds: ranges finished before this attempt count too, so
    // that progress does not fall back on resume.
    std::uint64_t remaining = 0;
    for (const auto& range : partWorkers_) {
        remaining += range->remaining();
    }
    currentStart_ = info()->resouceInfo.downloadSize() - remaining;
    updateProgress();
    // Rewritten once per kStatusEveryBytes received rather than at every
    // block (thousands of small file rewrites per 100 MB): a later attempt
    // fetches at most that much again; the ranges' end writes it whole.
    if (currentStart_ >= statusSavedAt_ + kStatusEveryBytes) {
        saveRangeStatus();
    }
}

void TqResNetDownloadWorker::saveRangeStatus() {
    std::vector<TqNetFileWorkerStatus> ranges;
    ranges.reserve(partWorkers_.size());
    for (const auto& range : partWorkers_) {
        ranges.push_back(range->status());
    }
    workersStatus_ = ranges;
    statusSavedAt_ = currentStart_;
    const auto path = statusFileName();
    if (!path || !TqNetFileWorkerStatus::writeStatusFile(*path, ranges)) {
        TQLOG_WARN("download resId:%s, the status file cannot be written",
                   info()->resourceId().c_str());
    }
}

void TqResNetDownloadWorker::onRangesDone() {
    // The last bytes of every range count for the next attempt.
    saveRangeStatus();
    const std::string& id = info()->resourceId();
    for (std::size_t index = 0; index < partWorkers_.size(); ++index) {
        const auto code = partWorkers_[index]->result().value_or(TqHttpOperation::kUnknown);
        if (code != tq::kStateSuccess) {
            TQLOG_ERROR("download partworker:%zu domain:%s, resId:%s, code:%d, desc:%s", index,
                        domain().c_str(), id.c_str(), code,
                        partWorkers_[index]->failureReason().c_str());
            reportFinish(
                code == tq::kResStateRangeLost ? tq::kResStateRangeLost : tq::kResStateRangeFailed,
                tq::kResStateDownloadFailedText, "completion");
            return;
        }
    }
    TQLOG_INFO("%s download completed!", id.c_str());
    currentStart_ = info()->resouceInfo.downloadSize();
    updateProgress();
    normalFileDone();
}

void TqResNetDownloadWorker::cancelRanges() {
    for (const auto& range : partWorkers_) {
        range->cancel();
    }
    partWorkers_.clear();
}
