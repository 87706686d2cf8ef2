#include "TqProtocol/Network/TqProtocolFramework.h"

TqProtocolFramework& TqProtocolFramework::instance() {
    // Never destroyed: connections may still be at work while the process ends.
    static auto* framework = new TqProtocolFramework();
    return *framework;
}

TqProtocolFramework::TqProtocolFramework(SocketConnection::Environment environment)
    : organizationHub_(std::make_unique<TqOrganizationHub>()),
      socketPool_(SocketMaintainer::make(std::move(environment))) {}

TqProtocolFramework::~TqProtocolFramework() = default;
