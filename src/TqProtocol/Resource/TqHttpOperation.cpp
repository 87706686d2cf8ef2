/*
 * Holds the life of one request between its creator and the queue that runs it. The atomic flags
 * let cancel() and finish() meet on different threads, and the link carries the queue's wake
 * function between them. A cancellation only sets a flag and wakes the queue; the completion runs
 * from finish().
 */
#include "TqProtocol/Resource/TqHttpOperation.h"

#include <mutex>

// Where an operation's cancel() reaches its queue: set when the operation
// is added, read by cancel() on any thread.
struct TqHttpOperation::QueueLink {
    std::mutex mutex;
    std::function<void()> wake;
};

std::optional<std::string> TqHttpOutcome::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

TqHttpOperation::TqHttpOperation(TqHttpRequest request, Body body, Completion completion)
    : request_(std::move(request)),
      body_(std::move(body)),
      completion_(std::move(completion)),
      link_(std::make_shared<QueueLink>()) {}

TqHttpOperation::~TqHttpOperation() = default;

void TqHttpOperation::cancel() {
    if (finished_ || cancelled_.exchange(true)) {
        return;
    }
    // Copied so that it runs without the link's mutex, which finish() and setWake() also take.
    std::function<void()> wake;
    {
        std::lock_guard lock(link_->mutex);
        wake = link_->wake;
    }
    if (wake) {
        wake();
    }
}

void TqHttpOperation::finish(const TqHttpOutcome& outcome) {
    // The exchange lets only the first call through, so the completion cannot run twice.
    if (finished_.exchange(true)) {
        return;
    }
    Completion completion = std::move(completion_);
    body_ = nullptr;
    headCheck_ = nullptr;
    {
        std::lock_guard lock(link_->mutex);
        link_->wake = nullptr;
    }
    if (completion) {
        completion(outcome);
    }
}

void TqHttpOperation::setWake(std::function<void()> wake) {
    std::lock_guard lock(link_->mutex);
    link_->wake = std::move(wake);
}

// Without '?' or '#' the whole URL is kept; "/a/b?x=1" becomes "/a/b".
std::string TqHttpOperation::urlForLog(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}
