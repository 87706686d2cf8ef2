#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"

class TqDBConnection;
class TqDBGroup;
class TqModelGroup;
class TqDBUserMessage;

// The one writer of what a conversation shows as unread: the read flags of
// its messages, the unread count read back from them and, for a group, the
// marks of the messages that mentioned the user (its at-reply list). Every
// change answers the conversation as far as it changed: its dialog id, its
// unread count and, where the marks changed, a group carrying them; the
// message bus posts that. Synchronous on the caller's queue, inside the
// caller's transaction where it has one; posts nothing.
class TqReadState {
public:
    TqReadState(TqDBUserMessage& messages, TqDBGroup& groups)
        : messages_(messages), groups_(groups) {}

    // The dialog read up to and with `serverId` (on this device, or another
    // device's read position from the server): the marks up to it go.
    // Nothing when the read flags were not stored.
    std::optional<TqModelConversation> readUpTo(const std::string& dialogId,
                                                std::uint64_t serverId);

    // The dialog read up to its newest message; answers that message's
    // server id, 0 when the dialog has none (then nothing changes).
    std::uint64_t readAll(const std::string& dialogId);

    // A message of the dialog is gone: its mark goes with it. With
    // `recount` the answer is the conversation with its unread count read
    // again (and the marks when they changed); without, nothing.
    std::optional<TqModelConversation> removed(const std::string& dialogId, std::uint64_t serverId,
                                               bool recount);

    // An unread group message mentioned the user (`kind` as the mention
    // scanner answers): answers the group's marks after it.
    std::vector<std::int64_t> mentioned(const std::string& dialogId, std::uint64_t serverId,
                                        std::int32_t kind);

    // The unread counts of the dialogs (0 for one with none), in the
    // caller's transaction.
    std::map<std::string, std::int64_t> unreadCounts(TqDBConnection& db,
                                                     std::span<const std::string> dialogIds);

    // A conversation carrying only an unread count and, when given, marks.
    static TqModelConversation changed(const std::string& dialogId, std::int64_t unread,
                                       std::optional<std::vector<std::int64_t>> marks);
    // The group a conversation carries its marks in.
    static std::shared_ptr<const TqModelGroup> groupWithMarks(std::vector<std::int64_t> marks);

private:
    // The group's marks after dropping the one of `serverId` (with `upTo`
    // every one up to it); nothing for a single dialog or unchanged marks.
    std::optional<std::vector<std::int64_t>> dropMarks(const std::string& dialogId,
                                                       std::uint64_t serverId, bool upTo);

    TqDBUserMessage& messages_;
    TqDBGroup& groups_;
};
