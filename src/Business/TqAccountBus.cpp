#include "Business/TqAccountBus.h"

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqGlobalSettingsBus.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Account/TqAccountServiceProtocol.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// The encryption of the directory server's connections.
constexpr std::int32_t kDirectoryEncryptType = 3;

// The check for a call whose organisation is gone: logged, and a completion
// is answered -13 so that its caller still hears once.
template <class Response>
bool missingOrganization(const std::shared_ptr<LocalOrganization>& org, const char* operation,
                         const TqRespCallback<Response>& cb) {
    if (org && !org->domain().empty()) {
        return false;
    }
    TQLOG_ERROR("%s without organisation skipped", operation);
    if (cb) {
        cb(TqRespDataBase::createResp<Response>(tq::kStateNetworkError, std::nullopt));
    }
    return true;
}

}  // namespace

TqAccountBus::TqAccountBus(TqServiceManager& serviceManager, TqGlobalSettingsBus& settings,
                           TqPlatMgr& platMgr)
    : serviceManager_(serviceManager), settings_(settings), platMgr_(platMgr) {}

TqAccountBus::~TqAccountBus() = default;

std::shared_ptr<TqAccountServiceProtocol> TqAccountBus::service() const {
    // Made with the service manager, so always there.
    return serviceManager_.getAccountServiceProtocol();
}

std::shared_ptr<TqOrganization> TqAccountBus::createOrg(const std::string& pseudoDomain) const {
    auto org = TqOrganization::organizationWithDomain(pseudoDomain);
    const std::string ip = settings_.getDirectoryServerIp();
    const std::int32_t port = settings_.getDirectoryServerPort();
    org->updateInfo([&](TqOrgServerInfo& info) {
        info.serverIp = ip;
        info.serverPort = port;
        info.serverAttr.encryptType = kDirectoryEncryptType;
    });
    org->parseBackupIpsString(settings_.getDirectoryBackupIpPorts());
    return org;
}

void TqAccountBus::queryRealServerList(const std::string& mobile,
                                       TqRespCallback<TqRespQueryRealServerList> cb) {
    dispatchService(
        [service = service(), mobile, org = createOrg(kDomainMobile),
         cb = answerOnMainQueue(std::move(cb))] { service->queryRealServerList(mobile, org, cb); });
}

void TqAccountBus::reconnectWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                    TqRespCallback<TqRespDataBase> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    if (missingOrganization(org, "reconnect", answer)) {
        return;
    }
    // The registry lives as long as the process.
    dispatchService([service = service(), platMgr = &platMgr_, org, answer = std::move(answer)] {
        service->reconnectWithOrg(
            org->domain(), [platMgr, org, answer](std::shared_ptr<TqRespDataBase> response) {
                if (response->stateCode == tq::kStateSuccess) {
                    if (auto platform = platMgr->createPlatformWithOrg(org->organization())) {
                        platform->afterPlatformLogin();
                    }
                }
                if (answer) {
                    answer(std::move(response));
                }
            });
    });
}

void TqAccountBus::logoutWithOrg(const std::shared_ptr<LocalOrganization>& org,
                                 TqRespCallback<TqRespDataBase> cb) {
    auto answer = answerOnMainQueue(std::move(cb));
    if (missingOrganization(org, "logout", answer)) {
        return;
    }
    dispatchService([service = service(), domain = org->domain(), answer = std::move(answer)] {
        service->logoutWithOrg(domain, answer);
    });
}

void TqAccountBus::closeConnectSocketWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    if (missingOrganization<TqRespDataBase>(org, "closeConnectSocket", {})) {
        return;
    }
    dispatchService(
        [service = service(), domain = org->domain()] { service->closeConnectSocket(domain); });
}

void TqAccountBus::modifyDeviceTokenStatusWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    if (missingOrganization<TqRespDataBase>(org, "modifyDeviceTokenStatus", {})) {
        return;
    }
    const std::string token = settings_.deviceToken();
    if (token.empty()) {
        org->setDeviceTokenUploaded(false);
        return;
    }
    org->setDeviceTokenUploaded(true);
    dispatchService(
        [service = service(), token, cert = settings_.deviceTokenCert(), domain = org->domain()] {
            service->modifyDeviceTokenStatus(1, cert, token, domain, {});
        });
}
