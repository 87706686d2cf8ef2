#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/Util/TqQueue.h"

// An answer of class Response with a state code (and its description), as
// a service hands it to its caller.
template <class Response>
std::shared_ptr<Response> tqAnswerOf(std::int32_t code, std::string desc = {}) {
    return TqRespDataBase::createResp<Response>(code, std::move(desc));
}

// One completion of a service operation: what it got, how often, and
// whether it ran on the protocol-response queue. The callback shares its
// state, so an answer that comes after the test (-12 for a request still
// pending when its transport goes) finds it alive.
template <class Response>
class TqAnswer {
public:
    TqRespCallback<Response> callback() {
        return [state = state_](std::shared_ptr<Response> response) {
            state->onResponseQueue = TqQueue::ptclRespQueue()->isCurrent();
            state->onCallerThread = std::this_thread::get_id() == state->caller;
            if (state->calls.fetch_add(1) == 0) {
                state->promise.set_value(std::move(response));
            }
        };
    }
    // The response, waiting for it a little in real time.
    std::shared_ptr<Response> get() {
        if (state_->future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return std::make_shared<Response>();
        }
        return state_->future.get();
    }
    bool answered() const { return state_->calls > 0; }
    int calls() const { return state_->calls; }
    bool onResponseQueue() const { return state_->onResponseQueue; }
    bool onCallerThread() const { return state_->onCallerThread; }

private:
    struct State {
        std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> calls{0};
        std::atomic<bool> onResponseQueue{false};
        std::atomic<bool> onCallerThread{false};
        std::promise<std::shared_ptr<Response>> promise;
        std::shared_future<std::shared_ptr<Response>> future = promise.get_future().share();
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
