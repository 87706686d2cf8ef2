/*
 * Connects the picker to the shared business manager and turns the buses' response objects into
 * plain callbacks of state codes and values. The queries made while choosing are implemented by
 * the standard class, while the actions behind OK are defaults of the base class, so a subclass
 * that overrides just the queries still performs real requests. A missing response is reported as
 * kStateNotParsed, which gives callers one failure path for both cases. Opening a chat and leaving
 * multi-select mode are not requests: they go to the application shell or out as notifications
 * under the organisation's domain.
 */
#include "UI/Contacts/TqGroupCreateServices.h"

#include <filesystem>
#include <system_error>

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Org/TqOrgResponses.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Platform/TqAppShell.h"

namespace {

// Supplies the base class's pure virtual queries and inherits the actions behind OK unchanged. It
// owns one source services object, made on demand.
class StandardGroupCreateServices final : public TqGroupCreateServices {
public:
    std::shared_ptr<TqContactsServices> sourceServices() override {
        // Made on the first call and then kept, so the picker's lists and cells that ask this
        // object work on the same source services.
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
                // A null response has no state code to read, so kStateNotParsed takes its place
                // and the item list is empty.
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
        // The answer is ignored here, yet the bus still gets a callable handler.
        orgs().queryModifiedStruct(org, [](std::shared_ptr<TqRespQueryModifiedStruct>) {});
    }
    std::optional<std::int32_t> countOrgMembersByStruct(const TqModelOrgStruct& node,
                                                        const Org& org, CountCallback cb) override {
        // Two results come from one call: the return value is available at once, and the refreshed
        // count arrives in the handler. The handler is wrapped because cb may be empty, and
        // calling an empty std::function throws.
        const std::int32_t count = orgs().countOrgMembersByStruct(
            node, org,
            [cb = std::move(cb)](std::int32_t refreshed, std::int32_t stateCode,
                                 const std::optional<std::string>& stateDesc) {
                if (cb) {
                    cb(refreshed, stateCode, stateDesc);
                }
            });
        // The returned number cannot say by itself that nothing was cached, so the node's cached
        // data decides. Callers thereby can tell "not known yet" from a department with 0 people.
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

void TqGroupCreateServices::createGroup(const TqParamGroupCreateQun& param, const Org& org,
                                        CreateCallback cb) {
    // The bus answers on the main queue.
    TqBuzManager::share().groupBuz().createGroupByParam(
        param, org, [cb = std::move(cb)](std::shared_ptr<TqRespGroupCreateQun> response) {
            // The callback runs exactly once on either path: here without a description or group,
            // below with whatever the response holds.
            if (!response) {
                cb(tq::kStateNotParsed, std::nullopt, std::nullopt);
                return;
            }
            cb(response->stateCode, response->stateDesc, response->qun);
        });
}

void TqGroupCreateServices::addGroupMembers(std::vector<std::string> userUniIds,
                                            std::vector<TqModelQunInvitedGroup> invitedGroups,
                                            const std::string& groupDialogId, const Org& org,
                                            AddCallback cb) {
    TqBuzManager::share().groupBuz().addGroupMembers(
        std::move(userUniIds), std::move(invitedGroups), groupDialogId, std::nullopt, org,
        [cb = std::move(cb)](std::shared_ptr<TqRespGroupAddMember> response) {
            if (!response) {
                cb(tq::kStateNotParsed, std::nullopt);
                return;
            }
            cb(response->stateCode, response->stateDesc);
        });
}

void TqGroupCreateServices::sendMessage(TqModelUserMessage message,
                                        const TqModelConversation& conversation, const Org& org,
                                        SendCallback cb) {
    TqBuzManager::share().userMsgBuz().sendMessage(
        message, conversation, org,
        [cb = std::move(cb)](std::shared_ptr<TqRespSendInstantMessage> response) {
            // The state is read out first, so the posted task holds a number and the callback but
            // not the response. Posting brings the answer to the main thread, where the window
            // counts it and touches its widgets.
            const std::int32_t state = response ? response->stateCode : tq::kStateNotParsed;
            TqMainThread::executor()->post([cb, state] { cb(state); });
        });
}

void TqGroupCreateServices::openChatWithInfo(const TqOpenConversationEvent& info, const Org& org) {
    // An installed shell opens the chat directly and no notification is posted; without one,
    // listeners of the organisation's domain get the event. A null organisation posts under an
    // empty domain.
    if (auto* shell = TqAppShell::installed()) {
        shell->openChatWithInfo(info, org);
        return;
    }
    TqNotification::post(org ? org->domain() : std::string(), info);
}

void TqGroupCreateServices::hideMultiSelectTools(const Org& org) {
    TqNotification::post(org ? org->domain() : std::string(), TqHideMultiSelectToolsEvent{});
}

std::optional<std::uint64_t> TqGroupCreateServices::fileSize(const std::string& path) {
    // With an error_code, file_size reports failure through it and does not throw. A missing file
    // thus gives none, whereas an existing empty file gives 0.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

std::shared_ptr<TqGroupCreateServices> TqGroupCreateServices::standard() {
    return std::make_shared<StandardGroupCreateServices>();
}
