/*
 * Checks the rules that decide which messages the user is told of, on plain values without a store
 * or a bus. A message is first classed by its read flag, its ignore-mute mark and the mute of its
 * batch; the conversation's own flag and the server version are applied after that. A synchronised
 * batch feeds these classes into FreshCount per dialog and syncSummary turns them into one total,
 * while a live batch goes through liveCandidates, which picks single messages.
 */
#include "Business/UserMessage/TqMessageAlerts.h"

#include <gtest/gtest.h>

namespace {

using Alerts = TqMessageAlerts;

// The defaults give an unread message without the ignore-mute mark, so a case names only what
// departs from that.
TqModelUserMessage alertMessage(const std::string& dialogId, std::uint64_t serverId,
                                std::uint64_t sendTime, std::int32_t beenRead = 0,
                                std::int32_t ignoreMute = 0) {
    TqModelUserMessage m;
    m.dialogId = dialogId;
    m.serverId = serverId;
    m.sendTime = sendTime;
    m.beenRead = beenRead;
    m.ignoreMute = ignoreMute;
    return m;
}

TqModelConversation alertConversation(const std::string& dialogId, std::int32_t muteFlag = 0) {
    TqModelConversation c;
    c.dialogId = dialogId;
    c.muteFlag = muteFlag;
    return c;
}

TEST(TqMessageAlertsTest, AMessageIsToldOfUnlessReadOrMutedAndAMarkedOneAlways) {
    struct Case {
        std::int32_t beenRead, ignoreMute, mute, expected;
    };
    const Case cases[] = {
        {0, 0, 0, Alerts::kPushUnlessMuted}, {0, 0, 1, Alerts::kNotPushable},
        {0, 1, 0, Alerts::kPushAlways},      {0, 1, 1, Alerts::kPushAlways},
        {1, 1, 0, Alerts::kNotPushable},     {1, 0, 0, Alerts::kNotPushable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            Alerts::pushableMessage(alertMessage("d", 1, 1, c.beenRead, c.ignoreMute), c.mute),
            c.expected)
            << c.beenRead << c.ignoreMute << c.mute;
    }
    // A conversation's mute flag counts only on servers that honour it.
    struct ConversationCase {
        std::int32_t muteFlag;
        std::int64_t serverVersion;
        std::int32_t expected;
    };
    // Only flag 2 on a server at or above the constant silences. One version lower the same flag
    // has no effect, and flag 1 has none even at the constant.
    const ConversationCase conversations[] = {
        {2, Alerts::kMuteFlagServerVersion, Alerts::kNotPushable},
        {2, Alerts::kMuteFlagServerVersion - 1, Alerts::kPushUnlessMuted},
        {1, Alerts::kMuteFlagServerVersion, Alerts::kPushUnlessMuted},
        {0, 0, Alerts::kPushUnlessMuted},
    };
    for (const auto& c : conversations) {
        EXPECT_EQ(Alerts::pushableConversation(alertConversation("d", c.muteFlag), c.serverVersion),
                  c.expected)
            << c.muteFlag << " " << c.serverVersion;
    }
}

TEST(TqMessageAlertsTest, ASynchronisedBatchCountsWhatMayBeToldAndOpensTheLastDialog) {
    const std::int64_t honours = Alerts::kMuteFlagServerVersion;
    std::map<std::string, Alerts::FreshCount> fresh;
    fresh["a"].count(alertMessage("a", 1, 1), 0);        // unless muted
    fresh["a"].count(alertMessage("a", 2, 2, 0, 1), 0);  // always
    fresh["b"].count(alertMessage("b", 3, 3), 0);        // unless muted, but b is muted
    fresh["b"].count(alertMessage("b", 4, 4, 0, 1), 0);  // always
    fresh["c"].count(alertMessage("c", 5, 5, 1), 0);     // read: not counted
    fresh["z"].count(alertMessage("z", 6, 6), 0);        // no conversation: left out
    const std::map<std::string, TqModelConversation> conversations = {
        {"a", alertConversation("a")},
        {"b", alertConversation("b", 2)},
        {"c", alertConversation("c")}};

    // a gives 1 + 1 = 2, b only its always message, c nothing: 3 in all. The dialog is c although
    // it added nothing, because it is the last key of the conversations; z, the last key of the
    // counts, has no conversation to open.
    auto summary = Alerts::syncSummary(fresh, conversations, honours);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->count, 3);
    EXPECT_EQ(summary->dialogId, "c");
    // On an older server the muted conversation's messages count too.
    EXPECT_EQ(Alerts::syncSummary(fresh, conversations, honours - 1)->count, 4);

    // Nothing to tell: no summary, even with conversations to open.
    std::map<std::string, Alerts::FreshCount> silent;
    // Here the batch's mute of 1 keeps the message out of the count, while b's message is counted
    // but silenced by its conversation. Either way the total is 0 and there is no summary.
    silent["a"].count(alertMessage("a", 1, 1), 1);
    silent["b"].count(alertMessage("b", 3, 3), 0);
    EXPECT_FALSE(Alerts::syncSummary(silent, {{"b", alertConversation("b", 2)}}, honours));
    EXPECT_FALSE(Alerts::syncSummary({}, conversations, honours));
}

TEST(TqMessageAlertsTest, ALiveBatchTellsOfEachDialogsNewestPushableMessageOldestFirst) {
    const TqMessagesByDialog batch = {
        {"a", {alertMessage("a", 1, 30), alertMessage("a", 2, 50, 1), alertMessage("a", 3, 40)}},
        {"b", {alertMessage("b", 4, 10), alertMessage("b", 5, 10)}},
        {"c", {alertMessage("c", 6, 99, 1)}},
        {"z", {alertMessage("z", 7, 5)}},
    };
    const std::map<std::string, TqModelConversation> conversations = {
        {"a", alertConversation("a")},
        {"b", alertConversation("b")},
        {"c", alertConversation("c")}};

    std::vector<std::uint64_t> told;
    // Unpushable messages are dropped before the newest is chosen: in a, message 2 has time 50 but
    // is read, so 3 with time 40 is taken. The picks are then ordered by time across dialogs, b's
    // 10 before a's 40.
    for (const auto& m : Alerts::liveCandidates(batch, 0, conversations)) {
        told.push_back(m.serverId);
    }
    // a: 3 (2 is read); b: the first of equal times; c: read; z: no
    // conversation.
    EXPECT_EQ(told, (std::vector<std::uint64_t>{4, 3}));

    // A muted batch tells only of messages marked to ignore it.
    const TqMessagesByDialog muted = {
        {"a", {alertMessage("a", 1, 30), alertMessage("a", 8, 20, 0, 1)}}};
    // Message 1 is newer, 30 against 20, but the mute drops it, so the older marked message 8 is
    // the dialog's pick.
    auto marked = Alerts::liveCandidates(muted, 1, conversations);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].serverId, 8u);
}

}  // namespace
