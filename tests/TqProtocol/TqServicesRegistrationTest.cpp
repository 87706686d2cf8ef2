/*
 * Checks that a service manager offers nothing until the registration function has run on it. A
 * fake transport and a response registry sit under the dispatcher, whose own notify registration
 * runs before the manager is built over it. The registry is read at the end, so it shows what
 * reached it through both the dispatcher and the manager.
 */
#include "TqProtocol/TqServicesRegistration.h"

#include <gtest/gtest.h>

#include <vector>

#include "TqProtocol/Account/TqAccountServiceProtocol.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/SyncService/SyncServiceProtocol.h"
#include "support/TqFakeServiceTransport.h"

namespace {

// The registration function is where every area, the protocol layer's own
// included, joins the manager: its services and the push codes the
// dispatcher converts.
TEST(TqServicesRegistrationTest, EveryAreaBringsItsServiceAndItsPushCodes) {
    auto transport = std::make_shared<TqFakeServiceTransport>();
    TqResponseRegistry registry;
    TqPtclNotifyDispatch dispatch(transport, registry);
    dispatch.registeNotifyProtocol();
    TqServiceManager manager(transport, dispatch);
    EXPECT_EQ(manager.getAccountServiceProtocol(), nullptr);
    EXPECT_EQ(manager.createSyncService(), nullptr);

    tqRegisterServices(manager);
    EXPECT_NE(manager.getAccountServiceProtocol(), nullptr);
    EXPECT_NE(manager.getUserMsgServiceProtocol(), nullptr);
    EXPECT_NE(manager.getGroupServiceProtocol(), nullptr);
    EXPECT_NE(manager.createSyncService(), nullptr);
    EXPECT_NE(manager.createSyncService(), manager.createSyncService()) << "one per run";
    // The whole list is compared in ascending order, so an area that gains or loses a push code
    // must change it here at its sorted place.
    const std::vector<std::uint32_t> codes = {3203, 4201, 5201, 5202,  5206,    5207,
                                              5208, 9201, 9202, 9203,  9204,    9205,
                                              9206, 9207, 9208, 14203, 1002201, 1002202};
    EXPECT_EQ(registry.notifyCodes(), codes);
}

}  // namespace
