#include "UI/Conversation/TqGroupChatServices.h"

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Bubble/TqRecordBubbleServices.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqGroupMemberServices.h"
#include "UI/Contacts/TqGroupMemberViewController.h"
#include "UI/Contacts/TqGroupNoticeWindowController.h"
#include "UI/Conversation/TqGroupAtCellView.h"
#include "UI/Platform/TqAppShell.h"

namespace {

std::string domainOf(const std::shared_ptr<LocalOrganization>& org) {
    return org ? org->domain() : std::string();
}

constexpr std::int32_t kGroupChatPersonDialogType = 2;

// The member list's business calls and the windows it opens: the card
// popup of the chats, the application's chats and, until the member picker
// comes, a note of what it was asked.
class StandardGroupMemberServices final : public TqGroupMemberServices {
public:
    void groupMembers(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                      std::function<void(std::vector<TqModelGroupMember>)> cb) override {
        TqBuzManager::share().groupBuz().groupMembersByDialogId(dialogId, org, std::move(cb));
    }
    void removeGroupMembers(std::vector<std::string> userUniIds, const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org,
                            std::function<void(std::int32_t)> cb) override {
        TqBuzManager::share().groupBuz().removeGroupMembers(
            std::move(userUniIds), dialogId, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespGroupRemoveMember> response) {
                cb(response ? response->stateCode : tq::kStateNotParsed);
            });
    }
    void postMembersRemoved(const std::shared_ptr<LocalOrganization>& org,
                            const std::string& dialogId) override {
        TqNotification::post(domainOf(org), TqModifyGroupMembersEvent{dialogId, {}});
    }
    void openPrivateChat(const TqModelGroupMember& member,
                         const std::shared_ptr<LocalOrganization>& org) override {
        TqAppShell* shell = TqAppShell::installed();
        if (shell == nullptr) {
            return;
        }
        TqOpenConversationEvent info;
        info.dialogId = member.userUniId.value_or(std::string());
        info.dialogType = kGroupChatPersonDialogType;
        info.name = member.name;
        info.photoResId = member.photoResId;
        info.isNeedScrollToVisible = true;
        shell->openChatWithInfo(info, org);
    }
    void showCardDetail(const std::shared_ptr<LocalOrganization>& org, QWidget* parentWindow,
                        const TqModelGroupMember& member, const QRect& rect) override {
        TqRecordBubbleServices::shared().showCardDetail(
            org, parentWindow, member.userUniId.value_or(std::string()),
            member.name.value_or(std::string()), member.photoResId.value_or(std::string()), rect);
    }
    void showGroupAdd(const std::string& dialogId, const std::vector<std::string>& existMembers,
                      const std::shared_ptr<LocalOrganization>& org, QWidget* parentWindow,
                      std::function<void(int)> done) override {
        TqGroupCreateWindowController::showGroupAddWithDialogId(dialogId, existMembers, org,
                                                                parentWindow, std::move(done));
    }
};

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
    std::unique_ptr<TqGroupMemberPanel> makeMemberPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupMemberViewControllerDelegate* delegate) override {
        auto panel = std::make_unique<TqGroupMemberViewController>(
            std::make_shared<StandardGroupMemberServices>(), delegate);
        panel->setSvrOrg(org);
        return panel;
    }
    // The settings panel comes with the group's settings; until then the
    // request is only noted.
    std::unique_ptr<TqGroupManagerPanel> makeManagerPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupManagerViewControllerDelegate*) override {
        TQLOG_INFO("group settings panel not available (%s)", domainOf(org).c_str());
        return nullptr;
    }
    void showGroupNotice(const std::shared_ptr<LocalOrganization>& org,
                         const std::string& dialogId) override {
        auto& window = TqGroupNoticeWindowController::instance();
        window.setSvrOrg(org);
        window.viewGroupNotice(dialogId);
    }
    void showHistoryDocuments(const TqConversationItem& entry,
                              const std::shared_ptr<LocalOrganization>& org) override {
        TqChatHistoryWindowController::showHistoryWindow(entry, org)->onBtnDocClicked();
    }
    TqGroupAtCell* makeAtCell() override { return TqTableCellView::create<TqGroupAtCellView>(); }
};

}  // namespace

std::shared_ptr<TqGroupChatServices> TqGroupChatServices::standard() {
    return std::make_shared<StandardGroupChatServices>();
}
