/*
 * Puts the contact pages' requests behind one interface and passes them to the application's
 * buses, the alert, the card popup and the shell. The standard implementation keeps no state of
 * its own; it mostly forwards, and reshapes answers where a bus reports more, or in another type,
 * than the page's callback takes. The base class has plain bodies for some requests, which answer
 * through the callback before they return, so an implementation need not override them.
 * Conversations come from a reader function that has to be installed with setConversationReader.
 */
#include "UI/Contacts/TqContactsServices.h"

#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqContactBus.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Base/TqOrgConfig.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqCardPopup.h"

namespace {

// The reader lives in a function's static, so it exists from the first call on, whichever of the
// setter and the service comes first. It is returned by reference because the setter assigns
// through it.
TqContactsServices::ConversationReader& contactsConversationReader() {
    static TqContactsServices::ConversationReader reader;
    return reader;
}

class StandardContactsServices final : public TqContactsServices {
public:
    void getOrganizationStructById(std::int64_t structId, const Org& org,
                                   StructCallback cb) override {
        orgs().getOrganizationStructById(structId, org, std::move(cb));
    }
    void getRootOrgStructWithOrg(const Org& org, StructCallback cb) override {
        orgs().getRootOrgStructWithOrg(org, std::move(cb));
    }
    void childrenOrgStructWithParent(const TqModelOrgStruct& parent, const Org& org,
                                     ChildrenCallback cb) override {
        orgs().childrenOrgStructWithParent(parent, org, std::move(cb));
    }
    // The bus's return value goes straight back to the caller. Its callback also brings a state
    // description, which CountCallback has no place for, so it is dropped.
    std::int32_t countOrgMembersByStruct(const TqModelOrgStruct& node, const Org& org,
                                         CountCallback cb) override {
        return orgs().countOrgMembersByStruct(
            node, org,
            [cb = std::move(cb)](std::int32_t count, std::int32_t stateCode,
                                 const std::optional<std::string>&) { cb(count, stateCode); });
    }
    void orgStructChainWithOrgStruct(const TqModelOrgStruct& node, const Org& org,
                                     ChainCallback cb) override {
        orgs().orgStructChainWithOrgStruct(node, org, std::move(cb));
    }
    void queryModifiedStruct(const Org& org, ModifiedCallback cb) override {
        orgs().queryModifiedStruct(
            org, [cb = std::move(cb)](std::shared_ptr<TqRespQueryModifiedStruct> response) {
                // A missing response and a response without a list both give an empty list, so a
                // caller has to look at the state code to tell a failure from no changes.
                if (!response) {
                    cb(tq::kStateNotParsed, {});
                    return;
                }
                cb(response->stateCode,
                   response->orgStructIdList.value_or(std::vector<std::int64_t>()));
            });
    }
    // The organisation, its profile and the configuration may each be missing; the count is then
    // shown, as hiding needs an explicit setting.
    bool isHideOrgMemberCount(const Org& org) override {
        const auto profile = org ? org->organization() : nullptr;
        const auto config = profile ? profile->config() : nullptr;
        return config && config->IsHideOrgMemberCount;
    }
    void allContactsWithOrg(const Org& org, ContactsCallback cb) override {
        TqBuzManager::share().contactBuz().allContactsWithOrg(org, std::move(cb));
    }
    void allContactInvitationsWithOrg(const Org& org, InvitationsCallback cb) override {
        TqBuzManager::share().contactBuz().allContactInvitationsWithOrg(org, std::move(cb));
    }
    void acceptContactInvitation(const Org& org, std::uint64_t invitationId,
                                 AnswerCallback cb) override {
        // The response type has to be named for answerOf, because it cannot be deduced from the
        // callback.
        TqBuzManager::share().contactBuz().acceptContactInvitation(
            org, invitationId, answerOf<TqRespAcceptContactInvitation>(std::move(cb)));
    }
    void deleteContactInvitation(const Org& org, std::uint64_t invitationId,
                                 AnswerCallback cb) override {
        TqBuzManager::share().contactBuz().deleteContactInvitation(
            org, invitationId, answerOf<TqRespDeleteContactInvitation>(std::move(cb)));
    }
    void inviteContactByMobile(const Org& org, const std::string& mobile, const std::string& name,
                               const std::string& message, AnswerCallback cb) override {
        TqBuzManager::share().contactBuz().inviteContactByMobile(
            org, mobile, name, message, answerOf<TqRespInviteContactByMobile>(std::move(cb)));
    }
    void countGroupMembersByGroups(const std::vector<TqModelGroup>& groups, const Org& org,
                                   MemberCountsCallback cb) override {
        TqBuzManager::share().groupBuz().countGroupMembersByGroups(
            groups, org, [cb = std::move(cb)](std::map<std::string, std::int64_t> counts) {
                std::map<std::string, std::int32_t> narrowed;
                for (const auto& [dialogId, count] : counts) {
                    // The source map is walked in ascending key order, so each entry belongs at
                    // the end of the new map and the hint spares a search. The counts have to fit
                    // into 32 bits.
                    narrowed.emplace_hint(narrowed.end(), dialogId,
                                          static_cast<std::int32_t>(count));
                }
                cb(std::move(narrowed));
            });
    }
    void alertSheet(QWidget* window, const QString& message, const QString& info) override {
        auto made = TqAlert::alertInfoWithMessage(message, info);
        made->addOKButton();
        // release() gives up the ownership held here; otherwise the alert would be destroyed as
        // this function returns, with the sheet just begun. The button pressed is not reported to
        // the caller.
        made.release()->beginSheetModal(window, [](int) {});
    }
    // Until a reader is installed, the answer is an empty list.
    std::vector<TqModelConversation> currentConversations(const Org& org) override {
        const auto& reader = contactsConversationReader();
        return reader ? reader(org) : std::vector<TqModelConversation>();
    }
    void showCardDetail(const Org& org, QWidget* parentWindow, const std::string& userUniId,
                        const std::string& name, const std::string& photoResId,
                        const QRect& rect) override {
        TqCardPopup::shared().showCardDetail(org, parentWindow, userUniId, name, photoResId, rect);
    }
    void hideCardDetail() override { TqCardPopup::shared().hideCardDetail(); }
    void openChatWithInfo(const TqOpenConversationEvent& info, const Org& org) override {
        if (auto* shell = TqAppShell::installed()) {
            shell->openChatWithInfo(info, org);
            // Returning here keeps the event to one route, so the same chat is not opened by the
            // shell and by the notification's listeners too.
            return;
        }
        // Without a shell (a page tried in a window of its own) the main
        // window's conversation list, when there is one, hears it directly.
        TqNotification::post(org ? org->domain() : std::string(), info);
    }

private:
    // The state of an answer (a missing one as not parsed).
    template <class Response>
    static std::function<void(std::shared_ptr<Response>)> answerOf(AnswerCallback cb) {
        // Fits any response with a stateCode and an optional stateDesc. The page's callback runs
        // in either case, so a page waiting for its answer, such as one holding its send button
        // disabled, is released on a missing response too.
        return [cb = std::move(cb)](std::shared_ptr<Response> response) {
            if (!response) {
                cb(tq::kStateNotParsed, {});
                return;
            }
            cb(response->stateCode, response->stateDesc.value_or(std::string()));
        };
    }
    // The bus is looked up at each call and not kept, so this object holds no reference to it.
    static TqOrgBus& orgs() { return TqBuzManager::share().orgBuz(); }
};

}  // namespace

// Reports no invitations, which a page cannot tell from an organisation that has none.
void TqContactsServices::allContactInvitationsWithOrg(const Org&, InvitationsCallback cb) {
    cb({});
}

// The changing requests answer with an error code, so a service that does not implement them never
// looks as if it had done the work.
void TqContactsServices::acceptContactInvitation(const Org&, std::uint64_t, AnswerCallback cb) {
    cb(tq::kStateNetworkError, {});
}

void TqContactsServices::deleteContactInvitation(const Org&, std::uint64_t, AnswerCallback cb) {
    cb(tq::kStateNetworkError, {});
}

// The callback runs inside this call, so a caller must have set its own state before it asks.
void TqContactsServices::inviteContactByMobile(const Org&, const std::string&, const std::string&,
                                               const std::string&, AnswerCallback cb) {
    cb(tq::kStateNetworkError, {});
}

// Takes the counts the groups already carry and asks no bus. Groups with the same dialogId share
// one entry and the last wins: 5 followed by 7 gives 7. Groups without an id all fall under the
// empty key.
void TqContactsServices::countGroupMembersByGroups(const std::vector<TqModelGroup>& groups,
                                                   const Org&, MemberCountsCallback cb) {
    std::map<std::string, std::int32_t> counts;
    for (const TqModelGroup& group : groups) {
        counts[group.dialogId.value_or(std::string())] = group.memberCount;
    }
    cb(std::move(counts));
}

void TqContactsServices::alertSheet(QWidget*, const QString&, const QString&) {}

// Replaces the previous reader for the whole process; passing an empty function removes it, and
// currentConversations then returns nothing.
void TqContactsServices::setConversationReader(ConversationReader reader) {
    contactsConversationReader() = std::move(reader);
}

// Made at the first call, and C++ guarantees a single construction even when threads race for it.
// The static keeps its own reference, so the object survives when the last page lets go of its
// copy.
std::shared_ptr<TqContactsServices> TqContactsServices::standard() {
    static const auto services = std::make_shared<StandardContactsServices>();
    return services;
}

// Having no root is a valid answer, so the receiver must check the optional before using it.
void TqContactsServices::getRootOrgStructWithOrg(const Org& /*org*/, StructCallback cb) {
    cb(std::nullopt);
}
