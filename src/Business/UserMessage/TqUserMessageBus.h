#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Business/ClientServerSyncTask.h"
#include "Business/TqBaseBus.h"
#include "Business/UserMessage/TqMentionScanner.h"
#include "Business/UserMessage/TqMessageAlerts.h"
#include "TqProtocol/Base/TqResNetMgrProtocol.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqDBGroup;
class TqGlobalSettingsBus;
class TqModelConversation;
class TqModelGroupMember;
class TqOrganizationManager;
class TqPlatMgr;
class TqRespAddTopDialog;
class TqRespDeleteTopDialog;
class TqRespQueryCombinedMessage;
class TqRespQueryHistoryMsgs;
class TqRespQueryMessageUnreadCount;
class TqRespQueryUserDialog;
class TqRespSendInstantMessage;
class TqServiceManager;
class UserNotifier;
struct TqModelDialogBeedReadInfo;
struct TqModelMessageReadNotifyItem;
struct TqModelResourceInfo;

// The business object of messages. Incoming: batches (live pushes and the
// synchronisation's), changed and removed messages, read positions and read
// counts from the server, the desktop notifications of new messages, and
// the read receipts still pending after a login. Requests: sending (with
// the attachments uploaded first), pages of a dialog's messages and media
// from the store or the server, drafts, pins, read marks, revokes, read
// receipts, merged chat records, the JSON behind rich messages and the
// deletion of group messages. Created sixth by the business manager.
//
// Every incoming batch is one transaction on the organisation's store; what
// the interface is told ("NFCUpdateConversation", "NFCAddMessages",
// "NFCUpdateMessages", "NFCRemoveMessages", "NFCUpdateMessageUnread";
// object the domain) is posted after it, and only when it committed: a
// rolled-back batch posts nothing, and a pushed batch that was not stored is
// left unacknowledged so that the server sends it again. The deal…
// operations run on the caller's thread (the protocol-response queue for
// pushes, the synchronisation's queue for its batches); notifications are
// built on the service queue.
//
// Requests return at once and work on the service queue; a completion,
// when given, runs once on the main queue. What an answer implies is
// stored before the completion runs. Models cross queues as copies.
class TqUserMessageBus final : public TqBaseBus {
public:
    // Mention kinds kept in a group's at-reply list (TqMentionScanner's).
    static constexpr std::int32_t kAtMe = TqMentionScanner::kAtMe;
    static constexpr std::int32_t kReplyMe = TqMentionScanner::kReplyMe;
    static constexpr std::int32_t kAtAll = TqMentionScanner::kAtAll;

    // Results of the notification rules (TqMessageAlerts's).
    static constexpr std::int32_t kNotPushable = TqMessageAlerts::kNotPushable;
    static constexpr std::int32_t kPushAlways = TqMessageAlerts::kPushAlways;
    static constexpr std::int32_t kPushUnlessMuted = TqMessageAlerts::kPushUnlessMuted;

    // Kinds of a notification request: the first for a live message, again
    // once the conversation's name was fetched, again once the sender's
    // member record was fetched.
    static constexpr std::int32_t kNotifyFirst = 0;
    static constexpr std::int32_t kNotifyNamed = 1;
    static constexpr std::int32_t kNotifyMember = 2;

    // Servers from this version on honour a conversation's mute flag.
    static constexpr std::int64_t kMuteFlagServerVersion = TqMessageAlerts::kMuteFlagServerVersion;

    using DialogsCallback = std::function<void(std::shared_ptr<TqRespQueryUserDialog>)>;
    using MemberCallback = std::function<void(std::optional<TqModelGroupMember> member,
                                              std::int32_t stateCode, std::string description)>;

    // A page and whether it came from the store.
    using PageCallback =
        std::function<void(std::shared_ptr<TqRespQueryHistoryMsgs> page, bool fromStore)>;
    // The read detail: unread and read members (none unless the query
    // succeeded), the answer's code and description.
    using ReadDetailCallback =
        std::function<void(std::optional<std::vector<TqModelGroupMember>> unread,
                           std::optional<std::vector<TqModelGroupMember>> read,
                           std::int32_t stateCode, std::string description)>;
    using UploadFinish = std::function<void(std::int32_t code, std::optional<std::string> desc)>;
    using UploadProgress = std::function<void(double percent)>;

    // The neighbours the bus asks, each answering on the main queue.
    struct Peers {
        // The conversation bus: the dialog records of the ids, stored. Empty:
        // nameless dialogs stay so (logged).
        std::function<void(std::vector<std::string> dialogIds,
                           std::shared_ptr<LocalOrganization> org, DialogsCallback cb)>
            queryUserDialog;
        // The group bus: a member of a group fetched from the server and
        // stored. Empty: the member is taken as not found.
        std::function<void(std::string userUniId, std::string dialogId,
                           std::shared_ptr<LocalOrganization> org, MemberCallback cb)>
            queryQunMember;
        // The one-line summary of a message (the UI utilities'); empty: the
        // text trimmed.
        std::function<std::string(const TqModelUserMessage&)> abstractMessage;
        // The resource bus's upload. Empty: every upload fails (-13).
        std::function<void(TqModelResourceInfo info, std::shared_ptr<LocalOrganization> org,
                           UploadFinish finish, UploadProgress progress)>
            uploadResourceInfo;
        // The resource bus's fetch of JSON from a URL, answering once on the
        // protocol-response queue. Empty: every fetch fails (-13).
        std::function<void(std::string url, std::shared_ptr<LocalOrganization> org,
                           TqResNetMgrProtocol::UrlResponse cb)>
            responseFromUrl;
    };

    // Registers the five message pushes with the service manager's
    // dispatcher. `notifier` null: no desktop notifications.
    TqUserMessageBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr,
                     TqOrganizationManager& organizations, TqGlobalSettingsBus& settings,
                     std::shared_ptr<UserNotifier> notifier, Peers peers);
    ~TqUserMessageBus() override;

    // --- Incoming messages ---

    // A batch of the synchronisation: mute 0, summary notification.
    bool dealAddMessages(std::vector<TqModelUserMessage> messages, const std::string& domain);
    // Stores a batch in one transaction (a known message rewritten in
    // place), corrects each type against its dialog, records mentions of
    // the user in the group's at-reply list, refreshes each dialog's
    // conversation; then the notifications, the fetch of missing names and
    // the posts. False when the batch was not stored (nothing posted); an
    // empty batch does nothing and answers true.
    bool dealInnerAddMessages(std::vector<TqModelUserMessage> messages, const std::string& domain,
                              std::int32_t mute, bool fromSync);

    // The user's name mention "@name" and quote marker "【引文】\nname" in a
    // group, from the user's member record there; nothing without a name.
    static std::optional<std::array<std::string, 2>> atMeReplyMeStrByDialogId(
        std::string_view dialogId, std::string_view userUniId, TqDBGroup& groups);
    // The UTF-16 range of the first occurrence of the mention in the text,
    // when it ends the text or is followed by punctuation or white space;
    // nothing otherwise (a later occurrence is not looked at).
    static std::optional<TqTextRange> includeAtMeStrInText(std::string_view text,
                                                           std::string_view atMeStr);

    // --- Desktop notifications ---

    // 0 read; 1 marked to ignore mute; else 0 when muted, 2 when not.
    static std::int32_t isPushableMessage(const TqModelUserMessage& message, std::int32_t mute);
    // 2, or 0 for a conversation muted (flag 2) on a server that honours it.
    std::int32_t isPushableConversation(const TqModelConversation& conversation,
                                        const std::string& domain) const;
    // The notification of one message, built on the service queue.
    void pushLocalNotificationMsg(TqModelUserMessage message, std::string domain, std::int32_t mute,
                                  TqModelConversation conversation, std::int32_t type);
    // The one notification of a synchronisation: "%d个新通知".
    void pushpushLocalNotificationSyncMsgs(std::int32_t count, const std::string& domain,
                                           const TqModelConversation& conversation);
    // Takes away the dialog's notifications up to that server id.
    void removePushNotification(const std::string& dialogId, std::uint64_t serverId);

    // --- Changes, removals and reads ---

    // Changed messages stored in place; "NFCUpdateMessages".
    bool dealUpdateMessages(std::vector<TqModelUserMessage> messages, const std::string& domain);
    // The synchronisation's removals: with unread counts.
    bool dealRemoveMessages(std::vector<TqModelUserMessage> messages, const std::string& domain);
    // Removes messages named by msgId, or by server id and record domain;
    // "NFCRemoveMessages", then with `notifyRead` the dialogs' unread counts
    // and at-reply lists ("NFCUpdateConversation", update 0).
    bool dealInnerRemoveMessages(std::vector<TqModelUserMessage> messages,
                                 const std::string& domain, bool notifyRead);
    // Dialogs read elsewhere up to a message: marked read, marks cleared,
    // notifications taken away; "NFCUpdateConversation", update 0.
    bool dealSyncDialogBeenReads(const std::vector<TqModelDialogBeedReadInfo>& positions,
                                 const std::string& domain);
    // Read counts of messages; "NFCUpdateMessageUnread".
    bool dealMessageUnreadCount(const std::vector<TqModelMessageReadNotifyItem>& items,
                                const std::string& domain);

    // The synchronisation task's road into the store: a batch's added,
    // changed and removed messages through dealAddMessages,
    // dealUpdateMessages and dealRemoveMessages (each its own transaction,
    // in that order), read positions through dealSyncDialogBeenReads. The
    // writer holds the bus weakly: once the bus is gone it stores nothing
    // and answers false, so the run reports the loss.
    ClientServerSyncTask::MessageWriter syncMessageWriter() const;

    // Sends again, per dialog, the read receipts the server has not
    // acknowledged; on the service queue.
    void busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org) override;

    // --- Sending ---

    // Sends a new message or resends a failed one: on the caller's thread
    // it is stamped (time, client id, sender, read, type matching its
    // dialog), marked sending and announced; then stored, its attachments
    // uploaded side by side, sent, and the answer stored. `cb` hears the
    // answer first, then the conversation and the message are announced
    // again. A failed upload fails the message (the upload's code) without
    // sending it; the send completes once however many uploads fail.
    void sendMessage(TqModelUserMessage& message,
                     const std::optional<TqModelConversation>& conversation,
                     const std::shared_ptr<LocalOrganization>& org,
                     TqRespCallback<TqRespSendInstantMessage> cb);

    // --- Pages, drafts, pins, read marks and revoke ---

    // Up to `count` messages older than `sendTime` (0: the newest) from the
    // store; the server's page, from `serverId`, when the store has none.
    void getHistoryMsgs(const std::string& dialogId, std::int64_t sendTime, std::uint64_t serverId,
                        std::int32_t count, const std::shared_ptr<LocalOrganization>& org,
                        PageCallback cb);
    // The server's page older than `serverId` (all bits set: older than the
    // oldest stored message), stored as read; its first message announced
    // as the dialog's last one (update 7).
    void queryHistoryMsgs(const std::string& dialogId, std::uint64_t serverId, std::int32_t count,
                          const std::shared_ptr<LocalOrganization>& org,
                          TqRespCallback<TqRespQueryHistoryMsgs> cb);
    // Up to `count` stored messages newer than `sendTime`, oldest first;
    // never the server's.
    void getNewMsgs(const std::string& dialogId, std::int64_t sendTime, std::uint64_t serverId,
                    std::int32_t count, const std::shared_ptr<LocalOrganization>& org,
                    PageCallback cb);
    // Replaces the dialog's draft (none: cleared); announced first (update 3).
    void resetDraftMessage(std::optional<TqModelUserMessage> draft, const std::string& dialogId,
                           const std::shared_ptr<LocalOrganization>& org,
                           std::function<void()> cb = {});
    // Removes one message locally.
    void removeMessage(const TqModelUserMessage& message,
                       const std::shared_ptr<LocalOrganization>& org);
    void lastMessageByDialogId(const std::string& dialogId,
                               const std::shared_ptr<LocalOrganization>& org,
                               std::function<void(std::optional<TqModelUserMessage>)> cb);
    // Pin and unpin on the server; the stored top flag follows a success.
    void addTopDialog(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                      TqRespCallback<TqRespAddTopDialog> cb);
    void deleteTopDialog(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                         TqRespCallback<TqRespDeleteTopDialog> cb);
    // Marks the dialog read up to its greatest stored server id, clears a
    // group's mentions, tells the server and takes away the notifications.
    // `sync`: on the caller's thread.
    void markDialogBeenRead(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org, bool sync);
    // Revokes a sent message; removed locally once the server agreed.
    void revokeMessage(const TqModelUserMessage& message,
                       const std::shared_ptr<LocalOrganization>& org,
                       TqRespCallback<TqRespDataBase> cb);

    // The JSON URL of a rich message's text: from its last "http:" (else
    // "https:") up to the next white space, with "/json/" in place of its
    // last "/" unless it holds one already.
    static std::optional<std::string> contentUrlForCurrentMessage(
        const TqModelUserMessage& message);
    // Where the picture of a URL is kept, as the resource bus keeps it: the
    // MD5 of the URL (one trailing "/" dropped) in the image folder; nothing
    // for an empty URL.
    std::optional<std::string> filePathForURL(const std::string& url,
                                              const std::string& domain) const;

    // --- Receipts, media, merged records, URLs and group deletions ---

    // Reports received messages read: marked reported (1) first, accepted
    // (3) once the server agreed.
    void modifyMessageBeenReadList(std::vector<TqModelUserMessage> messages,
                                   const std::string& dialogId,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   TqRespCallback<TqRespDataBase> cb);
    // The receipt counts of own messages, stored.
    void queryMessageUnreadCount(std::vector<TqModelUserMessage> messages,
                                 const std::string& dialogId,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 TqRespCallback<TqRespQueryMessageUnreadCount> cb);
    // Who of a group has read an own message; members not stored locally
    // are fetched first. The counts are stored; `cb` runs once per call.
    void queryMessageReadStatusDetail(const TqModelUserMessage& message,
                                      const std::shared_ptr<LocalOrganization>& org,
                                      ReadDetailCallback cb);
    // Media of one type ("image", "doc") after / before a server id, from
    // the store, else from the server (then stored and read again).
    void getNewMedia(const std::string& dialogId, const std::string& type, std::uint64_t serverId,
                     std::int32_t count, const std::shared_ptr<LocalOrganization>& org,
                     PageCallback cb);
    void getHistoryMedia(const std::string& dialogId, const std::string& type,
                         std::uint64_t serverId, std::int32_t count,
                         const std::shared_ptr<LocalOrganization>& org, PageCallback cb);
    // A page of a merged chat record; nothing stored.
    void QueryCombinedMessage(std::uint64_t combinedMessageId, std::int32_t pageNo,
                              std::int32_t pageSize, const std::shared_ptr<LocalOrganization>& org,
                              TqRespCallback<TqRespQueryCombinedMessage> cb);
    // The JSON behind a rich-media or mail message, kept as its extra cache.
    // Fetched only over http(s) from the organisation's own hosts, without
    // credentials in the URL. `cb` runs once on the main thread: 0 with the
    // text, or a failure code (an answer without JSON text too).
    void getUrlFromMessage(
        const TqModelUserMessage& message, const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::int32_t code, std::optional<std::string> json)> cb);
    // What a peer's link inside a message may be fetched from: http(s), one
    // of the organisation's own servers, no credentials in the URL.
    static bool isOrganizationContentUrl(const std::string& url,
                                         const std::shared_ptr<LocalOrganization>& org);
    // Deletes group messages on the server, one request per dialog; removed
    // locally where the server agreed. `cb` runs once, with the first
    // failure or else the last answer; an empty list does nothing.
    void deleteQunMessages(std::vector<TqModelUserMessage> messages,
                           const std::shared_ptr<LocalOrganization>& org,
                           TqRespCallback<TqRespDataBase> cb);

    // The insides (TqUserMessageBusState.h, TqUserMessageRequests.h),
    // shared by the bus's source files; not for callers.
    struct State;
    struct Requests;

private:
    void registNotifyBlock(TqServiceManager& serviceManager);

    std::shared_ptr<State> state_;
    std::shared_ptr<Requests> requests_;
};
