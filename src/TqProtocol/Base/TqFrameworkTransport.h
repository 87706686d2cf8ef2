#pragma once

#include <memory>

#include "TqProtocol/Base/TqServiceTransport.h"

class SocketMaintainer;
class TqOrganizationHub;
class TqProtocolFramework;

// The services' view of a protocol framework: its organisation hub and its
// socket pool, unchanged.
class TqFrameworkTransport final : public TqServiceTransport {
public:
    // A transport over a framework that outlives it.
    explicit TqFrameworkTransport(TqProtocolFramework& framework);

    bool addRoute(std::shared_ptr<TqOrganization> organization) override;
    std::shared_ptr<TqOrganization> findOrganization(const std::string& domain) override;
    void removeOrganization(const std::string& domain) override;
    bool sendPackage(std::shared_ptr<TqRequestPackage> package,
                     const std::shared_ptr<TqOrganization>& organization,
                     TqResponseBlock block) override;
    bool sendShortSessionPackage(std::shared_ptr<TqRequestPackage> package,
                                 const std::shared_ptr<TqOrganization>& organization,
                                 TqResponseBlock block) override;
    void closeSessionSocket(const std::string& domain) override;
    void setSessionSocketUserExitState(bool userExit, const std::string& domain) override;

private:
    TqOrganizationHub& hub_;
    std::shared_ptr<SocketMaintainer> pool_;
};
