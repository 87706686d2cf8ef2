#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// The rules that decide which desktop notifications a stored batch of
// messages raises: a live batch notifies each dialog's newest message that
// may be told about; a synchronised batch raises one summary counting the
// new messages that may be told about. Pure: the caller hands in what the
// store and the organisation's profile said, and delivers the result.
class TqMessageAlerts {
public:
    // Whether a message or a conversation may be told about.
    static constexpr std::int32_t kNotPushable = 0;
    static constexpr std::int32_t kPushAlways = 1;
    static constexpr std::int32_t kPushUnlessMuted = 2;

    // Servers from this version on honour a conversation's mute flag.
    static constexpr std::int64_t kMuteFlagServerVersion = 398000;

    // Not when read; always when marked to ignore mute; else not when the
    // batch is muted, and only unless its conversation is muted otherwise.
    static std::int32_t pushableMessage(const TqModelUserMessage& message, std::int32_t mute);
    // Not for a conversation muted (flag 2) on a server that honours the
    // flag; otherwise unless muted.
    static std::int32_t pushableConversation(const TqModelConversation& conversation,
                                             std::int64_t serverVersion);

    // A synchronised dialog's newly stored messages that may be told about.
    struct FreshCount {
        std::int32_t always = 0;
        std::int32_t unlessMuted = 0;

        // Counts a newly stored message as it came from the server.
        void count(const TqModelUserMessage& message, std::int32_t mute);
    };

    // The summary of a synchronised batch: how many messages it tells of,
    // and the dialog whose conversation it opens.
    struct Summary {
        std::int32_t count = 0;
        std::string dialogId;
    };
    // Nothing when no counted message may be told about. Dialogs without a
    // conversation in `conversations` are left out; the summary opens the
    // last of the others (in dialog id order).
    static std::optional<Summary> syncSummary(
        const std::map<std::string, FreshCount>& fresh,
        const std::map<std::string, TqModelConversation>& conversations,
        std::int64_t serverVersion);

    // A live batch: each dialog's newest message that may be told about
    // (the first of equal send times), oldest first. Dialogs without a
    // conversation in `conversations` are left out.
    static std::vector<TqModelUserMessage> liveCandidates(
        const TqMessagesByDialog& messages, std::int32_t mute,
        const std::map<std::string, TqModelConversation>& conversations);
};
