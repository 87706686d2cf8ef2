#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"

// One coloured piece of a conversation's summary line.
struct TqSummaryRun {
    QString text;
    std::uint32_t rgb = 0;  // 0xRRGGBB
    bool operator==(const TqSummaryRun&) const = default;
};

// One entry of the conversation list. Entries are compared by identity
// everywhere (the current entry, a pane's entry, index lookups): one
// conversation has exactly one entry object for the life of the list, and
// changes are made on its model in place.
//
// Besides the model it keeps what its row showed last, so that a repaint
// does no work: the time text of one day, and the summary with the sender
// prefix the group lookup answered for one message. Main thread only.
class TqConversationItemUIModel : public std::enable_shared_from_this<TqConversationItemUIModel> {
public:
    explicit TqConversationItemUIModel(TqModelConversation model)
        : conversationModel(std::move(model)) {}
    TqConversationItemUIModel(const TqConversationItemUIModel&) = delete;
    TqConversationItemUIModel& operator=(const TqConversationItemUIModel&) = delete;

    TqModelConversation conversationModel;

    // --- What the row drew; owned by the list's painting side ---
    struct TimeCache {
        std::int64_t day = 0;  // the local day the text was made on
        std::uint64_t updateTime = 0;
        QString text;
    };
    std::optional<TimeCache> timeCache;

    // The sender prefix asked for `prefixMessage` (identity of the message
    // snapshot); `prefix` holds the answer once it came.
    std::shared_ptr<const TqModelUserMessage> prefixMessage;
    std::optional<std::string> prefix;
    // The summary last shown, kept while a prefix is awaited.
    std::vector<TqSummaryRun> shownSummary;
};

using TqConversationItem = std::shared_ptr<TqConversationItemUIModel>;
