#include "UI/Contacts/TqGroupCreateServices.h"

#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Org/TqOrgResponses.h"
#include "UI/Contacts/TqContactsServices.h"

namespace {

class StandardGroupCreateServices final : public TqGroupCreateServices {
public:
    std::shared_ptr<TqContactsServices> sourceServices() override {
        if (!sources_) {
            sources_ = TqContactsServices::standard();
        }
        return sources_;
    }
    void queryMemberOrgAuthority(const std::optional<std::string>& qunDialogId, const Org& org,
                                 AuthorityCallback cb) override {
        orgs().queryMemberOrgAuthorityWithQunDialogId(
            qunDialogId, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryMemberOrgAuthority> response) {
                if (!response) {
                    cb(tq::kStateNotParsed, {});
                    return;
                }
                cb(response->stateCode,
                   response->authorityItems.value_or(std::vector<TqModelDataItem>()));
            });
    }
    void queryMyPayAccount(const Org& org, PayAccountCallback cb) override {
        orgs().queryMyPayAccountWithOrg(org, std::move(cb));
    }
    void queryModifiedStruct(const Org& org) override {
        orgs().queryModifiedStruct(org, [](std::shared_ptr<TqRespQueryModifiedStruct>) {});
    }
    std::optional<std::int32_t> countOrgMembersByStruct(const TqModelOrgStruct& node,
                                                        const Org& org, CountCallback cb) override {
        const std::int32_t count = orgs().countOrgMembersByStruct(
            node, org,
            [cb = std::move(cb)](std::int32_t refreshed, std::int32_t stateCode,
                                 const std::optional<std::string>& stateDesc) {
                if (cb) {
                    cb(refreshed, stateCode, stateDesc);
                }
            });
        if (!node.cachedJsonData) {
            return std::nullopt;
        }
        return count;
    }

private:
    static TqOrgBus& orgs() { return TqBuzManager::share().orgBuz(); }

    std::shared_ptr<TqContactsServices> sources_;
};

}  // namespace

std::shared_ptr<TqGroupCreateServices> TqGroupCreateServices::standard() {
    return std::make_shared<StandardGroupCreateServices>();
}
