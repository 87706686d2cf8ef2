#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Platform/TqExecutor.h"

// The main thread of a test: the test's own thread, running main-queue tasks
// only when the test drives it.
class TqTestMainLoop final : public TqExecutor {
public:
    TqTestMainLoop();

    bool isCurrent() const override;
    bool runOne() override;

    // Runs main-queue tasks until `done` holds or `timeout` passed; answers `done()`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs every task queued now or queued by those tasks.
    void drain();
    using TqExecutor::drain;

    // The loop installed by the test main.
    static TqTestMainLoop& shared();

protected:
    void enqueue(TqTask task) override;

private:
    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TqTask> tasks_;
};
