/*
 * Carries one packet through its writes, its waits and its answer. startSendTimer enters
 * doSendTimeout, which writes the request and arms a timer that calls it again, until the schedule
 * runs out and the task claims itself from the socket's table to answer with a time-out. An
 * earlier answer comes in through onResponse, which sets answered_, stops the timer and hands the
 * frame to the response block. The socket is held weakly, and once it is gone the timed steps do
 * nothing.
 */
#include "TqProtocol/Base/TqSendPackageTask.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "TqProtocol/Base/TqLogTime.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqSendTaskSocket.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/QrLog.h"

std::shared_ptr<TqSendPackageTask> TqSendPackageTask::initData(
    std::shared_ptr<TqRequestPackage> request, TqResponseBlock block,
    std::weak_ptr<TqSendTaskSocket> socket) {
    auto task = make(std::move(request), std::move(block));
    // A task that comes from make() alone has no socket, so its schedule steps return at once.
    task->socket_ = std::move(socket);
    return task;
}

std::shared_ptr<TqSendPackageTask> TqSendPackageTask::make(
    std::shared_ptr<TqRequestPackage> request, TqResponseBlock block) {
    auto task = std::make_shared<TqSendPackageTask>();
    task->requset_ = std::move(request);
    task->responseBlock_ = std::move(block);
    return task;
}

TqSendPackageTask::TqSendPackageTask() = default;
TqSendPackageTask::~TqSendPackageTask() = default;

void TqSendPackageTask::startSendTimer() {
    // With an empty schedule the first step would go straight to the time-out without writing, so
    // the default is stored in the request itself.
    if (requset_ && requset_->intervals.empty()) {
        requset_->intervals = {kDefaultTimeout};
    }
    doSendTimeout();
}

void TqSendPackageTask::doSendTimeout() {
    endSendTimeout();
    auto socket = socket_.lock();
    if (!socket || !requset_ || answered_.load()) {
        // A step that fires after another path has answered does nothing.
        return;
    }
    const auto& schedule = requset_->intervals;
    // Each interval is the wait after its write: with {10, 20} the request is written at 0 s and
    // 10 s, and the step at 30 s finds index 2 past the end and times out.
    if (static_cast<std::size_t>(curSendIndex_) < schedule.size()) {
        socket->writeData(requset_);
        if (requset_->getHeaderAction() != TqPackageHeader::kActionRequest) {
            // An acknowledgement is written once and never answered.
            return;
        }
        startNextSendTimer(schedule[static_cast<std::size_t>(curSendIndex_)]);
        ++curSendIndex_;
        return;
    }
    // Whoever removes the task from the table answers it. When another path was first, this gives
    // null and no second answer is made.
    if (auto task = socket->removeMessage(requset_->getHeaderSeq(), this)) {
        task->onResponse(TqResponsePackage::makeState(tq::kStateTimeout, tq::kStateTimeoutText));
    }
    // A request left without answer makes the socket test its connection.
    socket->checkSocketBlock();
}

void TqSendPackageTask::startNextSendTimer(double seconds) {
    auto socket = socket_.lock();
    if (!socket) {
        return;
    }
    // A negative, infinite or NaN wait becomes 0, so the next step follows at once. The cap of 1e9
    // seconds keeps the cast in range: even in nanoseconds it is 1e18, which fits a signed 64-bit
    // count.
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    const auto delay = std::chrono::duration_cast<TqClock::Duration>(
        std::chrono::duration<double>(std::min(seconds, 1e9)));
    // The timer refers to the task weakly, so a pending wait does not keep a discarded task alive.
    std::weak_ptr<TqSendPackageTask> weak = weak_from_this();
    sendTimer_ = TqClock::shared().scheduleAfter(delay, socket->maintainerQueue(), [weak] {
        if (auto task = weak.lock()) {
            task->doSendTimeout();
        }
    });
}

void TqSendPackageTask::endSendTimeout() { sendTimer_.cancel(); }

void TqSendPackageTask::onResponse(std::shared_ptr<TqResponsePackage> frame) {
    // A missing frame counts as a time-out, so the block gets a real frame and the calls below
    // have one to read.
    if (!frame) {
        frame = TqResponsePackage::makeState(tq::kStateTimeout, tq::kStateTimeoutText);
    }
    // Set before the timer is cancelled: a step that is already queued then sees the flag and does
    // not write the request again.
    answered_.store(true);
    auto socket = socket_.lock();
    const auto domain = [&] { return socket ? socket->recordDomain() : std::string(); };
    const int type = requset_ ? static_cast<int>(requset_->getPtclModelType()) : 0;
    const int seq = requset_ ? requset_->getHeaderSeq() : 0;
    // Only negative codes, such as -12 or -14, are logged here; a positive code from the server
    // passes on quietly.
    if (frame->stateCode() < 0) {
        const auto now =
            tq::formatLogTime(static_cast<std::uint64_t>(TqClock::shared().wallMillis()));
        TQLOG_ERROR("parse type:%d, seq:%d, orgId:%lld, time:%s, domain:%s, code:%d, desc:%s\n",
                    type, seq, static_cast<long long>(requset_ ? requset_->orgId : 0), now.c_str(),
                    domain().c_str(), frame->stateCode(), frame->stateDesc().value_or("").c_str());
    }
    if (socket) {
        // The reader answers on the maintainer queue itself: the timer is
        // cancelled right here, without a task of its own.
        const auto queue = socket->maintainerQueue();
        if (queue->isCurrent()) {
            endSendTimeout();
        } else {
            // The timer handle is changed on the maintainer queue, so other threads post the
            // cancel there instead of racing with a step that arms the next wait.
            queue->post([weak = weak_from_this()] {
                if (auto task = weak.lock()) {
                    task->endSendTimeout();
                }
            });
        }
    }
    // This is false for a block already answered and also for a request sent without one, so
    // either case ends in the log.
    if (!responseBlock_.answer(std::move(frame))) {
        TQLOG_ERROR("Task block null seq:%d, type:%d, domain:%s", seq, type, domain().c_str());
    }
}

void TqSendPackageTask::responseWithStateCode(std::int32_t code, std::optional<std::string> desc) {
    // Taking the normal answer path means the timer is stopped and a negative code logged here
    // too.
    onResponse(TqResponsePackage::makeState(code, std::move(desc)));
}
