#include "TqProtocol/Base/TqFrameworkTransport.h"

#include "TqProtocol/Network/TqProtocolFramework.h"

TqFrameworkTransport::TqFrameworkTransport(TqProtocolFramework& framework)
    : hub_(framework.organizationHub()), pool_(framework.socketPool()) {}

bool TqFrameworkTransport::addRoute(std::shared_ptr<TqOrganization> organization) {
    return hub_.addRoute(std::move(organization));
}

std::shared_ptr<TqOrganization> TqFrameworkTransport::findOrganization(const std::string& domain) {
    return hub_.findOrganization(domain);
}

void TqFrameworkTransport::removeOrganization(const std::string& domain) {
    hub_.removeOrganization(domain);
}

bool TqFrameworkTransport::sendPackage(std::shared_ptr<TqRequestPackage> package,
                                       const std::shared_ptr<TqOrganization>& organization,
                                       TqResponseBlock block) {
    return pool_->sendPackage(std::move(package), organization, std::move(block));
}

bool TqFrameworkTransport::sendShortSessionPackage(
    std::shared_ptr<TqRequestPackage> package, const std::shared_ptr<TqOrganization>& organization,
    TqResponseBlock block) {
    return pool_->sendShortSessionPackage(std::move(package), organization, std::move(block));
}

void TqFrameworkTransport::closeSessionSocket(const std::string& domain) {
    pool_->closeSessionSocket(domain);
}

void TqFrameworkTransport::setSessionSocketUserExitState(bool userExit, const std::string& domain) {
    pool_->setSessionSocketUserExitState(userExit, domain);
}
