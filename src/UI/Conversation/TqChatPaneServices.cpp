/*
 * Connects the chat panes' service interface to the application's shared managers and window
 * controllers. Most calls are passed straight on; the online-state query also turns the bus
 * response into a TqOnlineState and brings the answer to the main thread. Nothing is stored
 * between calls, and callers reach the implementation only through TqChatPaneServices::standard().
 */
#include "UI/Conversation/TqChatPaneServices.h"

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Conversation/TqScreenCapture.h"
#include "UI/Platform/TqCardPopup.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/ScreenCapture/TqCaptureManager.h"

namespace {

// Has no fields, so several instances can exist side by side and behave alike.
class StandardChatPaneServices final : public TqChatPaneServices {
public:
    // `cb` is called for a missing response too: the state code is then kStateNotParsed, and the
    // client types and login time stay empty. A caller therefore tells failure by the state code,
    // not by the absence of an answer.
    void queryOnlineStatus(const std::shared_ptr<LocalOrganization>& org,
                           const std::string& userUniId,
                           std::function<void(TqOnlineState)> cb) override {
        TqBuzManager::share().accountBuz().queryOnlineStatusByUserUniId(
            org, userUniId,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryOnlineStatusByUserUniId> response) {
                TqOnlineState state;
                state.stateCode = response ? response->stateCode : tq::kStateNotParsed;
                if (response) {
                    state.onlineClientTypes = response->onlineClientTypes;
                    // A login time left out of the response becomes an empty string, so the pane
                    // has no optional to unpack.
                    state.lastLoginTime = response->lastLoginTime.value_or(std::string());
                }
                // The task carries its own copies of the callback and the state, so it does not
                // need the response to live until it runs. Nothing here checks that the asker
                // still exists; `cb` has to guard what it captures.
                TqMainThread::executor()->post(
                    [cb, state = std::move(state)]() mutable { cb(std::move(state)); });
            });
    }
    void showGroupCreateNew(const std::vector<std::string>& userUniIds,
                            const std::shared_ptr<LocalOrganization>& org,
                            QWidget* parentWindow) override {
        TqGroupCreateWindowController::showGroupCreateNewWithUserUniIds(userUniIds, org,
                                                                        parentWindow);
    }
    void showCardDetail(const std::shared_ptr<LocalOrganization>& org, QWidget* parentWindow,
                        const std::string& userUniId, const std::string& name,
                        const std::string& photoResId, QRect rect) override {
        TqCardPopup::shared().showCardDetail(org, parentWindow, userUniId, name, photoResId, rect);
    }
    std::string getWelcomeTip() override {
        return TqBuzManager::share().globalSettingsBuz().getWelcomeTip();
    }
    // Not cached here: each call asks the settings bus again.
    bool isEnterSend() override { return TqBuzManager::share().globalSettingsBuz().isEnterSend(); }
    std::string screenCaptureShortcut() override {
        return TqBuzManager::share().globalSettingsBuz().getScreenCaptureShortcut();
    }
    void sendMessage(TqModelUserMessage message, const TqModelConversation& conversation,
                     const std::shared_ptr<LocalOrganization>& org) override {
        // The outcome is announced by the bus; the answer itself says nothing more.
        TqBuzManager::share().userMsgBuz().sendMessage(message, conversation, org,
                                                       [](const auto&) {});
    }
    void resetDraftMessage(std::optional<TqModelUserMessage> draft, const std::string& dialogId,
                           const std::shared_ptr<LocalOrganization>& org) override {
        // An empty optional is passed on unchanged, because it is the request to clear the draft.
        TqBuzManager::share().userMsgBuz().resetDraftMessage(std::move(draft), dialogId, org);
    }
    void showHistoryWindow(const TqConversationItem& entry,
                           const std::shared_ptr<LocalOrganization>& org) override {
        TqChatHistoryWindowController::showHistoryWindow(entry, org);
    }
    void showWindowCardForward(const TqModelConversation& conversation,
                               const std::shared_ptr<LocalOrganization>& org,
                               QWidget* parentWindow) override {
        TqGroupCreateWindowController::showWindowCardForward(conversation, org, parentWindow);
    }
    std::shared_ptr<TqChatMessageServices> messageServices() override {
        // Replaces the base class's nullptr, which is what gives panes using these services a
        // message table.
        return TqChatMessageServices::standard();
    }
    // The caller borrows the shared instance and must not delete it.
    TqScreenCapture& screenCapture() override { return TqCaptureManager::sharedInstance(); }
};

}  // namespace

std::shared_ptr<TqChatPaneServices> TqChatPaneServices::standard() {
    return std::make_shared<StandardChatPaneServices>();
}
