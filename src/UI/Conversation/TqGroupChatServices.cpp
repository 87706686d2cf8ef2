/*
 * Connects the group pane and its panels to the business objects and windows they use. standard()
 * hands out a StandardGroupChatServices, whose two factory methods build the member panel and the
 * settings panel, each with a services object of its own. Requests go through TqBuzManager, and
 * where a typed response comes back it is cut down to a state code, with a description for the
 * settings panel; a missing response becomes kStateNotParsed. Other calls post notifications under
 * the organization's domain or bring up windows.
 */
#include "UI/Conversation/TqGroupChatServices.h"

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Bubble/TqRecordBubbleServices.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Contacts/TqGroupIntroSettingWidowController.h"
#include "UI/Contacts/TqGroupManagerServices.h"
#include "UI/Contacts/TqGroupManagerSettingWindowController.h"
#include "UI/Contacts/TqGroupManagerViewController.h"
#include "UI/Contacts/TqGroupMemberServices.h"
#include "UI/Contacts/TqGroupMemberViewController.h"
#include "UI/Contacts/TqGroupNoticeWindowController.h"
#include "UI/Conversation/TqGroupAtCellView.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/Platform/TqAppShell.h"

namespace {

// A null organization gives an empty domain, the same fallback the pane applies when it subscribes
// to group events, so posting and observing derive the domain alike.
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
    // The typed answer is cut down to its state code. A null response is reported as
    // kStateNotParsed, so the callback still runs and needs no null check of its own.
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
        // The member list stays empty: the event says which dialog changed, not who left. In the
        // pane an empty list refreshes the header's count and ends there, since no entry can match
        // the user's own id.
        TqNotification::post(domainOf(org), TqModifyGroupMembersEvent{dialogId, {}});
    }
    void openPrivateChat(const TqModelGroupMember& member,
                         const std::shared_ptr<LocalOrganization>& org) override {
        // Without an installed shell there is nothing to open the chat in, and the request is
        // dropped without telling the caller.
        TqAppShell* shell = TqAppShell::installed();
        if (shell == nullptr) {
            return;
        }
        TqOpenConversationEvent info;
        // A one-to-one chat goes by the other user's id, so the member's id takes the place of a
        // dialog id; a member without one passes an empty string.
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

// Adapts the panel's Done callback, which wants a code and a text, to a bus call that answers with
// its own response type. Those types differ, hence the template; each needs a stateCode and an
// optional stateDesc. A response with code 0 and no description ends as cb(0, ""), a null response
// as cb(kStateNotParsed, "").
template <class Response>
auto groupManagerDone(TqGroupManagerServices::Done cb) {
    return [cb = std::move(cb)](std::shared_ptr<Response> response) {
        if (!response) {
            cb(tq::kStateNotParsed, std::string());
            return;
        }
        cb(response->stateCode, response->stateDesc.value_or(std::string()));
    };
}

// The settings panel's business calls, the single group windows, the
// forward picker and the kit's window-modal alerts.
class StandardGroupManagerServices final : public TqGroupManagerServices {
public:
    void groupMember(const std::string& userUniId, const std::string& dialogId,
                     const std::shared_ptr<LocalOrganization>& org,
                     std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        TqBuzManager::share().groupBuz().groupMemberByUserUniId(userUniId, dialogId, org,
                                                                std::move(cb));
    }
    void modifyGroupInfo(const TqModelGroup& group, const std::shared_ptr<LocalOrganization>& org,
                         Done cb) override {
        TqBuzManager::share().groupBuz().modifyGroupInfo(
            group, org, groupManagerDone<TqRespGroupModifyInfo>(std::move(cb)));
    }
    void modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                         const std::shared_ptr<LocalOrganization>& org, Done cb) override {
        TqBuzManager::share().groupBuz().modifyGroupMute(
            mute, dialogId, org, groupManagerDone<TqRespDataBase>(std::move(cb)));
    }
    // Pinning and unpinning are separate bus calls with separate response types, so each branch
    // builds its own adapter. Just one branch runs, which is why both may move cb. The change is
    // not announced from here; postPinned does that.
    void setTopDialog(bool top, const std::string& dialogId,
                      const std::shared_ptr<LocalOrganization>& org, Done cb) override {
        auto& messages = TqBuzManager::share().userMsgBuz();
        if (top) {
            messages.addTopDialog(dialogId, org,
                                  groupManagerDone<TqRespAddTopDialog>(std::move(cb)));
        } else {
            messages.deleteTopDialog(dialogId, org,
                                     groupManagerDone<TqRespDeleteTopDialog>(std::move(cb)));
        }
    }
    void postPinned(const std::shared_ptr<LocalOrganization>& org, const std::string& dialogId,
                    bool top) override {
        // The id and the flag are filled in and the rest keeps its defaults, so a receiver should
        // go by the pinned kind and not take this as the full conversation.
        TqModelConversation conversation;
        conversation.dialogId = dialogId;
        conversation.topFlag = top ? 1 : 0;
        TqNotification::post(
            domainOf(org),
            TqUpdateConversationEvent{{std::move(conversation)}, TqConversationUpdate::pinned});
    }
    void dismissGroup(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                      Done cb) override {
        TqBuzManager::share().groupBuz().dismissGroup(
            dialogId, org, groupManagerDone<TqRespDataBase>(std::move(cb)));
    }
    void exitGroup(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                   Done cb) override {
        TqBuzManager::share().groupBuz().exitGroup(dialogId, org,
                                                   groupManagerDone<TqRespDataBase>(std::move(cb)));
    }
    // The window is one shared instance, so organization and dialog are set anew on each call, the
    // organization before the view is filled. A null delegate leaves the window's present one in
    // place.
    void showManagerSetting(const std::shared_ptr<LocalOrganization>& org,
                            const std::string& dialogId, std::int32_t category,
                            TqGroupManagerSettingWindowControllerDelegate* delegate) override {
        made_.manager = true;
        auto& window = TqGroupManagerSettingWindowController::instance();
        window.setSvrOrg(org);
        window.viewManagerSetting(dialogId, category);
        if (delegate != nullptr) {
            window.setDelegate(delegate);
        }
    }
    // Unlike showManagerSetting, this replaces the delegate each time, so a null one clears the
    // delegate of an earlier call.
    void showGroupIntro(const TqModelGroup& group, bool edit,
                        TqGroupIntroSettingWidowControllerDelegate* delegate) override {
        made_.intro = true;
        auto& window = TqGroupIntroSettingWidowController::instance();
        window.viewGroupIntro(group, edit);
        window.setDelegate(delegate);
    }
    // Makes the shared windows stop pointing at a panel's delegates. A delegate is cleared only if
    // it is still the one given: if panel A opened the window and panel B did so later, A's call
    // finds B's delegate and leaves it alone. Testing made_ first keeps instance() from being
    // called for a window this object never opened.
    void forgetDelegates(TqGroupManagerSettingWindowControllerDelegate* manager,
                         TqGroupIntroSettingWidowControllerDelegate* intro) override {
        // Only the windows this panel opened can hold it; the others are not
        // made for the question.
        if (made_.manager &&
            TqGroupManagerSettingWindowController::instance().delegate() == manager) {
            TqGroupManagerSettingWindowController::instance().setDelegate(nullptr);
        }
        if (made_.intro && TqGroupIntroSettingWidowController::instance().delegate() == intro) {
            TqGroupIntroSettingWidowController::instance().setDelegate(nullptr);
        }
    }
    void alert(QWidget* window, const QString& title, const QString& text,
               std::function<void()> closed) override {
        auto made = TqAlert::alertInfoWithMessage(title, text);
        made->addOKButton();
        // release() gives up ownership, so the alert is not destroyed when this function returns
        // while the sheet is still up. The button code is ignored, there being just OK, and closed
        // may be an empty function.
        made.release()->beginSheetModal(window, [closed = std::move(closed)](int) {
            if (closed) {
                closed();
            }
        });
    }
    void confirm(QWidget* window, const QString& text,
                 std::function<void(int response)> answer) override {
        TqAlert::confirmInfoSheetModal(QString(), text, window, std::move(answer));
    }
    void forwardMessage(const TqModelUserMessage& message,
                        const std::shared_ptr<LocalOrganization>& org,
                        QWidget* parentWindow) override {
        tq::forwardPicker::showWindowForwardMessage(message, org, parentWindow);
    }

private:
    // Which shared windows this object has opened. The flags are set and never cleared, and since
    // makeManagerPanel creates one services object per panel, they speak for that panel alone.
    struct {
        bool manager = false;
        bool intro = false;
    } made_;
};

class StandardGroupChatServices final : public TqGroupChatServices {
public:
    // The count reaches the caller through cb alone; what the bus writes into the copy does not
    // come back. A null group is passed on as null, together with the dialog id.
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
    // The organization is set before the panel is returned, so it is in place by the time the
    // caller fills the view.
    std::unique_ptr<TqGroupMemberPanel> makeMemberPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupMemberViewControllerDelegate* delegate) override {
        auto panel = std::make_unique<TqGroupMemberViewController>(
            std::make_shared<StandardGroupMemberServices>(), delegate);
        panel->setSvrOrg(org);
        return panel;
    }
    std::unique_ptr<TqGroupManagerPanel> makeManagerPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupManagerViewControllerDelegate* delegate) override {
        // A fresh services object for each panel matters here, because it remembers which windows
        // that panel opened; a shared one would mix up several panels in forgetDelegates.
        auto panel = std::make_unique<TqGroupManagerViewController>(
            std::make_shared<StandardGroupManagerServices>(), delegate);
        panel->setSvrOrg(org);
        return panel;
    }
    void showGroupNotice(const std::shared_ptr<LocalOrganization>& org,
                         const std::string& dialogId) override {
        auto& window = TqGroupNoticeWindowController::instance();
        window.setSvrOrg(org);
        window.viewGroupNotice(dialogId);
    }
    void showHistoryDocuments(const TqConversationItem& entry,
                              const std::shared_ptr<LocalOrganization>& org) override {
        // Opening the window and choosing its page are two steps: the documents button's handler
        // is called directly, as a click would do.
        TqChatHistoryWindowController::showHistoryWindow(entry, org)->onBtnDocClicked();
    }
    TqGroupAtCell* makeAtCell() override { return TqTableCellView::create<TqGroupAtCellView>(); }
};

}  // namespace

// Makes a new object on each call. The pane falls back to this when it is constructed without
// group services.
std::shared_ptr<TqGroupChatServices> TqGroupChatServices::standard() {
    return std::make_shared<StandardGroupChatServices>();
}

#include "moc_TqGroupChatServices.cpp"
