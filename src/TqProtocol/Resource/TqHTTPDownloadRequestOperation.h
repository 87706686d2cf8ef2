#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Resource/TqNetFileWorkerStatus.h"

// One range of a download over HTTP: a GET of what is left of the range,
// whose bytes go straight into the shared temp file at the range's own
// offsets. Only an answer 206 whose Content-Range is exactly the range asked
// for (and names the file's size) is written; any other answer, a body
// longer than the range or one that ends short fails the range and leaves
// the temp file's other bytes alone. `currentLength` grows only after the
// bytes are written, so a status saved at any moment never claims bytes the
// temp file lacks.
class TqHTTPDownloadRequestOperation {
public:
    // Called on the HTTP thread after every block written, with its size;
    // keep it quick.
    using Progress = std::function<void(std::size_t)>;
    // Called once on the HTTP thread when the range has ended either way.
    using Done = std::function<void()>;

    // A GET of the URL asking for the range from begin + currentLength:
    // "Range: bytes=a-b", or "bytes=a-" when end is 0. Nothing is served
    // from a local cache.
    static TqHttpRequest requestWithURL(const std::string& url, std::uint64_t begin,
                                        std::uint64_t end, std::uint64_t currentLength);

    // The range `status` of a file of `fileSize` bytes, written into `destPath`.
    TqHTTPDownloadRequestOperation(std::string url, const TqNetFileWorkerStatus& status,
                                   std::uint64_t fileSize, std::filesystem::path destPath);
    ~TqHTTPDownloadRequestOperation();
    TqHTTPDownloadRequestOperation(const TqHTTPDownloadRequestOperation&) = delete;
    TqHTTPDownloadRequestOperation& operator=(const TqHTTPDownloadRequestOperation&) = delete;

    // The HTTP operation of the range, made on the first call; the
    // operation holds this object until it ends.
    static std::shared_ptr<TqHttpOperation> start(
        const std::shared_ptr<TqHTTPDownloadRequestOperation>& range, Progress progress, Done done);

    // The range as it stands now. Any thread.
    TqNetFileWorkerStatus status() const;
    // Bytes of the range not in the temp file yet. Any thread.
    std::uint64_t remaining() const;
    // 0 when the range arrived whole, else the failure's code; nothing while
    // it runs. Any thread.
    std::optional<std::int32_t> result() const;
    std::string failureReason() const;

    // Stops the range: its operation is cancelled and its write handle
    // closed before this returns, so no byte of it reaches the temp file
    // afterwards. Any thread.
    void cancel();

private:
    bool write(const std::uint8_t* data, std::size_t size);
    std::optional<std::string> checkHead(const TqHttpOutcome& head) const;
    void finish(const TqHttpOutcome& outcome);

    const std::string url_;
    const std::uint64_t begin_;
    const std::uint64_t end_;
    const std::uint64_t fileSize_;
    const std::uint64_t length_;
    // Where the answer must start: what was in the file when it was asked for.
    const std::uint64_t requestedFrom_;
    const std::filesystem::path destPath_;
    std::atomic<std::uint64_t> currentLength_;

    // Guards the write handle, the result and the operation.
    mutable std::mutex mutex_;
    int writeHandle_ = -1;
    bool closed_ = false;
    std::optional<std::int32_t> result_;
    std::string reason_;
    std::weak_ptr<TqHttpOperation> operation_;
};
