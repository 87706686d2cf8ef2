/*
 * Checks that posting a name calls that name's observers in the order they were added, and that
 * resetting a subscription ends its calls, even from within one.
 */
#include "Platform/TqNotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TqNotificationCenterTest, ObserversOfTheNameRunInOrderUntilUnsubscribed) {
    TqNotificationCenter center;
    std::vector<std::string> calls;
    // The leading digit tells the observers apart, so "1a" is the first one hearing "a".
    auto first =
        center.addObserver("a", [&](const auto& posted) { calls.push_back("1" + posted.name); });
    auto second =
        center.addObserver("a", [&](const auto& posted) { calls.push_back("2" + posted.name); });
    auto other =
        center.addObserver("b", [&](const auto& posted) { calls.push_back("3" + posted.name); });
    center.post("a");
    EXPECT_EQ(calls, (std::vector<std::string>{"1a", "2a"}));

    first.reset();
    calls.clear();
    center.post("a");
    EXPECT_EQ(calls, (std::vector<std::string>{"2a"}));
}

TEST(TqNotificationCenterTest, AnObserverMayUnsubscribeAndPostFromItsCall) {
    TqNotificationCenter center;
    int inner = 0;
    // Declared before the observer is added, so that the callback can reset its own subscription.
    TqSubscription self;
    auto nested = center.addObserver("inner", [&](const auto&) { ++inner; });
    self = center.addObserver("outer", [&](const auto&) {
        self.reset();
        center.post("inner");
    });
    center.post("outer");
    // No outer observer is left by now; an inner count of 2 would mean the reset had no effect.
    center.post("outer");
    EXPECT_EQ(inner, 1);
}

}  // namespace
