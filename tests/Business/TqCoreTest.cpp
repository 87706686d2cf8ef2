/*
 * Builds cores inside inner scopes and checks what the process-wide accessors, the transport and
 * the business manager answer while a core lives and once it has gone. A core stands behind those
 * accessors unless its options say otherwise, so the tests compare addresses to tell whose object
 * is reached. Whatever has to outlast a core is declared outside its scope, and the closing brace
 * is often the step under test.
 */
#include "Business/TqCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "Business/TqBuzManager.h"
#include "Platform/TqIoLoop.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Account/TqAccountServiceProtocol.h"
#include "TqProtocol/Base/TqFrameworkTransport.h"
#include "TqProtocol/Base/TqResponseBlock.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/TqDNSCache.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "support/TqFakeServiceManagerDelegate.h"

namespace {

TEST(TqCoreTest, OwnsTheProcesssObjectsAndTheAccessorsAnswerThemWhileItLives) {
    std::atomic<bool> ran{false};
    {
        TqCore core;
        EXPECT_EQ(&TqCore::shared(), &core);
        EXPECT_EQ(&TqServiceManager::instance(), &core.serviceManager());
        EXPECT_EQ(&TqPlatMgr::instance(), &core.platMgr());
        EXPECT_EQ(&TqPtclNotifyDispatch::shared(), &core.dispatch());
        EXPECT_EQ(&TqProtocolFramework::instance(), &core.framework());
        EXPECT_EQ(&TqResponseRegistry::shared(), &core.registry());
        EXPECT_EQ(&TqIoLoop::network(), &core.network());
        EXPECT_EQ(&TqQueue::serviceQueue(), &core.queues().service);
        EXPECT_EQ(TqQueue::ptclRespQueue(), core.queues().ptclResp);
        EXPECT_EQ(TqDNSCache::sharedDNSCache(), core.dnsCache());
        // Every area is registered, the protocol layer's own included.
        EXPECT_NE(core.serviceManager().getAccountServiceProtocol(), nullptr);
        EXPECT_NE(core.serviceManager().createSyncService(), nullptr);
        EXPECT_EQ(core.registry().notifyCodes().size(), 18u);
        // What its queues hold when it ends still runs.
        TqQueue::dispatchOnServiceQueue([&ran] { ran = true; });
    }
    // Read with no wait: the destructor has to run the block before it returns. Were the work
    // dropped or left for later, the flag could still be false here.
    EXPECT_TRUE(ran);
}

TEST(TqCoreTest, ItsTransportOutlivesItWithoutReachingTheFrameworkThatWent) {
    // Services and answers under way hold the transport past the core.
    std::shared_ptr<TqFrameworkTransport> transport;
    {
        TqCore core;
        transport = core.transport();
    }
    EXPECT_EQ(transport->findOrganization("alpha.tuqora.test"), nullptr);
    std::promise<std::int32_t> answered;
    transport->sendPackage(nullptr, nullptr,
                           TqResponseBlock([&](std::shared_ptr<TqResponsePackage> frame) {
                               answered.set_value(frame->stateCode());
                           }));
    // The future may be taken after the send, since the promise holds a value that was set
    // earlier. The wait is bounded so that a missing answer fails the test instead of hanging it.
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), tq::kStateNetworkError);
}

TEST(TqCoreTest, ASecondCoreIsReachedOnlyThroughItselfAndKeepsItsOwnDelegate) {
    auto delegate = std::make_shared<TqFakeServiceManagerDelegate>();
    TqCore first;
    TqCore::Options options;
    options.installShared = false;
    options.delegate = delegate;
    TqCore second(options);
    EXPECT_EQ(&TqServiceManager::instance(), &first.serviceManager());
    EXPECT_EQ(&TqIoLoop::network(), &first.network());
    EXPECT_NE(&second.serviceManager(), &first.serviceManager());
    EXPECT_EQ(second.serviceManager().delegate(), delegate);
    // This core got no delegate in its options and nothing here calls TqBuzManager::share(), so a
    // delegate leaking over from the second core would show.
    EXPECT_EQ(first.serviceManager().delegate(), nullptr);
}

TEST(TqCoreTest, TheSharedBusinessManagerEndsWithItsCoreAndTheNextCoreGetsItsOwn) {
    // Weak, because a shared pointer would keep the manager alive and the expiry check after the
    // scope could not hold.
    std::weak_ptr<TqBuzManager> first;
    {
        TqCore core;
        TqBuzManager& manager = TqBuzManager::share();
        EXPECT_EQ(&TqBuzManager::share(), &manager);
        EXPECT_EQ(core.serviceManager().delegate().get(), &manager);
        first = manager.weak_from_this();
    }
    EXPECT_TRUE(first.expired());

    TqCore core;
    TqBuzManager& manager = TqBuzManager::share();
    EXPECT_EQ(core.serviceManager().delegate().get(), &manager);
}

// A window closing at quit asks the business layer to store what it held;
// that work is queued just before the core ends and must still find it.
TEST(TqCoreTest, WorkQueuedForTheBusinessLayerRunsBeforeItEnds) {
    std::atomic<bool> foundManager{false};
    {
        TqCore core;
        std::weak_ptr<TqBuzManager> manager = TqBuzManager::share().weak_from_this();
        core.queues().service.dispatchOnQueue([manager, &foundManager] {
            // The pause keeps the block running while the scope closes, so the core has to wait
            // for it. Without it the block could finish first, and the test would pass in whatever
            // order the core ends its parts.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            foundManager = !manager.expired();
        });
    }
    EXPECT_TRUE(foundManager);
}

}  // namespace
