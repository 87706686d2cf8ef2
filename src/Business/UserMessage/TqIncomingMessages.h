#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqMessageAlerts.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqDBConversation;
class TqDBGroup;
class TqDBUserMessage;

// Stores an incoming batch of messages (a push or a synchronisation's) in
// one transaction of the organisation's store: each message stored (a
// known one rewritten in place), its type corrected against its dialog,
// group messages searched for mentions of the user (TqMentionScanner) and
// marked in the group's at-reply list, each dialog's conversation made or
// refreshed with its unread count. It posts nothing and raises no
// notification: it answers what was stored, and the message bus tells the
// interface and the desktop from that. Synchronous, on the caller's queue.
class TqIncomingMessages {
public:
    // The tables of the organisation's open store.
    struct Tables {
        TqDBUserMessage& messages;
        TqDBGroup& groups;
        TqDBConversation& conversations;
    };

    // What a committed batch stored.
    struct Outcome {
        // The batch by dialog id, types corrected.
        TqMessagesByDialog messages;
        // Each dialog's conversation as stored, with its last message, its
        // unread count and, where the batch mentioned the user, a group
        // carrying the at-reply list. None for messages without a dialog id.
        std::map<std::string, TqModelConversation> conversations;
        // Per group dialog the batch mentioned the user in: the group's
        // at-reply list after the last such mention.
        std::map<std::string, std::vector<std::int64_t>> atReplys;
        // Synchronised batches: per dialog, the newly stored messages that
        // may be told about, as they came; groups the user silenced are left
        // out.
        std::map<std::string, TqMessageAlerts::FreshCount> fresh;
        // Dialogs whose conversation has no name yet.
        std::vector<std::string> nameless;
    };

    // Nothing when the transaction rolled back: then nothing of the batch
    // is stored. `userUniId` is the own user's; `mute` the batch's.
    static std::optional<Outcome> store(const Tables& tables,
                                        std::vector<TqModelUserMessage> messages,
                                        std::string_view userUniId, std::int32_t mute,
                                        bool fromSync);
};
