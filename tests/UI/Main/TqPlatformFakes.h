#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Main/TqPlatformOrgServices.h"

// The organisation accounts and an unread counter of a test's own.
class FakePlatformOrgServices final : public TqPlatformOrgServices {
public:
    std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() override { return orgs; }
    std::shared_ptr<LocalOrganization> currentOrganization() override { return current; }
    void registerUnreadTotal(std::weak_ptr<TqUnReadCalculatorDelegate> badge,
                             const std::string& domain) override {
        unread.registerUnReadCalculatorDelegate(std::move(badge), TqUnReadCalculator::kNotifyDomain,
                                                domain, 0);
    }

    // The chats tab's count of the domain (what the chat list pushes).
    void setUnread(std::uint64_t count, const std::string& domain) {
        unread.updateUnReadNum(count, domain, 1);
    }

    std::vector<std::shared_ptr<LocalOrganization>> orgs;
    std::shared_ptr<LocalOrganization> current;
    TqUnReadCalculator unread;
};

// An account of `domain` called `name`; logged in (online) or not; the
// number registered there or not.
inline std::shared_ptr<LocalOrganization> makePlatformOrg(const std::string& domain,
                                                          const std::string& name,
                                                          bool loggedIn = true,
                                                          bool registered = true) {
    auto profile = TqOrganization::organizationWithDomain(domain);
    profile->updateInfo([&](TqOrgServerInfo& info) {
        info.orgName = name;
        info.userRegistered = registered ? 1 : 0;
    });
    auto org = std::make_shared<LocalOrganization>(profile);
    if (loggedIn) {
        org->updateUserStatus(LocalOrganization::kOnline);
    }
    return org;
}
