#pragma once

// Brings in Boost.Asio: include only where sockets and TLS streams live.

#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/TqExecutor.h"

// Threads for sockets and timers, each running an io_context of its own.
// The network loop carries every socket of the process; each connection
// works on a strand of one of its threads, and its sockets complete there
// too. One context per thread, not one context shared by all: a context
// run by several threads hands every completion to a second thread it
// wakes for it, a context switch per read and per write.
class TQ_EXPORT TqIoLoop {
public:
    TqIoLoop(std::string label, unsigned threads);
    // Stops at once: what is still queued is dropped.
    ~TqIoLoop();
    TqIoLoop(const TqIoLoop&) = delete;
    TqIoLoop& operator=(const TqIoLoop&) = delete;

    // Lets the threads finish what is queued and in flight (the sockets
    // closed by then complete their operations), waiting up to `grace`;
    // then stops. The owner's last step before destroying the loop.
    void shutdown(std::chrono::milliseconds grace);

    // Waits, however long it takes, until what every thread has queued up
    // to now has run, logging `what` every few seconds. Returns at once on
    // a thread of the loop.
    void settle(const char* what);

    // The first thread's context.
    boost::asio::io_context& context() { return threads_.front()->context; }
    // The threads' contexts in turn: where the next strand goes.
    boost::asio::io_context& nextContext();

    // The network loop of the process's TqCore; in a program that made
    // none (a tool, a test of one layer), a loop of two threads that lives
    // until the process ends.
    static TqIoLoop& network();
    // What network() answers while it is installed (null: none); the
    // process's TqCore installs its own loop and removes it before it ends.
    static void installNetwork(TqIoLoop* loop);

    // Whether a thread's context still takes tasks: a queue on it may be
    // held (by a timer's task, say) after the loop has ended, and what it
    // is handed then is dropped instead of reaching the freed context.
    struct Entry {
        std::mutex mutex;
        bool open = true;
    };

private:
    friend class TqStrandQueue;
    struct Thread {
        std::shared_ptr<Entry> entry = std::make_shared<Entry>();
        boost::asio::io_context context{1};
        boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
            context.get_executor()};
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    Thread& nextThread();

    std::vector<std::unique_ptr<Thread>> threads_;
    std::atomic<unsigned> next_{0};
};

// A serial queue on a thread of an io loop: what a connection's state,
// timers and socket completions share. Its sockets are made on context(),
// and their completions bound with wrap() so that they run as tasks of this
// queue (dispatch() inside them runs inline). The thread's one context
// keeps the queue serial, with no strand in between. Hold it in a
// std::shared_ptr: a queued task keeps the queue alive.
class TQ_EXPORT TqStrandQueue final : public TqExecutor {
public:
    using Executor = boost::asio::io_context::executor_type;

    TqStrandQueue(std::string label, TqIoLoop& loop);

    // The context of the thread the queue runs on.
    boost::asio::io_context& context() const { return context_; }

    template <class Handler>
    auto wrap(Handler handler) {
        return boost::asio::bind_executor(
            context_.get_executor(), [this, handler = std::move(handler)](auto&&... args) mutable {
                CurrentScope scope(this);
                handler(std::forward<decltype(args)>(args)...);
            });
    }

protected:
    void enqueue(TqTask task) override;

private:
    friend class TqIoLoop;
    TqStrandQueue(std::string label, TqIoLoop::Thread& thread);

    boost::asio::io_context& context_;
    std::shared_ptr<TqIoLoop::Entry> entry_;
};
