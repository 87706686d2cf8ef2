/*
 * Checks how close() on a gate treats uses that are still held, where a use lasts as long as the
 * object returned by enter(). Helper threads hold the uses, and a timed wait on a future shows
 * whether close() has returned.
 */
#include "Platform/TqUseGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

TEST(TqUseGateTest, CloseWaitsForOtherThreadsUsesThenRefusesEveryUse) {
    TqUseGate gate;
    std::promise<void> entered;
    std::promise<void> release;
    auto user = std::async(std::launch::async, [&] {
        const auto use = gate.enter();
        EXPECT_TRUE(use);
        // Signalled once the use is held, so close() cannot get in before it.
        entered.set_value();
        release.get_future().wait();
    });
    entered.get_future().wait();

    std::atomic<bool> closed{false};
    auto closing = std::async(std::launch::async, [&] {
        gate.close();
        closed = true;
    });
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "closed while another thread used the gate";
    release.set_value();
    closing.wait();
    user.wait();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(gate.enter());
    gate.close();  // again: nothing to wait for
}

TEST(TqUseGateTest, AUseThatClosesItsOwnGateDoesNotWaitForItself) {
    TqUseGate gate;
    auto closing = std::async(std::launch::async, [&] {
        const auto outer = gate.enter();
        const auto inner = gate.enter();
        gate.close();
        // Refused even though outer and inner are still held by this thread.
        EXPECT_FALSE(gate.enter());
    });
    EXPECT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
