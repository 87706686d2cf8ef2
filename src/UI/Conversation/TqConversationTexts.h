#pragma once

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "UI/Conversation/TqConversationItemUIModel.h"

class TqModelConversation;
class TqModelUserMessage;

// The texts of a conversation row, as pure functions of their inputs.
namespace tq {

inline constexpr std::uint32_t kSummaryGrey = 0xAAAAAA;
inline constexpr std::uint32_t kSummaryRed = 0xF80000;

// The time text of a row whose update time is `updateTime` (milliseconds),
// `now` being the current time in milliseconds, in `zone`: "HH:mm" today,
// "昨天" the day before, the weekday name 2 to 7 days back, else "MM/dd" in
// this year and "yy/MM/dd" in another (empty for the epoch itself, and for
// an update time of 0).
QString conversationTimeText(std::uint64_t updateTime, std::int64_t now, const QTimeZone& zone);
// The same, `today` being the current day in `zone`.
QString conversationTimeText(std::uint64_t updateTime, const QDate& today, const QTimeZone& zone);

// Whether the summary of `message` waits for its sender's name: a received,
// non-system message of a group or mass-sending dialog.
bool summaryNeedsSenderPrefix(const TqModelUserMessage& message);

// The summary line of a conversation as coloured runs: the count of a muted
// group, its last mention mark, the draft or failure mark, then the
// message's one-line summary with the sender prefix ("name: ") in front.
// Empty without a message to show.
std::vector<TqSummaryRun> conversationSummary(const TqModelConversation& conversation,
                                              const std::optional<std::string>& prefix);

// Whether a conversation is with a person of another organisation: a
// one-to-one dialog whose id does not name `domain` after its last "@".
// The server names the organisation in every person's id, so an id that
// names none is no member of this one either.
bool isOuterConversation(const TqModelConversation& conversation, const std::string& domain);

}  // namespace tq
