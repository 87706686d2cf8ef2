/*
 * Tests typed notifications on top of the shared notification centre. An event struct carries its
 * name in kName; post() sends it with a domain, and observe<T>() returns a subscription that must
 * be kept for as long as calls are wanted. A post on the main thread is delivered before it
 * returns, while one from another thread waits until the main loop runs, so those tests pump the
 * loop. The last test shows that typed events and plain posts by name meet in the same centre.
 */
#include "TqProtocol/Util/TqNotification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/TqClock.h"
#include "Platform/TqNotificationCenter.h"
#include "TqLogger/TqLoggerMgr.h"
#include "TqLogger/TqLoggerReporting.h"
#include "TqProtocol/Util/TqQueue.h"
#include "support/TqTestHome.h"
#include "support/TqTestMainLoop.h"

namespace {

struct StateEvent {
    static constexpr const char* kName = "TqTestState";
    std::int32_t stateCode = 0;
    std::optional<std::string> stateDesc;
};

struct OtherEvent {
    static constexpr const char* kName = "TqTestOther";
    std::string text;
};

// Shares StateEvent's name with values of another type: a poster and an
// observer that disagree.
struct ClashingEvent {
    static constexpr const char* kName = "TqTestState";
    bool stateCode = false;
};

struct BareEvent {
    static constexpr const char* kName = "TqTestBare";
};

// Borrows the name of an existing plain notification, so this typed event and code that observes
// by name can reach each other.
struct TerminateEvent {
    static constexpr const char* kName = kTqApplicationWillTerminateNotification;
};

TEST(TqNotificationTest, PostFromABackgroundQueueArrivesOnTheMainThreadIntact) {
    auto& loop = TqTestMainLoop::shared();
    // Needs no lock although the post comes from another thread: the handler runs on the main
    // thread, as does this test.
    std::vector<std::string> seen;
    auto subscription = TqNotification::observe<StateEvent>(
        [&](const StateEvent& event, const std::string& domain) {
            EXPECT_TRUE(TqMainThread::isMainThread());
            seen.push_back(domain + "/" + std::to_string(event.stateCode) + "/" +
                           event.stateDesc.value_or("-"));
        });
    TqQueue::dispatchOnServiceQueue([] {
        TqNotification::post("TqDomainMobile", StateEvent{3, "refused"});
    });
    EXPECT_TRUE(loop.runUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string>{"TqDomainMobile/3/refused"}));
}

TEST(TqNotificationTest, ObserversFilterByTypeAndDomain) {
    int any = 0, byDomain = 0, other = 0;
    auto a = TqNotification::observe<StateEvent>([&](const StateEvent&) { ++any; });
    // The extra argument limits this observer to one domain, so of the two StateEvent posts it
    // hears only "a.example", while the unfiltered observer hears both.
    auto b = TqNotification::observe<StateEvent>([&](const StateEvent&) { ++byDomain; },
                                                 std::string("a.example"));
    auto c = TqNotification::observe<OtherEvent>([&](const OtherEvent&) { ++other; });
    // Posted on the main thread: delivered before the post returns.
    TqNotification::post("a.example", StateEvent{});
    TqNotification::post("b.example", StateEvent{});
    TqNotification::post("a.example", OtherEvent{});
    EXPECT_EQ(any, 2);
    EXPECT_EQ(byDomain, 1);
    EXPECT_EQ(other, 1);
}

TEST(TqNotificationTest, AnObserverOfAnotherTypeUnderTheSameNameHearsNothing) {
    std::vector<std::int32_t> heard;
    auto subscription = TqNotification::observe<StateEvent>(
        [&](const StateEvent& event) { heard.push_back(event.stateCode); });
    // Same name but a different value type: the event is dropped, and true does not arrive as a
    // stateCode of 1.
    TqNotification::post("", ClashingEvent{true});
    // Nor does a bare post of a name whose event has values.
    TqNotificationCenter::defaultCenter().post(StateEvent::kName);
    // Runs anything still waiting, so a late delivery would show up in heard. The valid event that
    // follows proves the subscription was working all along.
    TqTestMainLoop::shared().drain();
    TqNotification::post("", StateEvent{7, {}});
    EXPECT_EQ(heard, std::vector<std::int32_t>{7});
}

TEST(TqNotificationTest, EndedSubscriptionsAreNotCalledEvenMidDelivery) {
    int calls = 0;
    // Declared before first, whose handler captures it by reference, so it is still there when
    // first is destroyed.
    TqSubscription second;
    auto first = TqNotification::observe<BareEvent>([&](const BareEvent&) { second.reset(); });
    second = TqNotification::observe<BareEvent>([&](const BareEvent&) { ++calls; });
    // The first handler ends the second subscription while this very post is being delivered, and
    // the second must already be skipped.
    TqNotification::post("", BareEvent{});
    EXPECT_EQ(calls, 0);
    first.reset();
    TqNotification::post("", BareEvent{});
    EXPECT_EQ(calls, 0);
}

TEST(TqNotificationTest, PostsFromOneThreadArriveInOrder) {
    auto& loop = TqTestMainLoop::shared();
    std::vector<std::string> order;
    auto subscription = TqNotification::observe<OtherEvent>(
        [&](const OtherEvent& event, const std::string&) { order.push_back(event.text); });
    std::thread poster([] {
        for (int i = 0; i < 50; ++i) {
            TqNotification::post("", OtherEvent{std::to_string(i)});
        }
    });
    // The main thread is blocked here and delivers nothing, so this join returns only because
    // posting from another thread does not wait for delivery. All 50 events are then pending.
    poster.join();
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], std::to_string(i));
    }
}

// What the logging framework's manager asks for.
class TqCountingReporting final : public TqLoggerReporting {
public:
    void saveLastCrash() override {}
    void flushStatistics() override { ++flushes; }
    void uploadCrash() override {}
    void uploadStatAgentEvent() override {}
    void uploadLog() override {}
    void uploadVoipLog() override {}
    // Atomic, so the test can read the count whichever thread the manager flushes on.
    std::atomic<int> flushes{0};
};

using TqOneCentreTest = TqTestHome;

TEST_F(TqOneCentreTest, TheLoggingFrameworkAndTheCoreShareOneCentre) {
    {
        // The inner block destroys the manager before the second half posts the same notification
        // again.
        TqScopedVirtualClock clock;
        auto reporting = std::make_shared<TqCountingReporting>();
        TqLoggerMgr manager(reporting, nullptr);
        // Termination posted as an event reaches the manager, which
        // observes it by name.
        TqNotification::post("", TerminateEvent{});
        // Can be checked straight away, since the post was made on the main thread.
        EXPECT_EQ(reporting->flushes, 1);
    }

    // And a bare post of the layer below reaches the observers of an event
    // without values, on the main thread, even when made elsewhere.
    auto& loop = TqTestMainLoop::shared();
    int seen = 0;
    auto subscription = TqNotification::observe<TerminateEvent>([&](const TerminateEvent&) {
        EXPECT_TRUE(TqMainThread::isMainThread());
        ++seen;
    });
    // Joined at once while the main thread waits, so the observer can only run later, inside
    // runUntil.
    std::thread([] {
        TqNotificationCenter::defaultCenter().post(kTqApplicationWillTerminateNotification);
    }).join();
    EXPECT_TRUE(loop.runUntil([&] { return seen > 0; }));
    EXPECT_EQ(seen, 1);
}

}  // namespace
