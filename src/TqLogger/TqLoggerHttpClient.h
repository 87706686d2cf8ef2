#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/TqExport.h"
#include "TqLogger/TqLoggerUtils.h"

class TqExecutor;

// What came back for one request.
struct TqLoggerResponse {
    bool answered = false;  // an HTTP answer arrived (of any status)
    long status = 0;
    std::string body;
};

// The framework's HTTP client (libcurl). HTTPS checks the server's
// certificate and host name against the system's roots plus the deployment
// CA file named by $TQ_CA_FILE, if any. Only http and https are spoken and
// redirects are not followed, so a file goes to the address it was sent to
// and nowhere else.
class TQ_EXPORT TqLoggerHttpClient {
public:
    using Completion = std::function<void(const TqLoggerResponse&)>;

    // The shared client; its queue is the completion thread of the posts.
    static TqLoggerHttpClient& shared();

    explicit TqLoggerHttpClient(std::string label);
    ~TqLoggerHttpClient();
    TqLoggerHttpClient(const TqLoggerHttpClient&) = delete;
    TqLoggerHttpClient& operator=(const TqLoggerHttpClient&) = delete;

    // Sends the request and blocks the calling queue until the answer, a
    // failure or the time-out.
    TqLoggerResponse send(const TqLoggerRequest& request) const;

    // Sends the request on the client's queue and calls the completion
    // there, exactly once.
    void start(TqLoggerRequest request, Completion completion);

    // The deployment CA file: $TQ_CA_FILE, "" when unset.
    static std::string caFile();

    // Sets this client's transfer rules on a libcurl easy handle (CURL*):
    // http and https only, no redirects, no signals, the peer's certificate
    // and host name verified against the system's roots plus the
    // certificates of `caFile` (when not empty), which must outlive the
    // handle. Every HTTP client of the application uses the same rules.
    static void applyTransferRules(void* curl, const std::string& caFile);

    static constexpr const char* kCaFileVariable = "TQ_CA_FILE";

private:
    static TqLoggerResponse perform(const TqLoggerRequest& request);

    std::shared_ptr<TqExecutor> queue_;
};
