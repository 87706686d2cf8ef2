#include "Platform/TqExecutor.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <mutex>
#include <thread>

#include "Platform/TqPlatformLog.h"
#include "Platform/TqThreadName.h"

namespace {

thread_local TqExecutor* t_current = nullptr;
thread_local TqExecutor::PostBatch* t_batch = nullptr;

// Counting posted tasks lets the virtual clock wait until the work a timer
// started has finished before it moves on to the next due timer.
std::atomic<bool> g_counting{false};
std::atomic<long> g_outstanding{0};

}  // namespace

TqExecutor::TqExecutor(std::string label) : label_(std::move(label)) {}

TqExecutor::~TqExecutor() = default;

void TqExecutor::post(TqTask task) {
    if (!task) {
        return;
    }
    TqTask wrapped;
    if (g_counting.load(std::memory_order_relaxed)) {
        g_outstanding.fetch_add(1);
        std::shared_ptr<void> done(nullptr, [](void*) { g_outstanding.fetch_sub(1); });
        // `done` comes first so that it is destroyed last: what the task
        // holds may post more work as it goes, and that must count before
        // this task stops counting.
        wrapped = [this, done = std::move(done), task = std::move(task)] { runMarked(task); };
    } else {
        wrapped = [this, task = std::move(task)] { runMarked(task); };
    }
    if (t_batch && t_batch->add(this, wrapped)) {
        return;
    }
    enqueue(std::move(wrapped));
}

TqExecutor::PostBatch::PostBatch() : previous_(std::exchange(t_batch, this)) {}

TqExecutor::PostBatch::~PostBatch() {
    t_batch = previous_;
    for (auto& [executor, tasks] : pending_) {
        if (tasks.size() == 1) {
            executor->enqueue(std::move(tasks.front()));
        } else {
            executor->enqueue([tasks = std::move(tasks)] {
                for (const auto& task : tasks) {
                    task();
                }
            });
        }
    }
}

bool TqExecutor::PostBatch::add(TqExecutor* executor, TqTask& task) {
    for (auto& [target, tasks] : pending_) {
        if (target.get() == executor) {
            tasks.push_back(std::move(task));
            return true;
        }
    }
    // Held until the batch ends; an executor not owned by a shared_ptr is
    // posted to at once instead.
    auto owned = executor->weak_from_this().lock();
    if (!owned) {
        return false;
    }
    pending_.emplace_back(std::move(owned), std::vector<TqTask>{});
    pending_.back().second.push_back(std::move(task));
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

TqExecutor* TqExecutor::current() { return t_current; }

void TqExecutor::runMarked(const TqTask& task) noexcept {
    CurrentScope scope(this);
    try {
        task();
    } catch (const std::exception& e) {
        tq::platformLog(tq::kLogError, __FILE__, __LINE__, __func__,
                        "task on " + label_ + " threw: " + e.what());
    } catch (...) {
        tq::platformLog(tq::kLogError, __FILE__, __LINE__, __func__,
                        "task on " + label_ + " threw a non-standard exception");
    }
}

TqExecutor::CurrentScope::CurrentScope(TqExecutor* executor)
    : previous_(std::exchange(t_current, executor)) {}

TqExecutor::CurrentScope::~CurrentScope() { t_current = previous_; }

void TqExecutor::setCountingTasks(bool on) { g_counting.store(on); }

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
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
        context.get_executor()};
    std::thread thread;
};

TqSerialQueue::TqSerialQueue(std::string label)
    : TqExecutor(std::move(label)), impl_(std::make_unique<Impl>()) {
    impl_->thread = std::thread([this, impl = impl_.get()] {
        tq::setCurrentThreadName(this->label());
        impl->context.run();
    });
}

TqSerialQueue::~TqSerialQueue() {
    impl_->work.reset();
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        // The last owner let go from inside one of our own tasks: the thread
        // cannot join itself, so it finishes the queue on its own and keeps
        // its state for the rest of the process.
        tq::platformLog(tq::kLogWarning, __FILE__, __LINE__, __func__,
                        "serial queue " + label() + " released from its own thread");
        impl_->thread.detach();
        (void)impl_.release();
        return;
    }
    impl_->thread.join();
}

void TqSerialQueue::enqueue(TqTask task) { boost::asio::post(impl_->context, std::move(task)); }

// ---------------------------------------------------------------------------

struct TqConcurrentQueue::Impl {
    explicit Impl(unsigned threads) : pool(threads) {}
    boost::asio::thread_pool pool;
};

TqConcurrentQueue::TqConcurrentQueue(std::string label, unsigned threads)
    : TqExecutor(std::move(label)), impl_(std::make_unique<Impl>(threads == 0 ? 1 : threads)) {}

TqConcurrentQueue::~TqConcurrentQueue() { impl_->pool.join(); }

void TqConcurrentQueue::enqueue(TqTask task) { boost::asio::post(impl_->pool, std::move(task)); }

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
