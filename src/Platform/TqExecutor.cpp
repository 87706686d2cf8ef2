#include "Platform/TqExecutor.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/TqPlatformLog.h"
#include "Platform/TqThreadName.h"

namespace {

thread_local TqExecutor* t_current = nullptr;
thread_local TqExecutor::PostBatch* t_batch = nullptr;

// Counting posted tasks lets the virtual clock wait until the work a timer
// started has finished before it moves on to the next due timer.
std::atomic<bool> g_counting{false};
std::atomic<long> g_outstanding{0};
std::atomic<std::uint64_t> g_posted{0};

}  // namespace

TqExecutor::TqExecutor(std::string label) : label_(std::move(label)) {}

TqExecutor::~TqExecutor() = default;

void TqExecutor::post(TqTask task) {
    if (!task) {
        return;
    }
    g_posted.fetch_add(1, std::memory_order_relaxed);
    if (g_counting.load(std::memory_order_relaxed)) {
        g_outstanding.fetch_add(1);
        std::shared_ptr<void> done(nullptr, [](void*) { g_outstanding.fetch_sub(1); });
        // `done` comes first so that it is destroyed last: what the task
        // holds may post more work as it goes, and that must count before
        // this task stops counting.
        task = [done = std::move(done), task = std::move(task)] { task(); };
    }
    if (t_batch && t_batch->add(this, task)) {
        return;
    }
    enqueue(std::move(task));
}

TqExecutor::PostBatch::PostBatch() : previous_(std::exchange(t_batch, this)) {}

TqExecutor::PostBatch::~PostBatch() {
    t_batch = previous_;
    const auto flush = [](Share& share) {
        if (share.more.empty()) {
            share.executor->enqueue(std::move(share.first));
            return;
        }
        // Each task still runs on its own: one that throws does not stop
        // the others.
        share.executor->enqueue([target = share.executor.get(), first = std::move(share.first),
                                 more = std::move(share.more)] {
            target->runMarked(first);
            for (const auto& task : more) {
                target->runMarked(task);
            }
        });
    };
    for (std::size_t i = 0; i < shareCount_; ++i) {
        flush(shares_[i]);
    }
    for (auto& share : moreShares_) {
        flush(share);
    }
}

bool TqExecutor::PostBatch::add(TqExecutor* executor, TqTask& task) {
    const auto join = [&](Share& share) {
        if (share.executor.get() != executor) {
            return false;
        }
        share.more.push_back(std::move(task));
        return true;
    };
    for (std::size_t i = 0; i < shareCount_; ++i) {
        if (join(shares_[i])) {
            return true;
        }
    }
    for (auto& share : moreShares_) {
        if (join(share)) {
            return true;
        }
    }
    // Held until the batch ends; an executor not owned by a shared_ptr is
    // posted to at once instead.
    auto owned = executor->weak_from_this().lock();
    if (!owned) {
        return false;
    }
    Share& share =
        shareCount_ < shares_.size() ? shares_[shareCount_++] : moreShares_.emplace_back();
    share.executor = std::move(owned);
    share.first = std::move(task);
    return true;
}

void TqExecutor::dispatch(TqTask task) {
    if (!task) {
        return;
    }
    if (isCurrent()) {
        task();
    } else {
        post(std::move(task));
    }
}

bool TqExecutor::isCurrent() const { return t_current == this; }

bool TqExecutor::drain(std::chrono::milliseconds grace) {
    if (isCurrent()) {
        return false;
    }
    auto reached = std::make_shared<std::promise<void>>();
    auto future = reached->get_future();
    post([reached] { reached->set_value(); });
    return future.wait_for(grace) == std::future_status::ready;
}

void TqExecutor::settle(const char* what, std::chrono::milliseconds patience) {
    while (!isCurrent() && !drain(patience)) {
        tq::platformLog(tq::kLogWarning, __FILE__, __LINE__, __func__,
                        std::string("still waiting for ") + what);
    }
}

TqExecutor* TqExecutor::current() { return t_current; }

namespace {

// Runs a task as `executor`'s (null: no executor's); a throw is logged with
// `label`, which must outlive the call.
void runAs(TqExecutor* executor, const std::string& label, const TqTask& task) noexcept {
    TqExecutor::CurrentScope scope(executor);
    try {
        task();
    } catch (const std::exception& e) {
        tq::platformLog(tq::kLogError, __FILE__, __LINE__, __func__,
                        "task on " + label + " threw: " + e.what());
    } catch (...) {
        tq::platformLog(tq::kLogError, __FILE__, __LINE__, __func__,
                        "task on " + label + " threw a non-standard exception");
    }
}

}  // namespace

void TqExecutor::runMarked(const TqTask& task) noexcept { runAs(this, label_, task); }

TqExecutor::CurrentScope::CurrentScope(TqExecutor* executor)
    : previous_(std::exchange(t_current, executor)) {}

TqExecutor::CurrentScope::~CurrentScope() { t_current = previous_; }

void TqExecutor::setCountingTasks(bool on) { g_counting.store(on); }

std::uint64_t TqExecutor::postedCount() { return g_posted.load(std::memory_order_relaxed); }

bool TqExecutor::waitForIdle(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    const auto main = TqMainThread::executor();
    while (g_outstanding.load() > 0) {
        if (main->isCurrent() && main->runOne()) {
            continue;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// ---------------------------------------------------------------------------

struct TqSerialQueue::Impl {
    explicit Impl(std::string name) : label(std::move(name)) {}
    boost::asio::io_context context{1};
    // Set, on the queue's own thread, once the queue object is gone while
    // its thread goes on: the tasks queued before then still run, as no
    // executor's, and must not touch the freed object.
    bool orphaned = false;
    std::string label;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
        context.get_executor()};
    std::thread thread;
};

TqSerialQueue::TqSerialQueue(std::string label)
    : TqExecutor(label), impl_(std::make_unique<Impl>(std::move(label))) {
    impl_->thread = std::thread([impl = impl_.get()] {
        tq::setCurrentThreadName(impl->label);
        impl->context.run();
        if (impl->orphaned) {
            // Nothing else owns the state of a queue released from its own
            // thread, and nothing is queued on it any more.
            delete impl;
        }
    });
}

TqSerialQueue::~TqSerialQueue() {
    impl_->work.reset();
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        // The last owner let go from inside one of our own tasks: the thread
        // cannot join itself, so it finishes the queue on its own and then
        // frees its state.
        tq::platformLog(tq::kLogWarning, __FILE__, __LINE__, __func__,
                        "serial queue " + label() + " released from its own thread");
        impl_->orphaned = true;
        impl_->thread.detach();
        (void)impl_.release();
        return;
    }
    impl_->thread.join();
}

void TqSerialQueue::enqueue(TqTask task) {
    boost::asio::post(impl_->context, [this, impl = impl_.get(), task = std::move(task)] {
        if (impl->orphaned) {
            runAs(nullptr, impl->label, task);
        } else {
            runMarked(task);
        }
    });
}

// ---------------------------------------------------------------------------

struct TqConcurrentQueue::Impl {
    explicit Impl(unsigned threads) : context(static_cast<int>(threads)) {}
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
        context.get_executor()};
    std::vector<std::thread> threads;
};

TqConcurrentQueue::TqConcurrentQueue(std::string label, unsigned threads)
    : TqExecutor(std::move(label)), impl_(std::make_unique<Impl>(threads == 0 ? 1 : threads)) {
    for (unsigned i = 0; i < (threads == 0 ? 1 : threads); ++i) {
        impl_->threads.emplace_back([this, impl = impl_.get()] {
            tq::setCurrentThreadName(this->label());
            impl->context.run();
        });
    }
}

TqConcurrentQueue::~TqConcurrentQueue() {
    // Like a pool's join: what is queued still runs, then the threads end.
    impl_->work.reset();
    for (auto& thread : impl_->threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            // Released from one of its own tasks: the threads finish the
            // queue on their own and keep its state for the rest of the
            // process.
            for (auto& other : impl_->threads) {
                other.detach();
            }
            (void)impl_.release();
            return;
        }
    }
    for (auto& thread : impl_->threads) {
        thread.join();
    }
}

bool TqConcurrentQueue::drain(std::chrono::milliseconds grace) {
    if (isCurrent()) {
        return false;
    }
    struct Barrier {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t arrived = 0;
        bool released = false;
    };
    auto barrier = std::make_shared<Barrier>();
    const std::size_t threads = impl_->threads.size();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (std::size_t i = 0; i < threads; ++i) {
        boost::asio::post(impl_->context, [barrier, deadline] {
            std::unique_lock lock(barrier->mutex);
            // Past the deadline a thread no longer waits here and could
            // take every task of this barrier alone: only a thread that
            // waits counts, so that the count is one per thread.
            if (barrier->released || std::chrono::steady_clock::now() >= deadline) {
                return;
            }
            ++barrier->arrived;
            barrier->changed.notify_all();
            barrier->changed.wait_until(lock, deadline, [&] { return barrier->released; });
        });
    }
    std::unique_lock lock(barrier->mutex);
    const bool all =
        barrier->changed.wait_until(lock, deadline, [&] { return barrier->arrived == threads; });
    barrier->released = true;
    barrier->changed.notify_all();
    return all;
}

void TqConcurrentQueue::enqueue(TqTask task) {
    boost::asio::post(impl_->context, [this, task = std::move(task)] { runMarked(task); });
}

// ---------------------------------------------------------------------------

namespace {

std::mutex g_mainMutex;
std::shared_ptr<TqExecutor> g_main;

}  // namespace

void TqMainThread::install(std::shared_ptr<TqExecutor> mainExecutor) {
    std::lock_guard lock(g_mainMutex);
    g_main = std::move(mainExecutor);
}

std::shared_ptr<TqExecutor> TqMainThread::executor() {
    std::lock_guard lock(g_mainMutex);
    if (!g_main) {
        g_main = std::make_shared<TqSerialQueue>("main");
    }
    return g_main;
}

bool TqMainThread::isMainThread() { return executor()->isCurrent(); }
