#include "UI/Main/TqPlatformOrgServices.h"

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Base/TqOrganization.h"

namespace {

// The process's business manager, reached at each call: the strip may be
// made before the manager has anything to list.
class StandardPlatformOrgServices final : public TqPlatformOrgServices {
public:
    std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() override {
        return TqBuzManager::share().organizationMgr().allOrganizations();
    }
    std::shared_ptr<LocalOrganization> currentOrganization() override {
        return TqBuzManager::share().organizationMgr().currentOrganization();
    }
    void registerUnreadTotal(std::weak_ptr<TqUnReadCalculatorDelegate> badge,
                             const std::string& domain) override {
        TqUnReadCalculator::share().registerUnReadCalculatorDelegate(
            std::move(badge), TqUnReadCalculator::kNotifyDomain, domain, 0);
    }
};

}  // namespace

std::shared_ptr<TqPlatformOrgServices> TqPlatformOrgServices::standard() {
    return std::make_shared<StandardPlatformOrgServices>();
}

std::string tq::platform::orgName(const LocalOrganization& org) {
    const auto profile = org.organization();
    if (!profile) {
        return {};
    }
    return profile->info()->orgName.value_or("");
}
