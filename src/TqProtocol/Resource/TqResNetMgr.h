#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/Resource/TqResLoadInfo.h"
#include "TqProtocol/Resource/TqResNetWorker.h"
#include "TqProtocol/Resource/TqResourceServiceProtocol.h"

class TqHttpOperationQueue;

// The file transfers of one organisation. One manager per domain, made by
// the service manager on first use and kept for the life of the process.
//
// It keeps a table of the downloads and one of the uploads that wait, run
// or are stopped, and the order in which downloads are taken: a new
// download goes to the front, a failed one to the back. At most three
// download and three upload workers run the transfers; they are made on
// demand by the factory and ask the manager for their next transfer.
// Repeated requests for one resource join one transfer, and every
// request's blocks hear of it. A download is attempted at most four times;
// an upload once. The manager also runs the domain's HTTP operations (the
// two fetches below and the workers' range requests), at most five at once.
//
// Threads: start, pause and cancel return at once and do their work on the
// manager's serial queue ("TqQResNetMgr"; inline when called on it), where
// the workers run too and call the delegate answers. The transfer tables
// are guarded by one lock per direction, so that isResDownloading and
// isResUploading answer from any thread; the worker lists belong to the
// queue alone.
class TqResNetMgr final : public TqResNetMgrProtocol,
                          public TqResNetDownloadWorkerDelegate,
                          public TqResNetUploadWorkerDelegate,
                          public std::enable_shared_from_this<TqResNetMgr> {
public:
    static constexpr std::size_t kMaxWorkers = 3;
    static constexpr std::size_t kMaxHttpOperations = 5;
    // Bytes of a JSON answer read at most.
    static constexpr std::size_t kMaxJsonBytes = 16u << 20;
    // Bytes of a file fetched from a URL kept at most.
    static constexpr std::uint64_t kMaxUrlFileBytes = 512u << 20;

    // The domain's manager. Workers come from `workers` (none without it)
    // and send their packets through `service`.
    static std::shared_ptr<TqResNetMgr> initWithDomain(
        std::string domain, std::shared_ptr<TqResNetWorkerFactory> workers = nullptr,
        std::shared_ptr<TqResourceServiceProtocol> service = nullptr);

    // Use initWithDomain.
    TqResNetMgr(std::string domain, std::shared_ptr<TqResNetWorkerFactory> workers,
                std::shared_ptr<TqResourceServiceProtocol> service);
    // Forgets every transfer and cancels every worker (on the queue, waiting
    // for it) and every HTTP operation.
    ~TqResNetMgr() override;
    TqResNetMgr(const TqResNetMgr&) = delete;
    TqResNetMgr& operator=(const TqResNetMgr&) = delete;

    const std::string& domain() const { return domain_; }
    const std::shared_ptr<TqExecutor>& maintainerQueue() const { return queue_; }
    // Inline when called on the manager's queue, else queued there.
    void dispatchOnQueue(TqTask block) const;

    // Asks for a transfer, or joins the one running for the same resource.
    void startDownload(TqResLoadInfo request);
    void startUpload(TqResLoadInfo request);
    // Stops a transfer, keeping its record for a later start; the worker on
    // it goes on with the next waiting transfer. No block is called.
    void pauseDownload(const std::string& resourceId);
    void pauseUpload(const std::string& resourceId);
    // Stops and forgets a transfer, likewise.
    void cancelDownload(const std::string& resourceId);
    void cancelUpload(const std::string& resourceId);
    // Forgets every transfer and cancels every JSON fetch still running
    // (file fetches go on). At logout and when the connection closes.
    void cancelAllUploadAndDownload() override;
    // The transfer exists and is not stopped. Any thread.
    bool isResDownloading(const std::string& resourceId) const;
    bool isResUploading(const std::string& resourceId) const;

    // An HTTP GET of JSON (an answer of type JSON, JavaScript or HTML);
    // `cb`, when given, runs once on the protocol-response queue with (0,
    // nothing, the JSON) or (the failure's code and reason, nothing). The
    // URL's query never reaches the log: it may carry a session's signature.
    void responseFromUrl(const std::string& url, UrlResponse cb) override;
    // An HTTP download of a file. An existing file at `defaultPath` is
    // removed first; the body goes to a temporary file beside the target and
    // is moved to `defaultPath` (or, when that is empty, to the answer's
    // file name in the application's cache folder) once it arrived whole.
    // `cb`, when given, runs once on the main thread: (0, nothing, the path)
    // or (the failure's code and reason, nothing), and a failure leaves no
    // file at the target. A body beyond `maxBytes` stops the transfer
    // (kDataLengthExceedsMaximum). Which URLs may be fetched at all is the
    // caller's rule (TqReqResource keeps to the organisation's servers).
    void getImageFromUrl(const std::string& url, const std::string& defaultPath,
                         TqResourceServiceProtocol::FileResponse cb,
                         std::uint64_t maxBytes = kMaxUrlFileBytes);

    // The workers' answers (manager's queue).
    std::shared_ptr<TqNetFileProcessInfo> getNextDownloadFile() override;
    bool onFileDownloadFinish(const std::string& resourceId, std::int64_t code,
                              const std::optional<std::string>& desc) override;
    void addDownloadOperation(std::shared_ptr<TqHttpOperation> operation) override;
    std::shared_ptr<TqNetFileProcessInfo> getNextUploadFile() override;
    void onFileUploadFinish(const std::string& resourceId, std::int64_t code,
                            const std::optional<std::string>& desc) override;

    // The resource ids of the download queue, front first, and of the upload
    // table. Any thread.
    std::vector<std::string> downloadQueue() const;
    std::vector<std::string> uploadTable() const;
    // The record of a transfer, or null. Any thread.
    std::shared_ptr<TqNetFileProcessInfo> downloadRecord(const std::string& resourceId) const;
    std::shared_ptr<TqNetFileProcessInfo> uploadRecord(const std::string& resourceId) const;

private:
    struct Direction;

    void start(Direction& direction, TqResLoadInfo request);
    void stop(Direction& direction, const std::string& resourceId, bool forget);
    // Makes a worker when fewer than three exist, then asks every worker to
    // work. Manager's queue.
    void startWorkers(Direction& direction);
    std::shared_ptr<TqResNetWorker> workerOn(const Direction& direction,
                                             const std::string& resourceId) const;
    std::shared_ptr<TqNetFileProcessInfo> takeNext(Direction& direction);
    TqHttpOperationQueue& httpQueue();

    const std::string domain_;
    const std::shared_ptr<TqResNetWorkerFactory> workerFactory_;
    const std::shared_ptr<TqResourceServiceProtocol> service_;
    const std::shared_ptr<TqExecutor> queue_;
    const std::unique_ptr<Direction> downloads_;
    const std::unique_ptr<Direction> uploads_;

    // Guards the HTTP queue's creation and the list of JSON fetches.
    std::mutex httpMutex_;
    std::unique_ptr<TqHttpOperationQueue> httpQueue_;
    std::vector<std::weak_ptr<TqHttpOperation>> jsonFetches_;
};
