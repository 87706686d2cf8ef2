#include "Platform/TqIoLoop.h"

#include <boost/asio/post.hpp>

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

void TqStrandQueue::enqueue(TqTask task) { boost::asio::post(strand_, std::move(task)); }
