/*
 * A task queue that other threads may fill and that the test's thread empties by hand. Queued
 * tasks wait in a mutex-guarded deque and run in the order they came, one for each call of
 * runOne(), on which both waiting and draining are built.
 */
#include "support/TqTestMainLoop.h"

TqTestMainLoop::TqTestMainLoop() : TqExecutor("main"), owner_(std::this_thread::get_id()) {}

bool TqTestMainLoop::isCurrent() const { return std::this_thread::get_id() == owner_; }

void TqTestMainLoop::enqueue(TqTask task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool TqTestMainLoop::runOne() {
    TqTask task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // The lock is released by now, so a task may queue further tasks without deadlocking on the
    // mutex.
    runMarked(task);
    return true;
}

bool TqTestMainLoop::runUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (runOne()) {
            continue;
        }
        std::unique_lock lock(mutex_);
        // Sleeps 5 ms at most, because `done` may turn true through another thread that queues no
        // task and so wakes nobody.
        if (!wake_.wait_until(
                lock,
                std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
                [this] { return !tasks_.empty(); }) &&
            std::chrono::steady_clock::now() >= end) {
            lock.unlock();
            return done();
        }
    }
    return true;
}

void TqTestMainLoop::drain() {
    while (runOne()) {
    }
}

TqTestMainLoop& TqTestMainLoop::shared() {
    static auto loop = [] {
        auto created = std::make_shared<TqTestMainLoop>();
        TqMainThread::install(created);
        return created;
    }();
    return *loop;
}
