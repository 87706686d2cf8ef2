/*
 * Connects the conversation list's service interface to the live business objects. Most calls go
 * straight to the message, group or conversation object that TqBuzManager::share() hands out; the
 * rest reach the picture source, the unread counter, the user defaults, the app shell or an alert.
 * The adapter keeps no state of its own: a caller's callback is moved into the request, and where
 * the business layer answers with more than the list needs, a small lambda cuts the answer down
 * first. For pins, that lambda also turns a null response into a state code.
 */
#include "UI/Conversation/TqConversationServices.h"

#include "Business/Conversation/TqConversationBus.h"
#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqKit.h"
#include "Platform/TqUserDefaults.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqAppShell.h"

namespace {

// The chat tab's type in the unread counts.
constexpr std::int32_t kChatTabType = 1;

// Has no data members, so instances are interchangeable and one can be made wherever it is needed.
class StandardConversationServices final : public TqConversationServices {
public:
    void lastMessageByDialogId(const std::string& dialogId,
                               const std::shared_ptr<LocalOrganization>& org,
                               std::function<void(std::optional<TqModelUserMessage>)> cb) override {
        manager().userMsgBuz().lastMessageByDialogId(dialogId, org, std::move(cb));
    }
    void queryQunMember(
        const std::string& userUniId, const std::string& dialogId,
        const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::optional<TqModelGroupMember>, std::int32_t)> cb) override {
        // The business answer carries a third value, an optional string, which is dropped here;
        // the caller gets just the member and the state code.
        manager().groupBuz().queryQunMember(
            userUniId, dialogId, org,
            [cb = std::move(cb)](std::optional<TqModelGroupMember> member, std::int32_t code,
                                 std::optional<std::string>) { cb(std::move(member), code); });
    }
    void removeConversation(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org) override {
        manager().conversationBuz().removeConversationWithDialogId(dialogId, org);
    }
    void groupMemberByUserUniId(
        const std::string& userUniId, const std::string& dialogId,
        const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        manager().groupBuz().groupMemberByUserUniId(userUniId, dialogId, org, std::move(cb));
    }
    void getImageByResId(const std::string& key, const std::shared_ptr<LocalOrganization>& org,
                         std::function<void(std::optional<TqResourceImage>)> cb) override {
        TqResImageSource::standard().getImageByResId(key, true, org, std::move(cb));
    }
    void updateUnReadNum(std::uint64_t total, const std::string& domain) override {
        TqUnReadCalculator::share().updateUnReadNum(total, domain, kChatTabType);
    }
    void markDialogBeenRead(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org) override {
        manager().userMsgBuz().markDialogBeenRead(dialogId, org, false);
    }
    void queryUserDialog(const std::string& dialogId,
                         const std::shared_ptr<LocalOrganization>& org) override {
        // The query takes a list of ids, so the one dialog is sent as a list of one.
        manager().conversationBuz().queryUserDialog({dialogId}, org);
    }
    void queryQunList(const std::string& dialogId,
                      const std::shared_ptr<LocalOrganization>& org) override {
        manager().groupBuz().queryQunListWithDialogIds({dialogId}, org);
    }
    void addTopDialog(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                      std::function<void(std::int32_t, std::int32_t)> cb) override {
        manager().userMsgBuz().addTopDialog(
            dialogId, org, [cb = std::move(cb)](std::shared_ptr<TqRespAddTopDialog> response) {
                // A null response still has to reach the caller, or it would wait for an answer
                // that never comes. It is reported as kStateNotParsed with top flag 0.
                if (!response) {
                    cb(tq::kStateNotParsed, 0);
                    return;
                }
                // A response without a dialog record gives top flag 0, the same value as a record
                // that is not pinned, so the state code has to be read along with the flag.
                const auto top = response->userDialog ? response->userDialog->topFlag : 0;
                cb(response->stateCode, static_cast<std::int32_t>(top));
            });
    }
    void deleteTopDialog(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                         std::function<void(std::int32_t)> cb) override {
        manager().userMsgBuz().deleteTopDialog(
            dialogId, org, [cb = std::move(cb)](std::shared_ptr<TqRespDeleteTopDialog> response) {
                // No flag comes back for an unpin; a null response again becomes kStateNotParsed.
                cb(response ? response->stateCode : tq::kStateNotParsed);
            });
    }
    // Reads and clears in one step, so that the stored id is acted on once: a second call returns
    // an empty string until something stores an id again. An empty stored value counts as none and
    // is left where it is.
    std::string takeWebUrlDialogId() override {
        auto& defaults = TqUserDefaults::standard();
        const auto id = defaults.stringForKey(TqAppShell::kWebUrlDialogIdKey);
        if (!id || id->empty()) {
            return {};
        }
        defaults.removeObjectForKey(TqAppShell::kWebUrlDialogIdKey);
        return *id;
    }
    void openChatWithInfo(const TqOpenConversationEvent& request,
                          const std::shared_ptr<LocalOrganization>& org) override {
        // With a shell installed, the request is handed to it and nothing is posted from here.
        // Without one, the request is posted directly under the organisation's domain, or under an
        // empty domain when there is no organisation.
        if (auto* shell = TqAppShell::installed()) {
            shell->openChatWithInfo(request, org);
            return;
        }
        TqNotification::post(org ? org->domain() : std::string(), request);
    }
    void alertInfo(const std::string& title, const std::string& info) override {
        TqAlert::alertInfoSheetModal(tq::uiText(title.c_str()), tq::uiText(info.c_str()));
    }

private:
    // Looked up on each call instead of being kept in a member, so creating the adapter does not
    // touch the manager.
    static TqBuzManager& manager() { return TqBuzManager::share(); }
};

}  // namespace

std::shared_ptr<TqConversationServices> TqConversationServices::standard() {
    return std::make_shared<StandardConversationServices>();
}
