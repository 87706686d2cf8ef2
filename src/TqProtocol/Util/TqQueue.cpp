#include "TqProtocol/Util/TqQueue.h"

#include <algorithm>
#include <thread>

TqQueue::TqQueue(const char* name)
    : name_(name), queue_(std::make_shared<TqSerialQueue>(name ? name : "TqQueue")) {}

TqQueue::TqQueue() : isMainQueue_(true) {}

TqQueue& TqQueue::stageQueue() {
    // Never destroyed: blocks may still be queued while the process exits.
    static auto* queue = new TqQueue("GlobalQueue");
    return *queue;
}

TqQueue& TqQueue::serviceQueue() {
    static auto* queue = new TqQueue("serviceQueue");
    return *queue;
}

TqQueue& TqQueue::mainQueue() {
    static auto* queue = new TqQueue();
    return *queue;
}

std::shared_ptr<TqExecutor> TqQueue::ptclRespQueue() {
    static auto* queue = new std::shared_ptr<TqExecutor>(std::make_shared<TqConcurrentQueue>(
        "TqPtclResp", std::max(2u, std::thread::hardware_concurrency())));
    return *queue;
}

std::shared_ptr<TqExecutor> TqQueue::nativeQueue() const {
    // The application installs the main-thread executor after start-up, so
    // the main queue object looks it up at each use.
    return isMainQueue_ ? TqMainThread::executor() : queue_;
}

void TqQueue::dispatchOnQueue(TqTask block) const {
    if (!block) {
        return;
    }
    nativeQueue()->dispatch(std::move(block));
}

void TqQueue::dispatchOnMainQueue(TqTask block) { mainQueue().dispatchOnQueue(std::move(block)); }

void TqQueue::dispatchOnServiceQueue(TqTask block) {
    serviceQueue().dispatchOnQueue(std::move(block));
}

void TqQueue::dispatchOnStageQueue(TqTask block) { stageQueue().dispatchOnQueue(std::move(block)); }

void TqQueue::dispatchOnPtclRespQueue(TqTask block) { ptclRespQueue()->post(std::move(block)); }
