/*
 * Passes organisation and package calls on to the framework's hub and socket pool, each call
 * behind an entry through a shared gate. Once shutdown() has closed the gate, calls no longer
 * reach either of them: lookups answer null, routes false, and socket commands do nothing.
 * Packages are still answered, through their block, so a waiting caller hears of the failure.
 */
#include "TqProtocol/Base/TqFrameworkTransport.h"

#include "TqProtocol/Base/TqResponseBlock.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/TqProtocolFramework.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// A package sent after the shutdown: answered once, as a lost connection is.
bool refuse(TqResponseBlock& block) {
    TQLOG_INFO("package after the transport's shutdown answered with a network error");
    block.answer(TqResponsePackage::makeState(tq::kStateNetworkError, std::nullopt));
    // True although nothing was sent, because the block already has its answer.
    return true;
}

}  // namespace

// The hub and the pool are taken once here; the methods below do not go back to the framework.
TqFrameworkTransport::TqFrameworkTransport(TqProtocolFramework& framework)
    : hub_(framework.organizationHub()), pool_(framework.socketPool()) {}

bool TqFrameworkTransport::addRoute(std::shared_ptr<TqOrganization> organization) {
    // The entry is a named local so that it lives until the method returns; as a temporary it
    // would be gone before the hub is called. The other methods hold theirs in the same way.
    const auto use = gate_.enter();
    return use && hub_.addRoute(std::move(organization));
}

std::shared_ptr<TqOrganization> TqFrameworkTransport::findOrganization(const std::string& domain) {
    const auto use = gate_.enter();
    // After the shutdown the answer looks the same as for an unknown domain.
    return use ? hub_.findOrganization(domain) : nullptr;
}

void TqFrameworkTransport::removeOrganization(const std::string& domain) {
    if (const auto use = gate_.enter()) {
        hub_.removeOrganization(domain);
    }
}

bool TqFrameworkTransport::sendPackage(std::shared_ptr<TqRequestPackage> package,
                                       const std::shared_ptr<TqOrganization>& organization,
                                       TqResponseBlock block) {
    const auto use = gate_.enter();
    // Only the chosen branch is evaluated, so the block is moved from only when the pool takes it,
    // and refuse() gets it intact.
    return use ? pool_->sendPackage(std::move(package), organization, std::move(block))
               : refuse(block);
}

bool TqFrameworkTransport::sendShortSessionPackage(
    std::shared_ptr<TqRequestPackage> package, const std::shared_ptr<TqOrganization>& organization,
    TqResponseBlock block) {
    const auto use = gate_.enter();
    return use ? pool_->sendShortSessionPackage(std::move(package), organization, std::move(block))
               : refuse(block);
}

void TqFrameworkTransport::closeSessionSocket(const std::string& domain) {
    if (const auto use = gate_.enter()) {
        pool_->closeSessionSocket(domain);
    }
}

std::function<void()> TqFrameworkTransport::detachSessionSocket(const std::string& domain) {
    // The entry covers the detaching only. The returned function runs later, when this entry has
    // already been given up.
    if (const auto use = gate_.enter()) {
        return pool_->detachSessionSocket(domain);
    }
    // An empty action rather than an empty std::function, which would throw when called; the
    // caller can run the result without testing it.
    return [] {};
}

void TqFrameworkTransport::setSessionSocketUserExitState(bool userExit, const std::string& domain) {
    if (const auto use = gate_.enter()) {
        pool_->setSessionSocketUserExitState(userExit, domain);
    }
}

// Closes the gate only; the hub and the pool are not stopped from here.
void TqFrameworkTransport::shutdown() { gate_.close(); }
