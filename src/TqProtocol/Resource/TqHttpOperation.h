#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One HTTP GET request: the URL and the extra header lines ("Range:
// bytes=0-", …). Nothing is ever served from a local cache.
struct TqHttpRequest {
    std::string url;
    std::vector<std::string> headers;
};

// How an HTTP operation ended.
struct TqHttpOutcome {
    // 0: a 2xx answer arrived whole. Otherwise one of TqHttpOperation's
    // failure codes.
    std::int32_t code = 0;
    // The failure's reason ("" on success).
    std::string reason;
    // The answer's status; 0 when none arrived.
    long status = 0;
    // The answer's header lines, names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;

    bool succeeded() const { return code == 0; }
    // The value of the first header of that (lower-case) name.
    std::optional<std::string> header(const std::string& name) const;
};

// One request on a TqHttpOperationQueue. The body of a 2xx answer is handed
// to `body` block by block as it arrives (the body of any other status is
// dropped); `completion` runs exactly once at the end: after the whole
// body, on a failure, or on cancellation. Both run on the queue's network
// thread and must be quick: hand real work to a queue of your own.
class TqHttpOperation : public std::enable_shared_from_this<TqHttpOperation> {
public:
    // Failure codes, as the platform's URL loading system numbers them.
    static constexpr std::int32_t kUnknown = -1;
    static constexpr std::int32_t kCancelled = -999;
    static constexpr std::int32_t kBadUrl = -1000;
    static constexpr std::int32_t kTimedOut = -1001;
    static constexpr std::int32_t kUnsupportedUrl = -1002;
    static constexpr std::int32_t kCannotFindHost = -1003;
    static constexpr std::int32_t kCannotConnectToHost = -1004;
    static constexpr std::int32_t kNetworkConnectionLost = -1005;
    // A status outside 200 to 299.
    static constexpr std::int32_t kBadServerResponse = -1011;
    // The body cannot be used (a JSON fetch whose answer is no JSON).
    static constexpr std::int32_t kCannotDecodeContent = -1016;
    // The URL is not one this client may fetch (refused before any request).
    static constexpr std::int32_t kUrlRefused = -1022;
    // The body is larger than the caller takes.
    static constexpr std::int32_t kDataLengthExceedsMaximum = -1103;
    static constexpr std::int32_t kSecureConnectionFailed = -1200;
    static constexpr std::int32_t kServerCertificateUntrusted = -1202;
    // `body` refused a block (a file could not be written).
    static constexpr std::int32_t kCannotWriteToFile = -3003;

    // False stops the transfer with kCannotWriteToFile.
    using Body = std::function<bool(const std::uint8_t* data, std::size_t size)>;
    using Completion = std::function<void(const TqHttpOutcome& outcome)>;
    // Judges the head of a 2xx answer (status and header lines; no code or
    // reason yet) before its first body block, or at its end when it has no
    // body. A reason refuses the answer: the transfer stops and completes
    // with kBadServerResponse and that reason, and no block reaches `body`.
    using HeadCheck = std::function<std::optional<std::string>(const TqHttpOutcome& head)>;

    TqHttpOperation(TqHttpRequest request, Body body, Completion completion);
    ~TqHttpOperation();
    TqHttpOperation(const TqHttpOperation&) = delete;
    TqHttpOperation& operator=(const TqHttpOperation&) = delete;

    const TqHttpRequest& request() const { return request_; }

    // Set before the operation is added to a queue.
    void setHeadCheck(HeadCheck check) { headCheck_ = std::move(check); }

    // Any thread: the operation ends with kCancelled as soon as its queue
    // sees it (at once when it has not started); nothing once it finished.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    // The URL without its query, for log lines: queries may carry a
    // session's signature.
    static std::string urlForLog(const std::string& url);

private:
    friend class TqHttpOperationQueue;
    struct QueueLink;

    // Network thread: the one call of the completion.
    void finish(const TqHttpOutcome& outcome);
    // How cancel() reaches the queue the operation was added to.
    void setWake(std::function<void()> wake);

    const TqHttpRequest request_;
    Body body_;
    Completion completion_;
    HeadCheck headCheck_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    // How cancel() wakes the queue it was added to.
    std::shared_ptr<QueueLink> link_;
};
