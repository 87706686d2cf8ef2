#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Contact/TqModelContactInvitation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqPtclNotifyQRCodeStatusChanged;
class TqPtclNotifyClientLoginWithQRCode;
class TqPtclNotifyForceLogout;
class TqPtclNotifyCrossServerOrgModified;
class TqRespQueryUpdatePackage;

// The business layer's in-process events, one struct each: `kName` is the
// notification's name, the members are its values. Posted with
// TqNotification::post(domain, event) and observed with
// TqNotification::observe<Event>(callback, domain), on the main thread. The
// domain is the organisation's; the account pushes and the update offer have
// none (""). Observers get the poster's values, never a copy of their own to
// change.

// --- Accounts and connections -----------------------------------------------

// A connection state of a domain without an account (the login panes'
// directory-server queries); `stateDesc` when the transport gave a reason.
struct TqSocketStateEvent {
    static constexpr const char* kName = "NFCSocketState";
    std::int32_t stateCode = 0;
    std::optional<std::string> stateDesc;
};

// The state of the shown login code.
struct TqQRCodeStatusEvent {
    static constexpr const char* kName = "NFCQRCodeStatus";
    std::shared_ptr<const TqPtclNotifyQRCodeStatusChanged> notification;
};

// The phone confirmed the code; the login mobile is its loginName by then.
struct TqLoginWithQRCodeEvent {
    static constexpr const char* kName = "NFCLoginWithQRCode";
    std::shared_ptr<const TqPtclNotifyClientLoginWithQRCode> notification;
};

// The server logged the client out; every organisation is logged out by
// then. `domain` names the connection it came from.
struct TqForceLogoutEvent {
    static constexpr const char* kName = "NFCForceLogout";
    std::shared_ptr<const TqPtclNotifyForceLogout> notification;
    std::string domain;
};

// The server changed the user's organisation list.
struct TqCrossServerEvent {
    static constexpr const char* kName = "NFCCrossServer";
    std::shared_ptr<const TqPtclNotifyCrossServerOrgModified> notification;
};

// A client update is offered: the whole answer.
struct TqUpdatePackageEvent {
    static constexpr const char* kName = "NFCUpdatePackage";
    std::shared_ptr<const TqRespQueryUpdatePackage> update;
};

// --- Conversations and messages ---------------------------------------------

// What changed in the conversations of a TqUpdateConversationEvent. The
// numbers are the ones the conversation list has always been told.
enum class TqConversationUpdate : std::int32_t {
    unreadCounts = 0,
    newMessages = 1,
    removedMessages = 2,
    draft = 3,
    dialogRecords = 4,  // from the server
    pinned = 5,
    groupData = 6,
    historyPage = 7,  // the last message of a page fetched from the server
};

// Conversations changed; the entries may be partial (only what changed).
struct TqUpdateConversationEvent {
    static constexpr const char* kName = "NFCUpdateConversation";
    std::vector<TqModelConversation> conversations;
    TqConversationUpdate update = TqConversationUpdate::unreadCounts;
};

// Conversations that are gone, by dialog id.
struct TqRemoveConversationEvent {
    static constexpr const char* kName = "NFCRemoveConversation";
    std::vector<std::string> conversations;
};

// Messages by dialog id.
using TqMessagesByDialog = std::map<std::string, std::vector<TqModelUserMessage>>;

// Messages stored, with the mute flag of the batch and, for each group
// dialog in which the batch mentioned the user, the group's at-reply list
// after the last such mention.
struct TqAddMessagesEvent {
    static constexpr const char* kName = "NFCAddMessages";
    TqMessagesByDialog messages;
    std::int32_t mute = 0;
    std::map<std::string, std::vector<std::int64_t>> atReplys;
};

// Messages changed (a sending message announces itself with mute 1).
struct TqUpdateMessagesEvent {
    static constexpr const char* kName = "NFCUpdateMessages";
    TqMessagesByDialog messages;
    std::int32_t mute = 0;
};

struct TqRemoveMessagesEvent {
    static constexpr const char* kName = "NFCRemoveMessages";
    TqMessagesByDialog messages;
};

// Read counts changed: the models carry msgId, serverId, dialogId, allCount
// and readedCount.
struct TqUpdateMessageUnreadEvent {
    static constexpr const char* kName = "NFCUpdateMessageUnread";
    TqMessagesByDialog messages;
};

// Progress of an upload of a message's attachment or of the documents:
// the resource id the caller gave, 0 to 100.
struct TqResourceStateEvent {
    static constexpr const char* kName = "NFCResourceState";
    std::string resId;
    double progress = 0;
};

// --- Groups --------------------------------------------------------------------

// A group's data changed. `type` says where the change came from when the
// caller said (kGroupSettingType: the user's own group settings, which open
// group-settings views do not reload for), else it is empty.
inline constexpr const char* kGroupSettingType = "groupSetting";
struct TqUpdateGroupEvent {
    static constexpr const char* kName = "NFCUpdateGroup";
    std::string dialogId;
    TqModelGroup group;
    std::string type;
};

// A group's members changed: the members as they now are, or none when
// members were removed (observers then only learn that it changed).
struct TqModifyGroupMembersEvent {
    static constexpr const char* kName = "NFCModifyGroupMembers";
    std::string dialogId;
    std::vector<TqModelGroupMember> members;
};

// --- Contacts, directory, workbench -------------------------------------------

// The stored contacts were replaced.
struct TqContactListEvent {
    static constexpr const char* kName = "NFCContactList";
    std::vector<TqModelContact> contactList;
};

// The contact invitations were replaced; the unread count is 0 without any.
struct TqContactInvitationListEvent {
    static constexpr const char* kName = "NFCContactInvitationList";
    std::vector<TqModelContactInvitation> contactInvitationList;
    std::int64_t unReadCount = 0;
};

// The own card changed.
struct TqQueryOrgCardEvent {
    static constexpr const char* kName = "NFCQueryOrgCard";
    TqModelOrgCard card;
};

// The workbench list of the domain was replaced.
struct TqGetWorkBenchListEvent {
    static constexpr const char* kName = "NFCGetWorkBenchList";
};

// Every event above, for code that handles them all alike (the event test
// goes over this list; a new event joins it).
template <class... Events>
struct TqEventList {};
using TqBuzEventTypes =
    TqEventList<TqSocketStateEvent, TqQRCodeStatusEvent, TqLoginWithQRCodeEvent, TqForceLogoutEvent,
                TqCrossServerEvent, TqUpdatePackageEvent, TqUpdateConversationEvent,
                TqRemoveConversationEvent, TqAddMessagesEvent, TqUpdateMessagesEvent,
                TqRemoveMessagesEvent, TqUpdateMessageUnreadEvent, TqResourceStateEvent,
                TqUpdateGroupEvent, TqModifyGroupMembersEvent, TqContactListEvent,
                TqContactInvitationListEvent, TqQueryOrgCardEvent, TqGetWorkBenchListEvent>;
