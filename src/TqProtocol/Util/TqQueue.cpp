/*
 * Routes blocks to the named queues, taking the installed set when there is one and a lazily made
 * process-wide set otherwise. The serial queues share one dispatch path, which picks its executor
 * at each call; the response queue is a bare executor that is posted to directly.
 */
#include "TqProtocol/Util/TqQueue.h"

#include <algorithm>
#include <atomic>
#include <thread>

// Only the pointer to the name is kept, so its text must outlive the queue; a null name stays null
// in name() though the executor gets a label.
TqQueue::TqQueue(const char* name)
    : name_(name), queue_(std::make_shared<TqSerialQueue>(name ? name : "TqQueue")) {}

TqQueue::TqQueue() : isMainQueue_(true) {}

// hardware_concurrency may answer 0 when the count is unknown, hence the floor of 2.
TqQueue::Set::Set()
    : stage("GlobalQueue"),
      service("serviceQueue"),
      ptclResp(std::make_shared<TqConcurrentQueue>(
          "TqPtclResp", std::max(2u, std::thread::hardware_concurrency()))) {}

namespace {

std::atomic<TqQueue::Set*> g_installed{nullptr};

}  // namespace

// Takes no ownership: the set must stay alive while installed. The release store pairs with the
// acquire load below, so a thread that sees the pointer also sees the finished set.
void TqQueue::install(Set* queues) { g_installed.store(queues, std::memory_order_release); }

TqQueue::Set& TqQueue::installedOrProcess() {
    if (auto* installed = g_installed.load(std::memory_order_acquire)) {
        return *installed;
    }
    // Without an owner, blocks may still be queued while the process exits:
    // these queues are never destroyed.
    static auto* queues = new Set();
    return *queues;
}

TqQueue& TqQueue::stageQueue() { return installedOrProcess().stage; }

TqQueue& TqQueue::serviceQueue() { return installedOrProcess().service; }

TqQueue& TqQueue::mainQueue() {
    static auto* queue = new TqQueue();
    return *queue;
}

std::shared_ptr<TqExecutor> TqQueue::ptclRespQueue() { return installedOrProcess().ptclResp; }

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
