#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TqProtocol/Resource/TqHttpOperation.h"

// One HTTP operation whose body and end a test waits for.
class TqHttpCapture {
public:
    // An operation that gathers its body here.
    std::shared_ptr<TqHttpOperation> operation(TqHttpRequest request) {
        return std::make_shared<TqHttpOperation>(
            std::move(request),
            [this](const std::uint8_t* data, std::size_t size) {
                std::lock_guard lock(mutex_);
                body_.append(reinterpret_cast<const char*>(data), size);
                return true;
            },
            [this](const TqHttpOutcome& result) {
                std::lock_guard lock(mutex_);
                outcome_ = result;
                done_.notify_all();
            });
    }
    // The outcome, waiting for it in real time; nothing when none came.
    std::optional<TqHttpOutcome> wait(
        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, timeout, [&] { return outcome_.has_value(); });
        return outcome_;
    }
    std::string body() {
        std::lock_guard lock(mutex_);
        return body_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::string body_;
    std::optional<TqHttpOutcome> outcome_;
};
