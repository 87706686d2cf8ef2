#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqService.h"
#include "support/TqTestMainLoop.h"

// What a service operation's completion got, and when on the (virtual)
// clock; get() waits for it while running the test's main loop.
template <class Response>
class TqE2eCompletion {
public:
    TqRespCallback<Response> callback() {
        return [state = state_](std::shared_ptr<Response> response) {
            state->at = TqClock::shared().now();
            if (state->calls.fetch_add(1) == 0) {
                state->promise.set_value(std::move(response));
            }
        };
    }
    bool ready() const {
        return state_->future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::shared_ptr<Response> get() {
        // Generous: a login through TLS, the key handshake and the store's
        // opening took over 20 s beside a dozen busy processes.
        if (!TqTestMainLoop::shared().runUntil([this] { return ready(); },
                                               std::chrono::seconds(60))) {
            ADD_FAILURE() << "no answer";
            return std::make_shared<Response>();
        }
        return state_->future.get();
    }
    TqClock::TimePoint at() const { return state_->at; }
    int calls() const { return state_->calls; }

private:
    struct State {
        std::atomic<int> calls{0};
        TqClock::TimePoint at;
        std::promise<std::shared_ptr<Response>> promise;
        std::shared_future<std::shared_ptr<Response>> future = promise.get_future().share();
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
