#pragma once

// Brings in Boost.Asio: include only where sockets and TLS streams live.

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/TqExecutor.h"

// An io_context with threads of its own. The network loop carries every
// socket of the process; each connection works on a strand of it.
class TQ_EXPORT TqIoLoop {
public:
    TqIoLoop(std::string label, unsigned threads);
    ~TqIoLoop();
    TqIoLoop(const TqIoLoop&) = delete;
    TqIoLoop& operator=(const TqIoLoop&) = delete;

    boost::asio::io_context& context() { return context_; }

    static TqIoLoop& network();

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

// A serial queue on an io loop: what a connection's state, timers and socket
// completions share. Bind socket completions with wrap() so that they run
// as tasks of this queue (dispatch() inside them runs inline). Hold it in a
// std::shared_ptr: a queued task keeps the queue alive.
class TQ_EXPORT TqStrandQueue final : public TqExecutor {
public:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    TqStrandQueue(std::string label, TqIoLoop& loop);

    const Strand& strand() const { return strand_; }

    template <class Handler>
    auto wrap(Handler handler) {
        return boost::asio::bind_executor(
            strand_, [this, handler = std::move(handler)](auto&&... args) mutable {
                CurrentScope scope(this);
                handler(std::forward<decltype(args)>(args)...);
            });
    }

protected:
    void enqueue(TqTask task) override;

private:
    Strand strand_;
};
