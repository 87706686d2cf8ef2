/*
 * Gives names to the numbers on the wire: command codes identify the kind of a request or
 * notification, and state codes go with a text for the user in a refusal. The two are separate
 * number spaces, so 1101 is both a command (kUserSendCheckCodeSMS) and a state (kAlreadyContact).
 * Success is state 0, which has no constant here.
 */
#pragma once

#include <cstdint>

// Command codes the dev server answers or sends, and the state codes it
// answers with when it refuses something.
namespace tqdev {

// The 32-bit base type is needed, since codes such as 1001103 do not fit in 16 bits. The enum is
// unscoped, so its values convert to std::uint32_t without a cast. Apart from kEcho, what the
// client requests has 1 as its third digit from the end and what the server sends unasked has 2,
// as in 9101 and 9201.
enum Command : std::uint32_t {
    // TqDevClient writes this code, kGetRandom and kLoginMobilePassword as plain numbers (7108,
    // 7101, 3106), so a change here has to be made there too.
    kInitConnection = 7108,
    kBindSession = 3105,
    kQueryRealServerList = 1001103,
    // Comes before kLoginMobilePassword in a password login: its answer carries the `svalue` that
    // salts the password form.
    kGetRandom = 7101,
    kLoginMobilePassword = 3106,
    kGetQRCode = 1002101,
    kLoginWithQRCode = 3109,
    kReconnect = 3102,
    kLogout = 3103,
    kUserSendCheckCodeSMS = 1101,
    kRegisterWithCheckCode = 1103,
    kIsMobileRegistered = 1104,
    kModifyDeviceTokenStatus = 1106,
    kQueryUpdatePackage = 7102,
    kQueryOnlineStatusByUserUniId = 1123,
    kSubmitFeedback = 7103,
    kQueryThirdPartyAppList = 7109,
    kSyncRequest = 4108,
    kSyncUserMessage = 4102,
    kSyncGroup = 4106,
    kSyncTopDialog = 4107,
    kQueryPermanentDialogIds = 5118,
    kQueryDialogBeenRead = 5119,
    kQueryCard = 2109,
    kQueryContactList = 2115,
    kQueryContactInvitationList = 2126,
    kQueryOrgDefaultData = 14127,
    kQueryModifiedStruct = 14128,
    kQueryOrgConfig = 14142,
    // The directory area (with 2109, 14127, 14128 and 14142 above).
    kModifyCard = 2110,
    kGetBizcardDetail = 2128,
    kCreateModifyRemark = 2131,
    kQueryOrgEntity = 14103,
    kQueryOrgDataByStructIdList = 14129,
    kSearchOrgMember = 14130,
    kQueryMyPayAccountList = 14131,
    kQueryMembersByOrgMemberIds = 14144,
    kCountVisableOrgMembers = 14148,
    kQueryOrgStructChain = 14149,
    kQueryOrgMemberByUserUniId = 14150,
    kQueryMemberOrgAuthority = 14151,
    // The message area.
    kSendInstantMessage = 5101,
    kQueryHistoryMsgs = 5104,
    kQueryNewMsgs = 5105,
    kDeleteQunMessages = 5110,
    kAddTopDialog = 5114,
    kDeleteTopDialog = 5115,
    kMarkDialogBeenRead = 5116,
    kQueryUserDialog = 5117,
    kRevokeMessage = 5121,
    kModifyMessageBeenRead = 5127,
    kQueryMessageUnreadCount = 5128,
    kQueryCombinedMessage = 5129,
    // Contacts, documents and favourites.
    kDeleteContact = 2119,
    kInviteContactByMobile = 2121,
    kInviteContactByUserUniId = 2122,
    kAcceptContactInvitation = 2123,
    kDeleteContactInvitation = 2127,
    kMarkInvitationsBeenRead = 2130,
    kCreateDocument = 13101,
    kQueryPreDocuments = 13102,
    kDeleteDocument = 13103,
    kSaveToMyDocuments = 13104,
    kCreateFavorite = 11101,
    kRemoveFavorite = 11102,
    kQueryPreFavorite = 11103,
    kQueryNewFavorite = 11104,
    // The group area.
    kGroupCreateQun = 9101,
    kGroupAddMember = 9102,
    kGroupExit = 9103,
    kGroupRemoveMember = 9104,
    kGroupModifyInfo = 9105,
    kGroupDismiss = 9106,
    kGroupUpdateData = 9109,
    kGroupSetManager = 9110,
    kQueryQunMembers = 9112,
    kGroupGagMembers = 9118,
    kGroupTransferOwner = 9120,
    kQueryQunList = 9123,
    kQueryMessageReadStatusDetail = 9130,
    // Answered at once by the connection itself with {"stateCode": 0}: round
    // trips that measure the client's stack, not the server's state.
    kEcho = 9999,
    // Server notifications.
    kNotifyQRCodeStatusChanged = 1002201,
    kNotifyClientLoginWithQRCode = 1002202,
    kNotifyForceLogout = 3203,
    kNotifyCrossServerOrgModified = 14203,
    kNotifyBatchSync = 4201,
    kNotifyInstantMessage = 5201,
    kNotifyInstantMessages = 5202,
    kNotifyDialogBeenRead = 5206,
    kNotifyRevokeMessage = 5207,
    kNotifyMessageUnreadCount = 5208,
    kNotifyCreateQun = 9201,
    // From 9201 to 9206 the notifications mirror the group commands 9101 to 9106, so 9202 belongs
    // to 9102. The pairing does not hold beyond that, nor for messages: kRevokeMessage is 5121 but
    // its notification 5207.
    kNotifyAddQunMember = 9202,
    kNotifyMemberExitQun = 9203,
    kNotifyRemoveQunMember = 9204,
    kNotifyModifyQun = 9205,
    kNotifyDismissQun = 9206,
    kNotifyModifyQunMember = 9207,
    kNotifyModifyQunMembers = 9208,
};

// `desc` points to a string literal, which lives as long as the program, so copies of a StateCode
// need no care about ownership.
struct StateCode {
    std::int32_t code;
    const char* desc;
};

inline constexpr StateCode kUnsupported{1, "不支持的请求"};
inline constexpr StateCode kBadRequest{2, "请求格式错误"};
// The text says that the connection has not done its handshake, while the next one says that a
// handshake was tried and failed.
inline constexpr StateCode kHandshakeNeeded{3, "连接未握手"};
inline constexpr StateCode kHandshakeFailed{4, "握手失败"};
inline constexpr StateCode kNoSuchUser{101, "用户不存在"};
inline constexpr StateCode kWrongPassword{2, "密码错误"};
inline constexpr StateCode kBadAuthToken{103, "认证失败"};
inline constexpr StateCode kNotMember{104, "不是该组织的成员"};
inline constexpr StateCode kBadSession{105, "会话无效"};
inline constexpr StateCode kBadQRCode{106, "二维码无效"};
inline constexpr StateCode kBadCheckCode{107, "验证码错误"};
inline constexpr StateCode kAlreadyRegistered{108, "手机号已注册"};
inline constexpr StateCode kWrongServer{109, "服务器标识不符"};
inline constexpr StateCode kNotAllowed{110, "无权操作"};
// The text uses the same Chinese word as kBadSession, but here it means a conversation, there a
// login session.
inline constexpr StateCode kNoSuchDialog{111, "会话不存在"};
inline constexpr StateCode kNoSuchMessage{112, "消息不存在"};
inline constexpr StateCode kNoSuchContact{113, "联系人不存在"};
inline constexpr StateCode kNoSuchDocument{114, "文档不存在"};
inline constexpr StateCode kNoSuchFavorite{115, "收藏不存在"};
// The contact area's own: the client re-reads its contact list after 1101
// and 1103, and reports 1101, 1103 and 1104 to the user as success.
inline constexpr StateCode kAlreadyContact{1101, "已经是联系人"};
inline constexpr StateCode kNoSuchInvitation{1102, "邀请不存在"};
// The text tells the user that the other side had already invited them and that the two are now
// contacts, which is why the client treats this refusal as a success.
inline constexpr StateCode kInvitedByPeer{1103, "对方已邀请你，已互为联系人"};
inline constexpr StateCode kAlreadyInvited{1104, "已发出邀请，等待对方接受"};
// The resource area.
inline constexpr StateCode kNoSuchResource{800, "资源不存在"};
inline constexpr StateCode kResourceExists{801, "资源已存在"};
inline constexpr StateCode kResourceDigest{802, "文件校验失败"};
// Covers two cases in one code: parts that are missing and parts in the wrong order.
inline constexpr StateCode kResourceParts{803, "分片不完整或顺序错误"};
inline constexpr StateCode kTransferFinished{804, "传输已完成"};
inline constexpr StateCode kResourceRange{805, "请求范围无效"};
inline constexpr StateCode kShortSessionOnly{806, "文件只在短连接上传输"};
// Continues the general series that stops at 115 above, not the 800 series of the resource area.
// With 116 and 117 taken, the next number free in that series is 118.
inline constexpr StateCode kNoSuchGroup{116, "群不存在"};
inline constexpr StateCode kNotGroupMember{117, "不是群成员"};

}  // namespace tqdev
