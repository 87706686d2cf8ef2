#pragma once

#include <memory>
#include <string>

#include "Business/TqBaseBus.h"
#include "TqProtocol/Account/TqAccountResponses.h"

class LocalOrganization;
class TqAccountServiceProtocol;
class TqGlobalSettingsBus;
class TqOrganization;
class TqPlatMgr;
class TqServiceManager;

// The business object of the account service: the directory-server
// queries, logins, re-login, logout, connection closing and the push token.
// Created second by the business manager. For now it holds the operations
// the business manager runs an organisation's life with; the logins and the
// account pushes come with the account area.
class TqAccountBus final : public TqBaseBus {
public:
    // The pseudo-domain of the server-list query (it has no account).
    static constexpr const char* kDomainMobile = "TqDomainMobile";

    TqAccountBus(TqServiceManager& serviceManager, TqGlobalSettingsBus& settings,
                 TqPlatMgr& platMgr);
    ~TqAccountBus() override;

    // The organisations of a mobile number, from the directory server.
    void queryRealServerList(const std::string& mobile,
                             TqRespCallback<TqRespQueryRealServerList> cb);
    // Presents the session again over a connection that came back; on
    // success the organisation's store is opened before the answer is
    // handed on.
    void reconnectWithOrg(const std::shared_ptr<LocalOrganization>& org,
                          TqRespCallback<TqRespDataBase> cb);
    void logoutWithOrg(const std::shared_ptr<LocalOrganization>& org,
                       TqRespCallback<TqRespDataBase> cb);
    // Closes the organisation's connections and stops its transfers; no
    // answer.
    void closeConnectSocketWithOrg(const std::shared_ptr<LocalOrganization>& org);
    // Sends the push token when the settings hold one (the account is
    // marked as having it at once); without one the account is marked as
    // lacking it and nothing is sent.
    void modifyDeviceTokenStatusWithOrg(const std::shared_ptr<LocalOrganization>& org);

    // A profile of the directory server under a pseudo-domain.
    std::shared_ptr<TqOrganization> createOrg(const std::string& pseudoDomain) const;

private:
    std::shared_ptr<TqAccountServiceProtocol> service() const;

    TqServiceManager& serviceManager_;
    TqGlobalSettingsBus& settings_;
    TqPlatMgr& platMgr_;
};
