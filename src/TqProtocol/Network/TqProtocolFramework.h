#pragma once

#include <memory>

#include "TqProtocol/Network/SocketMaintainer.h"
#include "TqProtocol/Network/TqOrganizationHub.h"

// The one object that owns the organisation hub and the socket pool: every
// service reaches both through it.
class TqProtocolFramework {
public:
    // The framework of the process's TqCore (a thin accessor).
    static TqProtocolFramework& instance();

    // A framework whose connections share `environment`.
    explicit TqProtocolFramework(SocketConnection::Environment environment = {});
    ~TqProtocolFramework();
    TqProtocolFramework(const TqProtocolFramework&) = delete;
    TqProtocolFramework& operator=(const TqProtocolFramework&) = delete;

    TqOrganizationHub& organizationHub() { return *organizationHub_; }
    const std::shared_ptr<SocketMaintainer>& socketPool() const { return socketPool_; }

private:
    std::unique_ptr<TqOrganizationHub> organizationHub_;
    std::shared_ptr<SocketMaintainer> socketPool_;
};
