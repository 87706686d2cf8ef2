#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqConversationTexts.h"

namespace {

// Milliseconds of a local time in `zone`.
std::int64_t localMillisAt(const QTimeZone& zone, int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toMSecsSinceEpoch();
}

TEST(ConversationTimeTextTest, EachBranchOnLocalCalendarDays) {
    const QTimeZone zone(8 * 3600);
    // Tuesday 15 December 2026, 10:00 local time.
    const std::int64_t now = localMillisAt(zone, 2026, 12, 15, 10, 0);
    struct Case {
        const char* what;
        std::uint64_t time;
        std::int64_t now;
        QString expected;
    };
    const std::int64_t newYear = localMillisAt(zone, 2027, 1, 1, 0, 30);
    const Case cases[] = {
        {"today", static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 15, 8, 5)), now,
         "08:05"},
        {"a minute before midnight yesterday",
         static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 14, 23, 59)), now, "昨天"},
        {"two days back", static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 13, 12, 0)), now,
         "星期日"},
        {"seven days back", static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 8, 0, 0)), now,
         "星期二"},
        {"eight days back", static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 7, 23, 59)),
         now, "12/07"},
        {"an earlier year", static_cast<std::uint64_t>(localMillisAt(zone, 2025, 12, 31, 9, 0)),
         now, "25/12/31"},
        {"across the year boundary: yesterday",
         static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 31, 23, 50)), newYear, "昨天"},
        {"across the year boundary: eight days back",
         static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 24, 0, 0)), newYear, "26/12/24"},
        {"a later day this year",
         static_cast<std::uint64_t>(localMillisAt(zone, 2026, 12, 20, 9, 0)), now, "12/20"},
        {"a later day next year", static_cast<std::uint64_t>(localMillisAt(zone, 2027, 1, 2, 9, 0)),
         now, "27/01/02"},
        {"no time", 0, now, ""},
        {"the epoch itself (below a second)", 999, now, ""},
        {"a second after the epoch", 1000, now, "70/01/01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tq::conversationTimeText(c.time, c.now, zone), c.expected);
    }
}

TEST(ConversationTimeTextTest, DaysFollowTheZone) {
    // 23:30 UTC on 14 December is the 15th at +8 but still the 14th at UTC.
    const std::int64_t message = localMillisAt(QTimeZone::utc(), 2026, 12, 14, 23, 30);
    const std::int64_t now = localMillisAt(QTimeZone::utc(), 2026, 12, 15, 3, 0);
    EXPECT_EQ(tq::conversationTimeText(static_cast<std::uint64_t>(message), now, QTimeZone::utc()),
              "昨天");
    EXPECT_EQ(
        tq::conversationTimeText(static_cast<std::uint64_t>(message), now, QTimeZone(8 * 3600)),
        "07:30");
}

QString joined(const std::vector<TqSummaryRun>& runs) {
    QString text;
    for (const auto& run : runs) {
        text += QStringLiteral("<%1>").arg(run.rgb == tq::kSummaryRed ? "R" : "G") + run.text;
    }
    return text;
}

TEST(ConversationSummaryTest, RunsInOrderWithTheirColours) {
    auto message = [](std::int32_t sendingState, std::int32_t contentType) {
        TqModelUserMessage m = *tqMessageAt(100);
        m.message = "hello";
        m.sendingState = sendingState;
        m.contentType = contentType;
        return std::make_shared<const TqModelUserMessage>(m);
    };
    struct Case {
        const char* what;
        TqModelConversation conversation;
        std::optional<std::string> prefix;
        QString expected;
    };
    auto make = [&](std::shared_ptr<const TqModelUserMessage> last, int unread,
                    std::shared_ptr<const TqModelGroup> group) {
        TqModelConversation c = tqConversation("G", 0, 0, unread, group ? 0 : 2);
        c.lastMsg = std::move(last);
        c.group = std::move(group);
        return c;
    };
    auto withDraft = make(message(0, 0), 0, tqGroup(0, {10, 1}));
    {
        TqModelUserMessage draft = *message(-1, 0);
        draft.sendTime = 200;
        draft.message = "draft text";
        withDraft.draftMsg = std::make_shared<const TqModelUserMessage>(draft);
    }
    const Case cases[] = {
        {"plain", make(message(0, 0), 3, nullptr), std::nullopt, "<G>hello"},
        {"a muted group counts its unread", make(message(0, 0), 3, tqGroup(1)), std::nullopt,
         "<G>[3条]<G>hello"},
        {"a muted group without unread", make(message(0, 0), 0, tqGroup(1)), std::nullopt,
         "<G>hello"},
        {"the last mark names the kind", make(message(0, 0), 0, tqGroup(0, {10, 1, 20, 2})),
         std::nullopt, "<R>[有人回复我]<G>hello"},
        {"a draft with a mention mark", withDraft, std::nullopt,
         "<R>[有人@我]<R>[草稿]<G>draft text"},
        {"a failed message", make(message(-2, 0), 0, nullptr), std::nullopt, "<R> ! <G>hello"},
        {"a failed message of content type 4 has no mark", make(message(-2, 4), 0, nullptr),
         std::nullopt, ""},
        {"the sender prefix", make(message(0, 0), 0, nullptr), std::string("Ann: "),
         "<G>Ann: hello"},
        {"an empty prefix", make(message(0, 0), 0, nullptr), std::string(), "<G>hello"},
        {"no message", make(nullptr, 2, tqGroup(1)), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = joined(tq::conversationSummary(c.conversation, c.prefix));
        if (std::string(c.what).find("content type 4") != std::string::npos) {
            EXPECT_FALSE(text.contains(" ! "));
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }
}

TEST(ConversationOuterFlagTest, OnlyAnotherOrganisationsPersonIsFlagged) {
    struct Case {
        const char* dialogId;
        std::int32_t dialogType;
        bool outer;
    };
    for (const Case& c :
         {Case{"u9@b.example", 2, true}, Case{"u9@a.example", 2, false}, Case{"u9", 2, true},
          Case{"", 2, false}, Case{"Qun-1@b.example", 0, false}}) {
        SCOPED_TRACE(c.dialogId);
        auto conversation = tqConversation(c.dialogId, 0, 0, 0, c.dialogType);
        EXPECT_EQ(tq::isOuterConversation(conversation, "a.example"), c.outer);
    }
}

}  // namespace
