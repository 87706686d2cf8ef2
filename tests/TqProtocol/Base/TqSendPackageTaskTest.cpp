/*
 * Checks, in virtual time, the life of a request from its registration to its single answer.
 * FakeSocket plays the connection: send posts to the socket's queue, where TqSendTaskTable gives
 * the package a number and a task, and the started task writes through writeData. An answer can
 * come from respond, from the schedule running out, from notifyAllFailure or from the task being
 * dropped, and whichever comes first has to be the only one. The recorder notes the time, code and
 * queue of each answer. The two table tests at the end use no socket and check how numbers are
 * given out, held and released.
 */
#include "TqProtocol/Base/TqSendPackageTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqSendTaskSocket.h"
#include "TqProtocol/Base/TqSendTaskTable.h"

using namespace std::chrono_literals;

namespace {

// A socket that records what it writes, with the table and queue a real
// socket has.
class FakeSocket final : public TqSendTaskSocket, public std::enable_shared_from_this<FakeSocket> {
public:
    struct Write {
        double at;
        std::uint16_t seq;
        tq::Bytes bytes;
    };

    explicit FakeSocket(TqClock::TimePoint start) : start_(start) {}

    void writeData(const std::shared_ptr<TqRequestPackage>& package) override {
        // Writes belong on the socket's own queue; a task that wrote directly from another thread
        // would fail here.
        EXPECT_TRUE(queue_->isCurrent());
        package->pack();
        // The write happens on the queue while the test thread reads the list through writes(), so
        // both sides take the lock.
        std::lock_guard lock(mutex_);
        writes_.push_back({seconds(), package->getHeaderSeq(), package->packageData()});
    }
    std::shared_ptr<TqSendPackageTask> removeMessage(std::uint16_t seq,
                                                     const TqSendPackageTask* expected) override {
        return table.removeMessage(seq, expected);
    }
    // Counts how often a task asks for a check of the connection: the tests expect one call after
    // a time-out and none after an answer.
    void checkSocketBlock() override { ++probes; }
    std::shared_ptr<TqExecutor> maintainerQueue() const override { return queue_; }
    std::string recordDomain() const override { return "example.org"; }

    // What the socket does with a packet handed to it, on its queue.
    void send(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block) {
        // The lambda shares ownership of the socket, which keeps it alive until the posted work
        // has run. Registration comes before the timer because it puts the sequence number into
        // the package, and the first write needs that number.
        queue_->post([self = shared_from_this(), package, block] {
            if (auto task = self->table.registerTask(package, block, self)) {
                task->startSendTimer();
            }
        });
    }

    std::vector<Write> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    double seconds() const {
        return std::chrono::duration<double>(TqClock::shared().now() - start_).count();
    }

    TqSendTaskTable table;
    std::atomic<int> probes{0};

private:
    TqClock::TimePoint start_;
    std::shared_ptr<TqExecutor> queue_ = std::make_shared<TqSerialQueue>("TqQSocketCnnt");
    std::mutex mutex_;
    std::vector<Write> writes_;
};

class TqSendPackageTaskTest : public ::testing::Test {
protected:
    struct Answer {
        double at;
        std::int32_t code;
        std::optional<std::string> desc;
        bool onResponseQueue;
    };

    // A request with the given schedule (none when empty).
    static std::shared_ptr<TqRequestPackage> request(std::vector<double> schedule = {}) {
        auto package = std::make_shared<TqRequestPackage>(9001);
        package->intervals = std::move(schedule);
        return package;
    }

    // The block captures the fixture, so it must not run once the fixture is gone. The executor is
    // compared with null before its label is read, because a block may also be called on a thread
    // that runs no executor.
    TqResponseBlock recorder() {
        return TqResponseBlock([this](std::shared_ptr<TqResponsePackage> frame) {
            const bool onResponseQueue =
                TqExecutor::current() != nullptr && TqExecutor::current()->label() == "TqPtclResp";
            std::lock_guard lock(mutex);
            answers.push_back(
                {socket->seconds(), frame->stateCode(), frame->stateDesc(), onResponseQueue});
        });
    }

    std::vector<Answer> answered() {
        std::lock_guard lock(mutex);
        return answers;
    }

    // The server's answer to a written request, as the reader hands it on.
    void respond(std::uint16_t seq, const std::string& body) {
        auto frame = std::make_shared<TqResponsePackage>();
        frame->setBody(nlohmann::ordered_json::parse(body));
        frame->setHeaderSeq(seq);
        // A null second argument accepts whichever task holds the number, since a reader knows
        // only the number. Taking the task out of the table before answering is what leaves
        // nothing for a second answer to find.
        if (auto task = socket->removeMessage(seq, nullptr)) {
            task->onResponse(frame);
        }
    }

    // The clock has to stay declared before the socket: members are built in this order, and the
    // socket takes its start time from the clock.
    TqScopedVirtualClock clock;
    std::shared_ptr<FakeSocket> socket = std::make_shared<FakeSocket>(clock->now());
    std::mutex mutex;
    std::vector<Answer> answers;
};

TEST_F(TqSendPackageTaskTest, WithoutScheduleWrittenOnceAndTimedOutAfter45Seconds) {
    auto package = request();
    socket->send(package, recorder());
    // Stops one millisecond short of the limit, so that the next step of 1 ms pins the time-out to
    // exactly 45 seconds.
    clock->advance(44999ms);
    ASSERT_EQ(socket->writes().size(), 1u);
    EXPECT_EQ(socket->writes()[0].at, 0);
    EXPECT_TRUE(answered().empty());
    // The default is written back into the package: an empty list has become a single wait of 45
    // seconds.
    EXPECT_EQ(package->intervals, std::vector<double>{45});

    clock->advance(1ms);
    ASSERT_EQ(answered().size(), 1u);
    EXPECT_EQ(answered()[0].at, 45);
    EXPECT_EQ(answered()[0].code, -12);
    EXPECT_EQ(answered()[0].desc, "网络超时");
    EXPECT_TRUE(answered()[0].onResponseQueue);
    EXPECT_EQ(socket->probes, 1);
    EXPECT_EQ(socket->table.size(), 0u);

    clock->advance(10min);
    EXPECT_EQ(answered().size(), 1u);
    EXPECT_EQ(socket->writes().size(), 1u);
}

TEST_F(TqSendPackageTaskTest, ResendReusesBytesAndSequenceNumber) {
    // Each interval is the wait after one write: write at 0, wait 10, write at 10, wait 20, time
    // out at 30. Two intervals therefore give two writes, and the last wait ends in the time-out
    // instead of a third.
    socket->send(request({10, 20}), recorder());
    clock->advance(29s);
    const auto writes = socket->writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].at, 0);
    EXPECT_EQ(writes[1].at, 10);
    EXPECT_EQ(writes[0].seq, writes[1].seq);
    // writeData packs the package again for the second write, so this holds only while packing
    // twice leaves the bytes and the number unchanged.
    EXPECT_EQ(writes[0].bytes, writes[1].bytes);
    EXPECT_TRUE(answered().empty());

    clock->advance(1s);
    ASSERT_EQ(answered().size(), 1u);
    EXPECT_EQ(answered()[0].at, 30);
    EXPECT_EQ(answered()[0].code, -12);
}

TEST_F(TqSendPackageTaskTest, ResponseAnswersOnceAndStopsTheSchedule) {
    auto package = request({10, 20});
    socket->send(package, recorder());
    clock->advance(12s);
    respond(package->getHeaderSeq(), R"({"stateCode":0,"stateDesc":"ok"})");
    // Advancing by zero runs work that is already due, here the answer on its way to the response
    // queue, without letting time pass.
    clock->advance(0s);
    // A second answer for the same number finds no task.
    respond(package->getHeaderSeq(), R"({"stateCode":0})");
    clock->advance(5min);

    ASSERT_EQ(answered().size(), 1u);
    EXPECT_EQ(answered()[0].at, 12);
    EXPECT_EQ(answered()[0].code, 0);
    EXPECT_EQ(answered()[0].desc, "ok");
    // Both writes, at 0 and 10, came before the answer at 12. The time-out due at 30 must then add
    // neither an answer nor a probe.
    EXPECT_EQ(socket->writes().size(), 2u);
    EXPECT_EQ(socket->probes, 0);
}

TEST_F(TqSendPackageTaskTest, AcknowledgementIsWrittenOnceAndNeverAnswered) {
    auto ack = std::make_shared<TqRespNotifyPackage>(5201);
    socket->send(ack, TqResponseBlock());
    // Ten minutes is far beyond the default of 45 seconds, so a resend or a time-out would have
    // shown by then.
    clock->advance(10min);
    EXPECT_EQ(socket->writes().size(), 1u);
    EXPECT_EQ(socket->table.size(), 0u);
    EXPECT_TRUE(answered().empty());
}

TEST_F(TqSendPackageTaskTest, LostConnectionAnswersEveryPendingRequestOnce) {
    std::vector<std::shared_ptr<TqRequestPackage>> packages;
    for (int i = 0; i < 3; ++i) {
        packages.push_back(request({3, 3, 6, 12, 12}));
        socket->send(packages.back(), recorder());
    }
    // With waits of 3, 3, 6, 12 and 12 seconds each request has been written at 0 and 3 by now,
    // and its next write would fall at 6.
    clock->advance(4s);
    EXPECT_EQ(socket->table.size(), 3u);

    // Posted instead of called directly, so that the table is used on the same queue as in send.
    socket->maintainerQueue()->post([this] { socket->table.notifyAllFailure(); });
    clock->advance(0s);
    const std::size_t writesAtFailure = socket->writes().size();
    clock->advance(10min);

    const auto all = answered();
    ASSERT_EQ(all.size(), 3u);
    for (const Answer& answer : all) {
        EXPECT_EQ(answer.at, 4);
        EXPECT_EQ(answer.code, -12);
        EXPECT_EQ(answer.desc, "网络超时");
    }
    // The cancelled schedules write nothing more.
    EXPECT_EQ(socket->writes().size(), writesAtFailure);
}

TEST_F(TqSendPackageTaskTest, ATaskDroppedWithItsSocketStillAnswersOnce) {
    socket->send(request({10}), recorder());
    clock->advance(1s);
    // The socket goes away with its table, as when a closed socket is released.
    auto orphans = socket->table.takeAll();
    ASSERT_EQ(orphans.size(), 1u);
    // Clearing the list gives up the last references, so the task is destroyed here. Its answer
    // has to arrive while the clock stands still; anything that kept the task alive would put the
    // answer off until the time-out at 10 seconds.
    orphans.clear();
    clock->advance(0s);
    ASSERT_EQ(answered().size(), 1u);
    EXPECT_EQ(answered()[0].code, -12);
    clock->advance(1min);
    EXPECT_EQ(answered().size(), 1u);
}

TEST_F(TqSendPackageTaskTest, TaskWithoutSocketAnswersOnTheResponseQueue) {
    auto waiting = TqSendPackageTask::make(request(), recorder());
    waiting->responseWithStateCode(-12, "网络超时");
    // The repeated call must have no effect, because the first one has used up the block.
    waiting->responseWithStateCode(-12, "网络超时");
    clock->advance(0s);
    ASSERT_EQ(answered().size(), 1u);
    EXPECT_EQ(answered()[0].code, -12);
    EXPECT_TRUE(answered()[0].onResponseQueue);
}

TEST_F(TqSendPackageTaskTest, AWaitingTaskHandsItsBlockOnWithoutAnswering) {
    auto waiting = TqSendPackageTask::make(request(), recorder());
    // The connection sends it on: the socket's task takes over the block.
    socket->send(waiting->requset(), waiting->takeResponseBlock());
    // With its block handed on, the waiting task has nothing left to call, so destroying it must
    // not give the -12 of a dropped task.
    waiting.reset();
    clock->advance(1s);
    EXPECT_TRUE(answered().empty());
    clock->advance(44s);
    ASSERT_EQ(answered().size(), 1u);
    EXPECT_EQ(answered()[0].at, 45);
}

TEST(TqSendTaskTableTest, SequenceNumbersWrapAndSkipPendingRequests) {
    TqScopedVirtualClock clock;
    TqSendTaskTable table;
    auto pending = std::make_shared<TqRequestPackage>(1);
    const auto held = table.registerTask(pending, TqResponseBlock(), {});
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(pending->getHeaderSeq(), 1);
    // The loop variable is 32 bits wide because a 16-bit one could never exceed 65535 and the loop
    // would not end. These calls use up the numbers without holding them, which leaves 1 as the
    // only number held.
    for (std::uint32_t expected = 2; expected <= 65535; ++expected) {
        ASSERT_EQ(table.getSeq(), expected);
    }
    // 0 is never given out, and 1 is still held by a pending request.
    auto next = std::make_shared<TqRequestPackage>(2);
    table.registerTask(next, TqResponseBlock(), {});
    EXPECT_EQ(next->getHeaderSeq(), 2);
    // A time-out takes out only its own task, never another under the number.
    EXPECT_EQ(table.removeMessage(2, held.get()), nullptr);
    EXPECT_EQ(table.removeMessage(1, held.get()), held);
    EXPECT_EQ(table.size(), 1u);

    // Acknowledgements take numbers but never hold them.
    auto ack = std::make_shared<TqRespNotifyPackage>(5201);
    table.registerTask(ack, TqResponseBlock(), {});
    EXPECT_EQ(ack->getHeaderSeq(), 3);
    EXPECT_EQ(table.size(), 1u);
}

// The table against a plain map under random registrations and removals,
// across growth, number wrap-around and clusters of neighbouring numbers.
TEST(TqSendTaskTableTest, AgreesWithAPlainMapUnderRandomUse) {
    TqScopedVirtualClock clock;
    TqSendTaskTable table;
    std::map<std::uint16_t, std::shared_ptr<TqSendPackageTask>> model;
    // The seed is fixed and the standard defines what mt19937 yields, so a failing step can be
    // reproduced.
    std::mt19937 random(99);
    std::uint16_t lastSeq = 0;
    // About 45 in 100 steps register a request, which makes some 90,000 numbers and so carries the
    // counter past 65535.
    for (int step = 0; step < 200000; ++step) {
        const unsigned choice = random() % 100;
        if (choice < 45 || model.empty()) {
            auto package = std::make_shared<TqRequestPackage>(1);
            auto task = table.registerTask(package, TqResponseBlock(), {});
            ASSERT_NE(task, nullptr);
            const std::uint16_t seq = package->getHeaderSeq();
            ASSERT_NE(seq, 0);
            ASSERT_EQ(model.count(seq), 0u) << "a pending number given out again";
            // The map shares ownership of the task, so a task taken out of the table is still
            // alive when it is compared with the map's entry.
            model[seq] = task;
            lastSeq = seq;
        } else if (choice < 90) {
            // Mostly the oldest pending requests, as answers come back.
            const auto skip = random() % 4 ? 0 : random() % std::min<std::size_t>(model.size(), 64);
            // Three times in four this is the lowest pending number, otherwise one of the lowest
            // 64, which opens gaps inside a run of neighbouring numbers.
            auto it = std::next(model.begin(), static_cast<std::ptrdiff_t>(skip));
            // Half of the removals name the task they expect and half pass null; both must return
            // the same task.
            const bool byTask = random() % 2;
            EXPECT_EQ(table.removeMessage(it->first, byTask ? it->second.get() : nullptr),
                      it->second);
            model.erase(it);
        } else {
            // Tries a number 1 to 50 past the newest, which may be free or, after a wrap, still
            // pending. The cast folds 65536 to 0, a number that is not given out, so that removal
            // must find nothing.
            const auto seq = static_cast<std::uint16_t>(lastSeq + 1 + random() % 50);
            const auto it = model.find(seq);
            EXPECT_EQ(table.removeMessage(seq, nullptr), it == model.end() ? nullptr : it->second);
            if (it != model.end()) {
                model.erase(it);
            }
        }
        // Comparing sizes after each step reports a lost or doubled entry at the step that caused
        // it, not at the end.
        ASSERT_EQ(table.size(), model.size());
    }
    EXPECT_EQ(table.takeAll().size(), model.size());
    EXPECT_EQ(table.size(), 0u);
}

}  // namespace
