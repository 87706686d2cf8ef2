/*
 * Creates the hub and then the socket pool from the given environment, and reaches the
 * process-wide instance through a shared slot.
 */
#include "TqProtocol/Network/TqProtocolFramework.h"

#include "Platform/TqSharedSlot.h"

TqProtocolFramework& TqProtocolFramework::instance() {
    return TqSharedSlot<TqProtocolFramework>::get("protocol framework");
}

TqProtocolFramework::TqProtocolFramework(SocketConnection::Environment environment)
    : organizationHub_(std::make_unique<TqOrganizationHub>()),
      socketPool_(SocketMaintainer::make(std::move(environment))) {}

TqProtocolFramework::~TqProtocolFramework() = default;
