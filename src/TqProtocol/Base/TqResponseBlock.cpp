/*
 * Lets several copies of a caller's block compete to answer it, with one winner. The copies share
 * a State whose function is swapped out under a mutex, and whoever gets it non-empty posts it to
 * the protocol-response queue.
 */
#include "TqProtocol/Base/TqResponseBlock.h"

#include <mutex>

#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

void post(TqResponseBlock::Function function, std::shared_ptr<TqResponsePackage> frame) {
    TqQueue::dispatchOnPtclRespQueue(
        [function = std::move(function), frame = std::move(frame)] { function(frame); });
}

}  // namespace

struct TqResponseBlock::State {
    std::mutex mutex;
    Function function;  // empty once answered or released

    Function take() {
        std::lock_guard lock(mutex);
        // Reading and emptying are one locked step, so of two threads answering together the
        // second gets an empty function.
        return std::exchange(function, nullptr);
    }

    ~State() {
        // No lock is needed, since no copy is left that could touch the function.
        if (function) {
            post(std::move(function),
                 TqResponsePackage::makeState(tq::kStateTimeout, tq::kStateTimeoutText));
        }
    }
};

TqResponseBlock::TqResponseBlock(Function function) {
    if (function) {
        state_ = std::make_shared<State>();
        state_->function = std::move(function);
    }
}

TqResponseBlock::operator bool() const {
    if (!state_) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    return static_cast<bool>(state_->function);
}

bool TqResponseBlock::answer(std::shared_ptr<TqResponsePackage> frame) const {
    Function function = state_ ? state_->take() : nullptr;
    if (!function) {
        return false;
    }
    post(std::move(function), std::move(frame));
    return true;
}

void TqResponseBlock::release() const {
    if (state_) {
        // The function is dropped without running, so the destructor finds nothing to answer.
        state_->take();
    }
}
