#include "UI/Conversation/TqConversationServices.h"

#include "Business/Conversation/TqConversationBus.h"
#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "UI/NSUIControl/TqButtonResImage.h"

namespace {

// The chat tab's type in the unread counts.
constexpr std::int32_t kChatTabType = 1;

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

private:
    static TqBuzManager& manager() { return TqBuzManager::share(); }
};

}  // namespace

std::shared_ptr<TqConversationServices> TqConversationServices::standard() {
    return std::make_shared<StandardConversationServices>();
}
