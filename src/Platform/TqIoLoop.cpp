#include "Platform/TqIoLoop.h"

#include <boost/asio/defer.hpp>

#include "Platform/TqThreadName.h"

TqIoLoop::TqIoLoop(std::string label, unsigned threads) {
    const unsigned count = threads == 0 ? 1 : threads;
    for (unsigned i = 0; i < count; ++i) {
        threads_.push_back(std::make_unique<Thread>());
    }
    for (auto& thread : threads_) {
        thread->thread = std::thread([state = thread.get(), label] {
            tq::setCurrentThreadName(label);
            state->context.run();
            state->finished.store(true, std::memory_order_release);
        });
    }
}

TqIoLoop::~TqIoLoop() {
    for (auto& thread : threads_) {
        {
            std::lock_guard lock(thread->entry->mutex);
            thread->entry->open = false;
        }
        thread->work.reset();
        thread->context.stop();
    }
    for (auto& thread : threads_) {
        if (thread->thread.get_id() == std::this_thread::get_id()) {
            thread->thread.detach();
        } else {
            thread->thread.join();
        }
    }
}

void TqIoLoop::shutdown(std::chrono::milliseconds grace) {
    for (auto& thread : threads_) {
        thread->work.reset();
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (auto& thread : threads_) {
        while (!thread->finished.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread->context.stop();
    }
}

void TqIoLoop::settle(const char* what) {
    for (const auto& thread : threads_) {
        if (thread->thread.get_id() == std::this_thread::get_id()) {
            return;
        }
    }
    // A queue on each thread in turn: its marker runs after all that its
    // thread held when it was posted.
    for (auto& thread : threads_) {
        std::shared_ptr<TqStrandQueue> marker(new TqStrandQueue(what, *thread));
        marker->settle(what);
    }
}

TqIoLoop::Thread& TqIoLoop::nextThread() {
    return *threads_[next_.fetch_add(1, std::memory_order_relaxed) % threads_.size()];
}

boost::asio::io_context& TqIoLoop::nextContext() { return nextThread().context; }

namespace {

std::atomic<TqIoLoop*> g_installedNetwork{nullptr};

}  // namespace

TqIoLoop& TqIoLoop::network() {
    if (auto* installed = g_installedNetwork.load(std::memory_order_acquire)) {
        return *installed;
    }
    // Without an owner, sockets may still complete while the process exits:
    // this loop is never destroyed.
    static auto* loop = new TqIoLoop("TqNetwork", 2);
    return *loop;
}

void TqIoLoop::installNetwork(TqIoLoop* loop) {
    g_installedNetwork.store(loop, std::memory_order_release);
}

TqStrandQueue::TqStrandQueue(std::string label, TqIoLoop& loop)
    : TqStrandQueue(std::move(label), loop.nextThread()) {}

TqStrandQueue::TqStrandQueue(std::string label, TqIoLoop::Thread& thread)
    : TqExecutor(std::move(label)), context_(thread.context), entry_(thread.entry) {}

void TqStrandQueue::enqueue(TqTask task) {
    // The queue has no thread to join: a queued task keeps its queue alive,
    // so that the queue's last owner may let go while work is queued.
    //
    // Deferred, not posted: from the queue's own thread the task waits on
    // that thread's queue instead of waking it (it still never runs
    // inline); from any other thread the two are the same.
    //
    // The task is let go after the lock (a parameter outlives the
    // function's locals): what it holds may post here again.
    std::lock_guard lock(entry_->mutex);
    if (!entry_->open) {
        return;
    }
    boost::asio::defer(context_.get_executor(), [this, self = weak_from_this().lock(),
                                                 task = std::move(task)] { runMarked(task); });
}
