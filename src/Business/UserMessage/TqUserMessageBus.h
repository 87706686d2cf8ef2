#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/TqBaseBus.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqModelConversation;
class TqModelGroupMember;
struct TqModelResourceInfo;
class TqPlatMgr;
class TqRespAddTopDialog;
class TqRespDeleteTopDialog;
class TqRespQueryCombinedMessage;
class TqRespQueryHistoryMsgs;
class TqRespQueryMessageUnreadCount;
class TqRespSendInstantMessage;
class TqServiceManager;

// The business object of messages: sending (with the attachments uploaded
// first), pages of a dialog's messages and media from the store or the
// server, drafts, pins, read marks, revokes, read receipts, merged chat
// records, the JSON behind rich messages and the deletion of group
// messages. Created sixth by the business manager.
//
// Requests return at once and work on the service queue; a completion,
// when given, runs once on the main queue. What an answer implies is
// stored before the completion runs. Models cross queues as copies.
class TqUserMessageBus final : public TqBaseBus {
public:
    // A page and whether it came from the store.
    using PageCallback =
        std::function<void(std::shared_ptr<TqRespQueryHistoryMsgs> page, bool fromStore)>;
    using MemberCallback = std::function<void(std::optional<TqModelGroupMember> member,
                                              std::int32_t stateCode, std::string description)>;
    // The read detail: unread and read members (none unless the query
    // succeeded), the answer's code and description.
    using ReadDetailCallback =
        std::function<void(std::optional<std::vector<TqModelGroupMember>> unread,
                           std::optional<std::vector<TqModelGroupMember>> read,
                           std::int32_t stateCode, std::string description)>;
    using UploadFinish = std::function<void(std::int32_t code, std::optional<std::string> desc)>;
    using UploadProgress = std::function<void(double percent)>;

    // The neighbours the requests ask; each answers on the main queue. An
    // empty one is replaced by the bus's own way (see each).
    struct RequestPeers {
        // The group bus: a member fetched from the server and stored. Empty:
        // the member is taken as not found.
        std::function<void(std::string userUniId, std::string dialogId,
                           std::shared_ptr<LocalOrganization> org, MemberCallback cb)>
            queryQunMember;
        // The resource bus's upload. Empty: the resource service's transfer
        // manager directly.
        std::function<void(TqModelResourceInfo info, std::shared_ptr<LocalOrganization> org,
                           UploadFinish finish, UploadProgress progress)>
            uploadResourceInfo;
        // Removes messages from the store and announces it (the bus's
        // removal of changed messages). Empty: rows and media rows removed,
        // "NFCRemoveMessages" posted.
        std::function<void(std::vector<TqModelUserMessage> messages, const std::string& domain,
                           bool notifyRead)>
            removeMessages;
        // Takes away the dialog's desktop notifications up to a server id.
        std::function<void(const std::string& dialogId, std::uint64_t serverId)>
            removePushNotification;
    };

    TqUserMessageBus(TqServiceManager& serviceManager, TqPlatMgr& platMgr, RequestPeers peers = {});
    ~TqUserMessageBus() override;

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
    // Where the picture of a URL is kept: the MD5 of the URL (one trailing
    // "/" dropped) in the image folder; nothing for an empty URL.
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
    // credentials in the URL.
    void getUrlFromMessage(
        const TqModelUserMessage& message, const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::int32_t code, std::optional<std::string> json)> cb);
    // Deletes group messages on the server, one request per dialog; removed
    // locally where the server agreed. `cb` runs once, with the first
    // failure or else the last answer; an empty list does nothing.
    void deleteQunMessages(std::vector<TqModelUserMessage> messages,
                           const std::shared_ptr<LocalOrganization>& org,
                           TqRespCallback<TqRespDataBase> cb);

    // The inside of the requests (TqUserMessageRequests.h), shared by the
    // bus's source files; not for callers.
    struct Requests;

private:
    std::shared_ptr<Requests> requests_;
};
