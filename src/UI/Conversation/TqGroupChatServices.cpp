#include "UI/Conversation/TqGroupChatServices.h"

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/ChatHistory/TqChatDocListWindow.h"
#include "UI/Conversation/TqGroupAtRowView.h"

namespace {

std::string domainOf(const std::shared_ptr<LocalOrganization>& org) {
    return org ? org->domain() : std::string();
}

class StandardGroupChatServices final : public TqGroupChatServices {
public:
    void countGroupMembers(const std::shared_ptr<const TqModelGroup>& group,
                           const std::string& dialogId,
                           const std::shared_ptr<LocalOrganization>& org,
                           std::function<void(std::int64_t)> cb) override {
        // The bus writes the count into the group it is given: a copy, so
        // that the list's snapshot is not changed behind its back.
        auto copy = group ? std::make_shared<TqModelGroup>(*group) : nullptr;
        TqBuzManager::share().groupBuz().countGroupMembersByGroup(copy, dialogId, org,
                                                                  std::move(cb));
    }
    void modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                         const std::shared_ptr<LocalOrganization>& org,
                         std::function<void(std::int32_t)> cb) override {
        TqBuzManager::share().groupBuz().modifyGroupMute(
            mute, dialogId, org, [cb = std::move(cb)](std::shared_ptr<TqRespDataBase> response) {
                cb(response ? response->stateCode : tq::kStateNotParsed);
            });
    }
    void searchGroupMembers(const std::string& dialogId, const std::string& keyword,
                            const std::shared_ptr<LocalOrganization>& org,
                            std::function<void(std::vector<TqModelGroupMember>)> cb) override {
        TqBuzManager::share().groupBuz().searchGroupMembers(dialogId, keyword, org, std::move(cb));
    }
    // The group windows belong to the contacts area; until they exist the
    // requests are only noted.
    std::unique_ptr<TqGroupMemberPanel> makeMemberPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupMemberViewControllerDelegate*) override {
        TQLOG_INFO("group member panel not available (%s)", domainOf(org).c_str());
        return nullptr;
    }
    std::unique_ptr<TqGroupManagerPanel> makeManagerPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupManagerViewControllerDelegate*) override {
        TQLOG_INFO("group settings panel not available (%s)", domainOf(org).c_str());
        return nullptr;
    }
    void showGroupNotice(const std::shared_ptr<LocalOrganization>& org,
                         const std::string&) override {
        TQLOG_INFO("group notice window not available (%s)", domainOf(org).c_str());
    }
    // Until the history window exists its documents list opens on its own.
    void showHistoryDocuments(const TqConversationItem& entry,
                              const std::shared_ptr<LocalOrganization>& org) override {
        TqChatDocListWindow::showForConversation(entry, org);
    }
    TqGroupAtCell* makeAtCell() override { return TqTableCellView::create<TqGroupAtRowView>(); }
};

}  // namespace

std::shared_ptr<TqGroupChatServices> TqGroupChatServices::standard() {
    return std::make_shared<StandardGroupChatServices>();
}
