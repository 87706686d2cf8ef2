#pragma once

#include <memory>

#include "Platform/TqUseGate.h"
#include "TqProtocol/Base/TqServiceTransport.h"

class SocketMaintainer;
class TqOrganizationHub;
class TqProtocolFramework;

// The services' view of a protocol framework: its organisation hub and its
// socket pool, unchanged until the framework's owner shuts the transport.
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
    std::function<void()> detachSessionSocket(const std::string& domain) override;
    void setSessionSocketUserExitState(bool userExit, const std::string& domain) override;

    // Before the framework goes (services and answers under way may still
    // hold the transport): waits for the calls under way, then a lookup
    // finds nothing, a package is answered at once with a network error
    // and nothing else reaches the framework.
    void shutdown();

private:
    TqUseGate gate_;
    TqOrganizationHub& hub_;
    std::shared_ptr<SocketMaintainer> pool_;
};
