#pragma once

#include <QtCore/QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Contact/TqModelContactInvitation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"

class LocalOrganization;
class QString;
class QWidget;
class TqResImageSource;
struct TqOpenConversationEvent;

// What the contacts pages (the organisation browser, the personal contacts)
// use of the business layer and of other areas' windows, in one seam so
// that tests drive them with a recording fake. Every answer arrives on the
// main thread, once; the pages guard their own.
class TqContactsServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using StructCallback = std::function<void(std::optional<TqModelOrgStruct> node)>;
    using ChildrenCallback = std::function<void(
        std::vector<TqModelOrgStruct> members, std::vector<TqModelOrgStruct> departments,
        std::int32_t stateCode, std::optional<std::string> stateDesc)>;
    using CountCallback = std::function<void(std::int32_t count, std::int32_t stateCode)>;
    using ChainCallback = std::function<void(std::optional<std::vector<TqModelOrgStruct>> chain)>;
    // The state code and the changed departments of a successful check.
    using ModifiedCallback =
        std::function<void(std::int32_t stateCode, std::vector<std::int64_t> structIds)>;
    using ContactsCallback = std::function<void(std::vector<TqModelContact> contacts)>;

    virtual ~TqContactsServices() = default;

    // --- The directory ---
    // The department (0: the one the user sits in), or none.
    virtual void getOrganizationStructById(std::int64_t structId, const Org& org,
                                           StructCallback cb) = 0;
    // The organisation's root department, or none (the default: none, for
    // services that serve no organisation tree).
    virtual void getRootOrgStructWithOrg(const Org& org, StructCallback cb);
    // The visible member entries and the departments below a department;
    // once from the store, and again after the server's answer for a
    // department marked for refresh.
    virtual void childrenOrgStructWithParent(const TqModelOrgStruct& parent, const Org& org,
                                             ChildrenCallback cb) = 0;
    // The cached member count at once; a count the server reports later
    // goes to `cb`.
    virtual std::int32_t countOrgMembersByStruct(const TqModelOrgStruct& node, const Org& org,
                                                 CountCallback cb) = 0;
    // The departments from the root down to the node, or none.
    virtual void orgStructChainWithOrgStruct(const TqModelOrgStruct& node, const Org& org,
                                             ChainCallback cb) = 0;
    // Marks the departments changed on the server for refresh.
    virtual void queryModifiedStruct(const Org& org, ModifiedCallback cb) = 0;
    // The organisation's profile hides member counts.
    virtual bool isHideOrgMemberCount(const Org& org) = 0;

    // --- Personal contacts ---
    // The stored contacts of the organisation.
    virtual void allContactsWithOrg(const Org& org, ContactsCallback cb) = 0;

    // --- Contact invitations ---
    // These and the group counts answer, unless overridden, as for an
    // organisation without a route (nothing listed, -13, the groups' own
    // figures), so that the fakes of other pages' tests need not name them.
    using InvitationsCallback = std::function<void(std::vector<TqModelContactInvitation>)>;
    // An answer's state code (0 success) and description (may be empty).
    using AnswerCallback = std::function<void(std::int32_t stateCode, std::string stateDesc)>;
    // The stored ones, hidden ones left out, the newest change first.
    virtual void allContactInvitationsWithOrg(const Org& org, InvitationsCallback cb);
    virtual void acceptContactInvitation(const Org& org, std::uint64_t invitationId,
                                         AnswerCallback cb);
    virtual void deleteContactInvitation(const Org& org, std::uint64_t invitationId,
                                         AnswerCallback cb);
    virtual void inviteContactByMobile(const Org& org, const std::string& mobile,
                                       const std::string& name, const std::string& message,
                                       AnswerCallback cb);

    // --- Groups ---
    using MemberCountsCallback = std::function<void(std::map<std::string, std::int32_t>)>;
    // The groups' member counts by dialog id, in one answer: a broadcast
    // group's own figure, any other's members in the store. Nothing of the
    // groups is written.
    virtual void countGroupMembersByGroups(const std::vector<TqModelGroup>& groups, const Org& org,
                                           MemberCountsCallback cb);

    // --- The kit ---
    // An information sheet with "确定" on `window`; unless overridden, none.
    virtual void alertSheet(QWidget* window, const QString& message, const QString& info);

    // --- The chat tab ---
    // The organisation's conversation list as the chat tab holds it, in its
    // order, at once (empty until the tab has read it).
    virtual std::vector<TqModelConversation> currentConversations(const Org& org) = 0;
    // The standard services read that list through `reader`, which the chat
    // tab installs (it lives in a layer above this one); none: empty lists.
    using ConversationReader = std::function<std::vector<TqModelConversation>(const Org& org)>;
    static void setConversationReader(ConversationReader reader);

    // --- Other areas' windows ---
    // The application's card popup (TqCardPopup): the card beside `rect`,
    // a rectangle in `parentWindow`'s coordinates.
    virtual void showCardDetail(const Org& org, QWidget* parentWindow, const std::string& userUniId,
                                const std::string& name, const std::string& photoResId,
                                const QRect& rect) = 0;
    virtual void hideCardDetail() = 0;
    // The main window on the organisation with that chat open.
    virtual void openChatWithInfo(const TqOpenConversationEvent& info, const Org& org) = 0;
    // Where avatars come from; null: the resource bus.
    virtual TqResImageSource* imageSource() { return nullptr; }

    // The business manager's objects and the application's windows.
    static std::shared_ptr<TqContactsServices> standard();
};
