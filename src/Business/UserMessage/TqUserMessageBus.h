#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Business/TqBaseBus.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqDBGroup;
class TqGlobalSettingsBus;
class TqModelConversation;
class TqModelGroupMember;
class TqOrganizationManager;
class TqPlatMgr;
class TqRespQueryUserDialog;
class TqServiceManager;
class UserNotifier;
struct TqModelDialogBeedReadInfo;
struct TqModelMessageReadNotifyItem;

// The business object of messages: incoming batches (live pushes and the
// synchronisation's), changed and removed messages, read positions and
// read counts from the server, the desktop notifications of new messages,
// and the read receipts still pending after a login. Created sixth by the
// business manager.
//
// Every batch is one transaction on the organisation's store; what the
// interface is told ("NFCUpdateConversation", "NFCAddMessages",
// "NFCUpdateMessages", "NFCRemoveMessages", "NFCUpdateMessageUnread";
// object the domain) is posted after it, and only when it committed: a
// rolled-back batch posts nothing, and a pushed batch that was not stored is
// left unacknowledged so that the server sends it again. The deal…
// operations run on the caller's thread (the protocol-response queue for
// pushes, the synchronisation's queue for its batches); notifications are
// built on the service queue. Models cross queues as copies.
class TqUserMessageBus final : public TqBaseBus {
public:
    // Mention kinds kept in a group's at-reply list.
    static constexpr std::int32_t kAtMe = 1;
    static constexpr std::int32_t kReplyMe = 2;
    static constexpr std::int32_t kAtAll = 3;

    // Results of the notification rules.
    static constexpr std::int32_t kNotPushable = 0;
    static constexpr std::int32_t kPushAlways = 1;
    static constexpr std::int32_t kPushUnlessMuted = 2;

    // Kinds of a notification request: the first for a live message, again
    // once the conversation's name was fetched, again once the sender's
    // member record was fetched.
    static constexpr std::int32_t kNotifyFirst = 0;
    static constexpr std::int32_t kNotifyNamed = 1;
    static constexpr std::int32_t kNotifyMember = 2;

    // Servers from this version on honour a conversation's mute flag.
    static constexpr std::int64_t kMuteFlagServerVersion = 398000;

    using DialogsCallback = std::function<void(std::shared_ptr<TqRespQueryUserDialog>)>;
    using MemberCallback = std::function<void(std::optional<TqModelGroupMember> member,
                                              std::int32_t stateCode, std::string description)>;

    // The neighbours the bus asks, each answering on the main queue; an
    // empty one is skipped (logged).
    struct Peers {
        // The conversation bus: the dialog records of the ids, stored.
        std::function<void(std::vector<std::string> dialogIds,
                           std::shared_ptr<LocalOrganization> org, DialogsCallback cb)>
            queryUserDialog;
        // The group bus: a member of a group fetched from the server and
        // stored.
        std::function<void(std::string userUniId, std::string dialogId,
                           std::shared_ptr<LocalOrganization> org, MemberCallback cb)>
            queryQunMember;
        // The one-line summary of a message (the UI utilities'); empty: the
        // text trimmed.
        std::function<std::string(const TqModelUserMessage&)> abstractMessage;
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

    // Sends again, per dialog, the read receipts the server has not
    // acknowledged; on the service queue.
    void busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org) override;

private:
    struct State;

    void registNotifyBlock(TqServiceManager& serviceManager);

    std::shared_ptr<State> state_;
};
