#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/TqExport.h"
#include "Platform/TqTask.h"

// A place where tasks run: a serial queue with its own thread, a strand of
// the network loop, a thread pool, or the main thread. Every task that
// throws is caught and logged; the executor keeps running.
class TQ_EXPORT TqExecutor : public std::enable_shared_from_this<TqExecutor> {
public:
    explicit TqExecutor(std::string label);
    virtual ~TqExecutor();
    TqExecutor(const TqExecutor&) = delete;
    TqExecutor& operator=(const TqExecutor&) = delete;

    const std::string& label() const { return label_; }

    // Queues the task. Never runs it inline, even from a task of this executor.
    void post(TqTask task);

    // Runs the task now when the calling thread already runs a task of this
    // executor (so it completes before the rest of the caller), else posts it.
    void dispatch(TqTask task);

    // True on a thread that is running a task of this executor.
    virtual bool isCurrent() const;

    // Waits until every task queued before the call has finished: for an
    // executor that runs its tasks in order, until a marker posted now runs.
    // False when `grace` passed first, or when called from a task of this
    // executor (it would wait for itself).
    virtual bool drain(std::chrono::milliseconds grace);

    // Drains however long it takes (what is torn down next is used by the
    // tasks), logging `what` each time `patience` passes. Returns at once
    // when called from a task of this executor.
    void settle(const char* what, std::chrono::milliseconds patience = std::chrono::seconds(3));

    // Runs one queued task on the calling thread, if this executor is driven
    // by its caller (the test main loop). Others answer false.
    virtual bool runOne() { return false; }

    // The executor whose task the calling thread is running, or null.
    static TqExecutor* current();

    // Waits until no posted task is queued or running anywhere in the
    // process, running main-thread tasks meanwhile when called on the main
    // thread. Only counts while counting is on (the virtual clock turns it
    // on). Answers false when the deadline passed first.
    static bool waitForIdle(std::chrono::milliseconds deadline);
    static void setCountingTasks(bool on);

    // Tasks handed to an executor so far in the process (posted, or
    // dispatched from another executor's thread): the hand-offs between
    // threads that benchmarks count per request.
    static std::uint64_t postedCount();

    // Gathers what the calling thread posts while it lives and hands each
    // executor its share as one task when it ends, in the order posted: a
    // reader that answers many requests from one read wakes each target
    // queue once, not once per answer.
    class TQ_EXPORT PostBatch {
    public:
        PostBatch();
        ~PostBatch();
        PostBatch(const PostBatch&) = delete;
        PostBatch& operator=(const PostBatch&) = delete;

    private:
        friend class TqExecutor;
        bool add(TqExecutor* executor, TqTask& task);

        // One target's share: its first task kept in place, the rest after.
        struct Share {
            std::shared_ptr<TqExecutor> executor;
            TqTask first;
            std::vector<TqTask> more;
        };

        PostBatch* previous_;
        // The few targets of a read in place; more after them.
        std::array<Share, 2> shares_;
        std::size_t shareCount_ = 0;
        std::vector<Share> moreShares_;
    };

    // Marks the calling thread as running this executor for its lifetime:
    // for completion handlers that a backend (an Asio strand) calls directly.
    class TQ_EXPORT CurrentScope {
    public:
        explicit CurrentScope(TqExecutor* executor);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        TqExecutor* previous_;
    };

protected:
    // Hands a task to the backend, which runs it exactly once through
    // runMarked() on its thread (or destroys it unrun when the executor
    // goes away). The task is not wrapped again on its way: one function
    // object per hand-off.
    virtual void enqueue(TqTask task) = 0;

    // Runs a task with this executor marked as current on the thread,
    // catching and logging what it throws.
    void runMarked(const TqTask& task) noexcept;

private:
    std::string label_;
};

// A serial queue with a thread of its own: for work that blocks (files,
// databases, HTTP) and for the service and stage queues. Tasks run one at a
// time in the order they were posted. Destruction runs what is queued, then
// joins the thread.
class TQ_EXPORT TqSerialQueue final : public TqExecutor {
public:
    // Hold it in a std::shared_ptr: timers keep weak references to executors.
    explicit TqSerialQueue(std::string label);
    ~TqSerialQueue() override;

protected:
    void enqueue(TqTask task) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A pool of threads: tasks may run at the same time and in any order.
class TQ_EXPORT TqConcurrentQueue final : public TqExecutor {
public:
    TqConcurrentQueue(std::string label, unsigned threads);
    ~TqConcurrentQueue() override;

    // Tasks run in any order here: one barrier task per thread holds its
    // thread until all of them run, and a thread inside a barrier runs
    // nothing queued before it.
    bool drain(std::chrono::milliseconds grace) override;

protected:
    void enqueue(TqTask task) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's main thread. The application installs an executor that posts
// to its event loop; tests install a loop they drive themselves. Without one,
// a serial queue stands in so that nothing waits for ever.
class TQ_EXPORT TqMainThread {
public:
    static void install(std::shared_ptr<TqExecutor> mainExecutor);
    static std::shared_ptr<TqExecutor> executor();
    static bool isMainThread();
};
