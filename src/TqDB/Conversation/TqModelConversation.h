#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqMessageSyncModels.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqModelGroup;

// One entry of the conversation list: a single chat, a group or a public
// account. The dialog's attributes are what the conversation table keeps;
// the last message, the draft, the group and the unread count are filled by
// whoever shows the list, from the message and group tables and the editor,
// as shared snapshots that nobody changes (a list of thousands stays small
// and copies cheaply). A value: copy it to hand it to another queue.
class TqModelConversation {
public:
    // Kinds of conversation (dialogType). Other values come from the
    // server's dialogs and are kept as they came.
    // A row made for a message or a permanent dialog id before the dialog
    // itself is known.
    static constexpr std::int32_t kPlaceholder = -2;
    static constexpr std::int32_t kGroup = 0;
    // A group of mode 1 or 2.
    static constexpr std::int32_t kBroadcastGroup = 1;
    static constexpr std::int32_t kSinglePerson = 2;
    static constexpr std::int32_t kPublicAccount = 3;
    static constexpr std::int32_t kPublicAccountOther = 4;

    TqModelConversation() = default;
    // `initWithUserDialog:`: the dialog's eleven fields.
    explicit TqModelConversation(const TqModelUserDialog& dialog);

    // The dialog's eleven fields into this model; the last message, draft,
    // group and unread count stay.
    void copyUserDialog(const TqModelUserDialog& dialog);

    // The time that orders the list: the last message's send time unless a
    // draft is newer (or the last message has no time), then the draft's; 0
    // with neither.
    std::uint64_t updateTime() const;
    // The draft when there is one, else the last message.
    const std::shared_ptr<const TqModelUserMessage>& updateMsg() const;
    // A public account (dialog type 3 or 4).
    bool isGongHao() const;

    // The list's order: a higher top flag first, then the later update
    // time. True when `a` goes before `b`; equal entries keep their order
    // under a stable sort.
    static bool listOrder(const TqModelConversation& a, const TqModelConversation& b);
    // The same rule over the two keys alone, for a sort of the keys.
    static bool listOrderOfKeys(std::int32_t topFlagA, std::uint64_t updateTimeA,
                                std::int32_t topFlagB, std::uint64_t updateTimeB);

    // What a person card of a conversation shows.
    static constexpr std::int32_t memberType() { return 3; }
    const std::optional<std::string>& userUniId() const { return dialogId; }
    std::int32_t registered() const { return 1; }
    std::int32_t status() const { return 0; }

    // The stored attributes (the table `conversation`).
    std::optional<std::string> dialogId;
    std::optional<std::string> displayRule;
    std::int32_t dialogType = kGroup;
    // Pinned when non-zero; the list shows higher values first.
    std::int32_t topFlag = 0;
    // When it was pinned, as the server gives it.
    std::uint64_t topTime = 0;
    // The display name (the group's name for a group).
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    std::optional<std::string> remarkName;
    // Kept as the server's dialog carries it.
    std::optional<std::vector<std::int64_t>> dialogGroupIdList;
    std::int32_t muteFlag = 0;
    std::int32_t dialogEnded = 0;

    // Filled by the business core and the list, never stored here.
    std::shared_ptr<const TqModelUserMessage> lastMsg;
    std::shared_ptr<const TqModelUserMessage> draftMsg;
    // The group of a group conversation.
    std::shared_ptr<const TqModelGroup> group;
    std::int32_t unReadCount = 0;
};
