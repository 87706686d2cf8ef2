#pragma once

// The names of the business layer's in-process notifications (TqNotification).

// A connection state of a domain without an account (the login panes'
// directory-server queries): object the domain, values "stateCode"
// (std::int32_t) and, when the transport gave one, "stateDesc" (std::string).
inline constexpr const char* kNFCSocketState = "NFCSocketState";
// The server changed the user's organisation list; no object, "userInfo"
// the TqPtclNotifyCrossServerOrgModified when the server sent it.
inline constexpr const char* kNFCCrossServer = "NFCCrossServer";
// Account pushes, no object; "userInfo" holds the server notification
// (std::shared_ptr of its class). The state of the shown login code
// (TqPtclNotifyQRCodeStatusChanged).
inline constexpr const char* kNFCQRCodeStatus = "NFCQRCodeStatus";
// The phone confirmed the code (TqPtclNotifyClientLoginWithQRCode); the
// login mobile is its loginName by then.
inline constexpr const char* kNFCLoginWithQRCode = "NFCLoginWithQRCode";
// The server logged the client out (TqPtclNotifyForceLogout), every
// organisation is logged out by then; "domain" (std::string) names the
// connection it came from.
inline constexpr const char* kNFCForceLogout = "NFCForceLogout";
// Conversations that are gone; object the domain, "conversations"
// (std::vector<std::string>, dialog ids).
inline constexpr const char* kNFCRemoveConversation = "NFCRemoveConversation";
// A group's data changed; object the domain. The group's dialog id to the
// TqModelGroup, and "type" (std::string) when the change says where it came
// from ("groupSetting": the user's own group settings).
inline constexpr const char* kNFCUpdateGroup = "NFCUpdateGroup";
inline constexpr const char* kNFCUpdateGroupTypeKey = "type";
inline constexpr const char* kGroupSettingType = "groupSetting";
// A group's members changed; object the domain. Exactly one entry: the
// group's dialog id to std::vector<TqModelGroupMember>, the members as they
// now are, or empty when members were removed.
inline constexpr const char* kNFCModifyGroupMembers = "NFCModifyGroupMembers";
// The stored contacts were replaced; object the domain, "contactList"
// (std::vector<TqModelContact>) when the list is not empty.
inline constexpr const char* kNFCContactList = "NFCContactList";
// Conversations changed; object the domain. "conversations"
// (std::vector<TqModelConversation>, possibly partial) and "update"
// (std::int32_t): 0 unread counts, 1 new messages, 3 draft, 4 dialog records
// from the server, 6 group data, 7 last message from a history page.
inline constexpr const char* kNFCUpdateConversation = "NFCUpdateConversation";
// Messages stored, changed or removed; object the domain. "messages"
// (std::map<std::string, std::vector<TqModelUserMessage>>, by dialog id).
// Added ones also "mute" (std::int32_t) and "atReplys" (std::map<std::string,
// std::vector<std::int64_t>>, a group's at-reply list after the batch's
// mentions).
inline constexpr const char* kNFCAddMessages = "NFCAddMessages";
inline constexpr const char* kNFCUpdateMessages = "NFCUpdateMessages";
inline constexpr const char* kNFCRemoveMessages = "NFCRemoveMessages";
// Read counts of messages changed: "messages" as above, models carrying
// msgId, serverId, dialogId, allCount and readedCount.
inline constexpr const char* kNFCUpdateMessageUnread = "NFCUpdateMessageUnread";
// Progress of an upload of a message's attachment or of the documents:
// object the domain, values "resId" (std::string, the resource id the caller
// gave) and "progress" (double, 0 to 100).
inline constexpr const char* kNFCResourceState = "NFCResourceState";
// The own card changed: object the domain, value "card" (TqModelOrgCard).
inline constexpr const char* kNFCQueryOrgCard = "NFCQueryOrgCard";

// The contact invitations were replaced: "contactInvitationList" and
// "unReadCount" when there are any.
inline constexpr const char* kNFCContactInvitationList = "NFCContactInvitationList";
// A client update is offered: no object, "update" the whole answer.
inline constexpr const char* kNFCUpdatePackage = "NFCUpdatePackage";
// The workbench list of the domain was replaced; no values.
inline constexpr const char* kNFCGetWorkBenchList = "NFCGetWorkBenchList";
