/*
 * Runs HTTP GETs on one network thread that drives libcurl's multi interface. Callers put
 * operations into a locked inbox and wake the thread; its loop moves them to a private waiting
 * list, ends the cancelled ones, starts as many as the limit allows and lets curl run the header
 * and body callbacks. When curl reports an end, the collected state becomes one outcome for the
 * operation. The mutex guards the inbox, the set of unfinished operations and the stop flag.
 * Operations are finished outside that lock, so a completion may call the queue again.
 */
#include "TqProtocol/Resource/TqHttpOperationQueue.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>

#include "Platform/TqThreadName.h"
#include "TqLogger/TqLoggerHttpClient.h"
#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// A minute without a byte ends a transfer, as the platform's default
// request time-out does.
constexpr long kIdleSeconds = 60;
// Header lines of one answer kept at most.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// How long the thread sleeps when nothing wakes it.
constexpr int kPollMillis = 1000;

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Groups curl's results into the operation's error codes; a body cut short (CURLE_PARTIAL_FILE),
// for example, counts as a lost connection. A write error falls to kUnknown here, so complete()
// looks at cancellation and refusals before it asks.
std::int32_t failureCode(CURLcode result) {
    switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return TqHttpOperation::kUnsupportedUrl;
        case CURLE_URL_MALFORMAT:
            return TqHttpOperation::kBadUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TqHttpOperation::kCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return TqHttpOperation::kCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return TqHttpOperation::kTimedOut;
        case CURLE_SSL_CONNECT_ERROR:
            return TqHttpOperation::kSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return TqHttpOperation::kServerCertificateUntrusted;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return TqHttpOperation::kNetworkConnectionLost;
        default:
            return TqHttpOperation::kUnknown;
    }
}

}  // namespace

struct TqHttpOperationQueue::Impl {
    // One running transfer: its easy handle and what its callbacks collect.
    struct Transfer {
        std::shared_ptr<TqHttpOperation> operation;
        CURL* easy = nullptr;
        curl_slist* headerLines = nullptr;
        std::string caFile;
        // Curl writes its message here while the transfer runs, so the buffer has to live as long
        // as the handle. An empty text makes complete() fall back to curl_easy_strerror.
        char error[CURL_ERROR_SIZE] = {};
        std::vector<std::pair<std::string, std::string>> headers;
        std::size_t headerBytes = 0;
        bool refused = false;
        // The head check ran (it runs once), and why it refused the answer.
        bool headChecked = false;
        std::optional<std::string> headRefusal;

        // The handle goes first: it still refers to the header list and the error buffer, neither
        // of which curl copies.
        ~Transfer() {
            if (easy) {
                curl_easy_cleanup(easy);
            }
            curl_slist_free_all(headerLines);
        }
    };

    // A limit of 0 becomes 1, since run() starts something only while active.size() <
    // maxConcurrent and would otherwise never start anything.
    Impl(std::string label, std::size_t maxConcurrent)
        : label(std::move(label)), maxConcurrent(std::max<std::size_t>(1, maxConcurrent)) {
        initialiseCurl();
        multi = curl_multi_init();
    }
    ~Impl() { curl_multi_cleanup(multi); }

    const std::string label;
    const std::size_t maxConcurrent;
    CURLM* multi = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::deque<std::shared_ptr<TqHttpOperation>> incoming;
    // Every operation added and not finished yet, for cancelAllOperations.
    std::unordered_set<std::shared_ptr<TqHttpOperation>> pending;
    bool stopping = false;

    // The network thread's own.
    std::deque<std::shared_ptr<TqHttpOperation>> waiting;
    // Keyed by the easy handle because curl names an ended transfer by it. The unique_ptr keeps
    // each Transfer at a fixed address, which the callbacks receive as a raw pointer.
    std::map<CURL*, std::unique_ptr<Transfer>> active;

    // A wake-up sent while the thread isn't polling makes its next poll return at once, so a
    // request added in between isn't left for the time-out.
    void wake() { curl_multi_wakeup(multi); }

    void add(std::shared_ptr<TqHttpOperation> operation) {
        {
            std::lock_guard lock(mutex);
            if (!stopping) {
                // Copied into pending before the move into incoming. The move empties `operation`,
                // which is how the test after the lock tells an accepted operation from one turned
                // away.
                pending.insert(operation);
                incoming.push_back(std::move(operation));
            }
        }
        if (operation) {
            // The queue is going away: the thread may be gone already.
            operation->cancelled_ = true;
            operation->finish(cancelled());
            return;
        }
        wake();
    }

    // Only marks the operations known at this moment; the network thread ends them on its next
    // pass, so completions may come after this returns.
    void cancelAll() {
        {
            std::lock_guard lock(mutex);
            for (const auto& operation : pending) {
                operation->cancelled_ = true;
            }
        }
        wake();
    }

    // Leaves pending first, then completes without the lock: a completion that adds or cancels
    // operations would otherwise deadlock on the mutex.
    void finish(const std::shared_ptr<TqHttpOperation>& operation, const TqHttpOutcome& outcome) {
        {
            std::lock_guard lock(mutex);
            pending.erase(operation);
        }
        operation->finish(outcome);
    }

    static TqHttpOutcome cancelled() {
        TqHttpOutcome outcome;
        outcome.code = TqHttpOperation::kCancelled;
        outcome.reason = "cancelled";
        return outcome;
    }

    // Runs inside curl_multi_perform. Returning fewer bytes than were given makes curl end the
    // transfer with a write error; the reason stays in the Transfer for complete() to find.
    static size_t onBody(char* data, size_t size, size_t count, void* context) {
        auto* transfer = static_cast<Transfer*>(context);
        const size_t bytes = size * count;
        if (transfer->operation->isCancelled()) {
            return 0;
        }
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        // Reporting the bytes as taken lets the transfer end normally, so that complete() reports
        // the HTTP status instead of a write error.
        if (status < 200 || status > 299) {
            return bytes;  // an error page: nobody wants it
        }
        if (!checkHead(*transfer, status)) {
            return 0;
        }
        auto& body = transfer->operation->body_;
        if (body && !body(reinterpret_cast<const std::uint8_t*>(data), bytes)) {
            transfer->refused = true;
            return 0;
        }
        return bytes;
    }

    // Runs the operation's head check once; false when it refused the answer.
    static bool checkHead(Transfer& transfer, long status) {
        if (std::exchange(transfer.headChecked, true)) {
            return !transfer.headRefusal;
        }
        const auto& check = transfer.operation->headCheck_;
        if (!check) {
            return true;
        }
        TqHttpOutcome head;
        head.status = status;
        head.headers = transfer.headers;
        transfer.headRefusal = check(head);
        return !transfer.headRefusal;
    }

    // Curl hands over one header line per call. `Content-Type: text/html` with its CR LF is stored
    // as name "content-type" and value "text/html" and adds 25 to headerBytes.
    static size_t onHeader(char* data, size_t size, size_t count, void* context) {
        auto* transfer = static_cast<Transfer*>(context);
        const size_t bytes = size * count;
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        // Headers of an earlier answer, such as an interim 100, must not mix with those of the
        // final one.
        if (line.rfind("HTTP/", 0) == 0) {
            transfer->headers.clear();  // the status line of a (new) answer
            transfer->headerBytes = 0;
            return bytes;
        }
        const auto colon = line.find(':');
        // The blank line after the headers has no colon and is skipped. A line that would take the
        // total past 64 KiB is dropped but reported as taken, so the transfer goes on.
        if (colon == std::string_view::npos || transfer->headerBytes + bytes > kMaxHeaderBytes) {
            return bytes;
        }
        transfer->headerBytes += bytes;
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        transfer->headers.emplace_back(std::move(name), std::string(value));
        return bytes;
    }

    void start(std::shared_ptr<TqHttpOperation> operation) {
        auto transfer = std::make_unique<Transfer>();
        transfer->operation = operation;
        transfer->easy = curl_easy_init();
        transfer->caFile = TqLoggerHttpClient::caFile();
        if (!transfer->easy) {
            TqHttpOutcome outcome;
            outcome.code = TqHttpOperation::kUnknown;
            outcome.reason = "no transfer handle";
            finish(operation, outcome);
            return;
        }
        CURL* easy = transfer->easy;
        curl_easy_setopt(easy, CURLOPT_URL, operation->request().url.c_str());
        TqLoggerHttpClient::applyTransferRules(easy, transfer->caFile);
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kIdleSeconds);
        // Less than 1 byte per second over 60 seconds ends the transfer with
        // CURLE_OPERATION_TIMEDOUT, which becomes kTimedOut.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kIdleSeconds);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        for (const auto& line : operation->request().headers) {
            transfer->headerLines = curl_slist_append(transfer->headerLines, line.c_str());
        }
        if (transfer->headerLines) {
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerLines);
        }
        curl_multi_add_handle(multi, easy);
        active.emplace(easy, std::move(transfer));
    }

    // Detaches the handle before erasing the entry, whose Transfer destructor cleans it up.
    // Afterwards `easy` is invalid unless the caller has taken the Transfer out of the map first.
    void stopTransfer(CURL* easy) {
        curl_multi_remove_handle(multi, easy);
        active.erase(easy);
    }

    void complete(CURL* easy, CURLcode result) {
        auto found = active.find(easy);
        if (found == active.end()) {
            return;
        }
        // Taken out of the map so that the handle, the headers and the error text survive
        // stopTransfer() until this function returns.
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        stopTransfer(easy);
        TqHttpOutcome outcome;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
        if (result == CURLE_OK && outcome.status >= 200 && outcome.status <= 299) {
            checkHead(*transfer, outcome.status);  // an answer without a body
        }
        outcome.headers = std::move(transfer->headers);
        // The order matters: cancellation and both refusals can also surface as curl's write
        // error, so they are tested before `result`, and the HTTP status counts only when the
        // transfer itself went well.
        if (transfer->operation->isCancelled()) {
            outcome = cancelled();
        } else if (transfer->headRefusal) {
            outcome.code = TqHttpOperation::kBadServerResponse;
            outcome.reason = *transfer->headRefusal;
        } else if (transfer->refused) {
            outcome.code = TqHttpOperation::kCannotWriteToFile;
            outcome.reason = "the body could not be written";
        } else if (result != CURLE_OK) {
            outcome.code = failureCode(result);
            outcome.reason = transfer->error[0] ? transfer->error : curl_easy_strerror(result);
        } else if (outcome.status < 200 || outcome.status > 299) {
            outcome.code = TqHttpOperation::kBadServerResponse;
            outcome.reason = "HTTP status " + std::to_string(outcome.status);
        }
        finish(transfer->operation, outcome);
    }

    void run() {
        tq::setCurrentThreadName(label);
        for (;;) {
            bool stop = false;
            {
                std::lock_guard lock(mutex);
                while (!incoming.empty()) {
                    waiting.push_back(std::move(incoming.front()));
                    incoming.pop_front();
                }
                // Read under the same lock that emptied incoming: add() accepts nothing once
                // stopping is set, so a true value means that no operation can still arrive.
                stop = stopping;
            }
            // Cancelled operations end at once, waiting or running.
            for (auto it = waiting.begin(); it != waiting.end();) {
                if ((*it)->isCancelled()) {
                    auto operation = std::move(*it);
                    it = waiting.erase(it);
                    finish(operation, cancelled());
                } else {
                    ++it;
                }
            }
            // Collected first because stopTransfer() erases from `active`, which would invalidate
            // the iterator of a loop over it.
            std::vector<CURL*> dropped;
            for (const auto& [easy, transfer] : active) {
                if (transfer->operation->isCancelled()) {
                    dropped.push_back(easy);
                }
            }
            for (CURL* easy : dropped) {
                auto operation = active[easy]->operation;
                stopTransfer(easy);
                finish(operation, cancelled());
            }
            if (stop && waiting.empty() && active.empty()) {
                return;
            }
            while (active.size() < maxConcurrent && !waiting.empty()) {
                auto operation = std::move(waiting.front());
                waiting.pop_front();
                start(std::move(operation));
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            bool ended = false;
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    // Both values are copied into the call before complete() removes the handle,
                    // after which curl's message is no longer valid.
                    complete(message->easy_handle, message->data.result);
                    ended = true;
                }
            }
            // A place came free: start the next one without waiting.
            if (ended && !waiting.empty()) {
                continue;
            }
            curl_multi_poll(multi, nullptr, 0, kPollMillis, nullptr);
        }
    }
};

TqHttpOperationQueue::TqHttpOperationQueue(std::string label, std::size_t maxConcurrent)
    : impl_(std::make_shared<Impl>(std::move(label), maxConcurrent)) {
    impl_->thread = std::thread([impl = impl_] { impl->run(); });
}

TqHttpOperationQueue::~TqHttpOperationQueue() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set in the same locked step as the marks below: an operation is either in pending and
        // gets cancelled or is turned away by add().
        impl_->stopping = true;
        for (const auto& operation : impl_->pending) {
            operation->cancelled_ = true;
        }
    }
    impl_->wake();
    // A thread can't join itself. Detached, it ends the remaining operations and leaves run()
    // later; its own shared_ptr keeps Impl alive until then.
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        impl_->thread.detach();  // released from its own completion
    } else {
        impl_->thread.join();
    }
}

// A null or finished operation is ignored and gets no completion.
void TqHttpOperationQueue::addOperation(std::shared_ptr<TqHttpOperation> operation) {
    if (!operation || operation->isFinished()) {
        return;
    }
    // Set before the operation is queued, since the thread may take it at once. The weak pointer
    // avoids a cycle, as Impl holds its operations, and turns the wake-up into a no-op once Impl
    // is gone.
    operation->setWake([weak = std::weak_ptr<Impl>(impl_)] {
        if (auto impl = weak.lock()) {
            impl->wake();
        }
    });
    impl_->add(std::move(operation));
}

void TqHttpOperationQueue::cancelAllOperations() { impl_->cancelAll(); }

std::size_t TqHttpOperationQueue::maxConcurrentOperationCount() const {
    return impl_->maxConcurrent;
}
