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

TEST(TqNotificationTest, PostFromABackgroundQueueArrivesOnTheMainThreadIntact) {
    auto& loop = TqTestMainLoop::shared();
    std::vector<std::string> seen;
    auto subscription = TqNotification::addObserver(
        [&](const TqNotification& n) {
            EXPECT_TRUE(TqMainThread::isMainThread());
            ASSERT_NE(n.info<int>("stateCode"), nullptr);
            seen.push_back(n.name + "/" + n.object + "/" +
                           std::to_string(*n.info<int>("stateCode")) + "/" +
                           *n.info<std::string>("stateDesc"));
        },
        "NFCSocketState");
    TqQueue::dispatchOnServiceQueue([] {
        TqNotification::postOnMainThread("NFCSocketState", "TqDomainMobile",
                                         {{"stateCode", 3}, {"stateDesc", std::string("refused")}});
    });
    EXPECT_TRUE(loop.runUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string>{"NFCSocketState/TqDomainMobile/3/refused"}));
}

TEST(TqNotificationTest, ObserversFilterByNameAndObject) {
    int any = 0, byName = 0, byObject = 0;
    auto a = TqNotification::addObserver([&](const TqNotification&) { ++any; }, "");
    auto b =
        TqNotification::addObserver([&](const TqNotification&) { ++byName; }, "NFCAddMessages");
    auto c = TqNotification::addObserver([&](const TqNotification&) { ++byObject; },
                                         "NFCAddMessages", std::string("a.example"));
    // Posted on the main thread: delivered before the post returns.
    TqNotification::postOnMainThread("NFCAddMessages", "a.example");
    TqNotification::postOnMainThread("NFCAddMessages", "b.example");
    TqNotification::postOnMainThread("NFCUpdateConversation", "a.example");
    EXPECT_EQ(any, 3);
    EXPECT_EQ(byName, 2);
    EXPECT_EQ(byObject, 1);
    EXPECT_EQ(TqNotification{}.info<int>("missing"), nullptr);
}

TEST(TqNotificationTest, EndedSubscriptionsAreNotCalledEvenMidDelivery) {
    int calls = 0;
    TqSubscription second;
    auto first = TqNotification::addObserver([&](const TqNotification&) { second.reset(); }, "N");
    second = TqNotification::addObserver([&](const TqNotification&) { ++calls; }, "N");
    TqNotification::postOnMainThread("N", "");
    EXPECT_EQ(calls, 0);
    first.reset();
    TqNotification::postOnMainThread("N", "");
    EXPECT_EQ(calls, 0);
}

TEST(TqNotificationTest, PostsFromOneThreadArriveInOrder) {
    auto& loop = TqTestMainLoop::shared();
    std::vector<std::string> order;
    auto subscription = TqNotification::addObserver(
        [&](const TqNotification& n) { order.push_back(n.object); }, "Seq");
    std::thread poster([] {
        for (int i = 0; i < 50; ++i) {
            TqNotification::postOnMainThread("Seq", std::to_string(i));
        }
    });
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
    std::atomic<int> flushes{0};
};

using TqOneCentreTest = TqTestHome;

TEST_F(TqOneCentreTest, TheLoggingFrameworkAndTheCoreShareOneCentre) {
    {
        TqScopedVirtualClock clock;
        auto reporting = std::make_shared<TqCountingReporting>();
        TqLoggerMgr manager(reporting, nullptr);
        // Termination posted through TqNotification reaches the manager.
        TqNotification::postOnMainThread(kTqApplicationWillTerminateNotification, "");
        EXPECT_EQ(reporting->flushes, 1);
    }

    // And a post of the layer below reaches the core's observers, on the
    // main thread, even when made elsewhere.
    auto& loop = TqTestMainLoop::shared();
    std::vector<std::string> seen;
    auto subscription = TqNotification::addObserver(
        [&](const TqNotification& n) {
            EXPECT_TRUE(TqMainThread::isMainThread());
            seen.push_back(n.name);
        },
        "");
    std::thread([] { TqNotificationCenter::defaultCenter().post(TqUploadLogNotification); }).join();
    EXPECT_TRUE(loop.runUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{TqUploadLogNotification});
}

}  // namespace
