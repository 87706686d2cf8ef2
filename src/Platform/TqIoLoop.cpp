#include "Platform/TqIoLoop.h"

#include <boost/asio/defer.hpp>

#include "Platform/TqThreadName.h"

TqIoLoop::TqIoLoop(std::string label, unsigned threads)
    : context_(static_cast<int>(threads == 0 ? 1 : threads)), work_(context_.get_executor()) {
    for (unsigned i = 0; i < (threads == 0 ? 1 : threads); ++i) {
        threads_.emplace_back([this, label] {
            tq::setCurrentThreadName(label);
            context_.run();
        });
    }
}

TqIoLoop::~TqIoLoop() {
    work_.reset();
    context_.stop();
    for (auto& thread : threads_) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

TqIoLoop& TqIoLoop::network() {
    // Lives for the whole process: sockets may still complete during exit.
    static auto* loop = new TqIoLoop("TqNetwork", 2);
    return *loop;
}

TqStrandQueue::TqStrandQueue(std::string label, TqIoLoop& loop)
    : TqExecutor(std::move(label)), strand_(boost::asio::make_strand(loop.context())) {}

void TqStrandQueue::enqueue(TqTask task) {
    // A strand has no thread to join: a queued task keeps its queue alive,
    // so that the queue's last owner may let go while work is queued.
    //
    // Deferred, not posted: from a thread of the loop the task waits on that
    // thread's own queue instead of waking another thread for it (it still
    // never runs inline); from any other thread the two are the same.
    boost::asio::defer(strand_,
                       [self = weak_from_this().lock(), task = std::move(task)] { task(); });
}
