/*
 * Checks the conversation model on its own, with no database involved. Two helpers build models
 * whose messages have only a send time set, since time and pin flag are what the ordering tests
 * turn on. The tests then go from the time derived from last message and draft, through the list
 * order that follows that time, to copying a stored dialog into a new or an already filled model,
 * and end with the account check on the dialog type.
 */
#include "TqDB/Conversation/TqModelConversation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

// An absent time gives no message at all, while 0 gives a message whose time is 0. The cases below
// need both, since the first leaves updateMsg() empty and the second does not.
std::shared_ptr<const TqModelUserMessage> sentAt(std::optional<std::uint64_t> time) {
    if (!time) {
        return nullptr;
    }
    auto message = std::make_shared<TqModelUserMessage>();
    message->sendTime = *time;
    return message;
}

TqModelConversation conversation(const std::string& id, std::int32_t topFlag,
                                 std::optional<std::uint64_t> last,
                                 std::optional<std::uint64_t> draft = std::nullopt) {
    TqModelConversation c;
    c.dialogId = id;
    c.topFlag = topFlag;
    c.lastMsg = sentAt(last);
    c.draftMsg = sentAt(draft);
    return c;
}

TEST(TqModelConversationTest, UpdateTimeIsTheLastMessageUnlessADraftIsNewer) {
    struct Case {
        std::optional<std::uint64_t> last;
        std::optional<std::uint64_t> draft;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {100, 200, 200},
        {200, 200, 200},
        {300, 100, 300},
        {0, 300, 300},                    // a last message without a time
        {0, std::nullopt, 0},             // … and no draft
        {std::nullopt, 50, 50},           // only a draft
        {std::nullopt, std::nullopt, 0},  // neither
        {400, std::nullopt, 400},
    };
    for (const auto& c : cases) {
        const auto model = conversation("d", 0, c.last, c.draft);
        // A missing time prints as 18446744073709551615 in the failure text, because -1 is
        // converted to the unsigned type.
        EXPECT_EQ(model.updateTime(), c.expected)
            << "last " << c.last.value_or(-1) << ", draft " << c.draft.value_or(-1);
        // What the list shows under the name: the draft whenever there is one.
        const auto& shown = model.updateMsg();
        ASSERT_EQ(shown != nullptr, c.last.has_value() || c.draft.has_value());
        if (shown) {
            EXPECT_EQ(shown->sendTime, c.draft ? *c.draft : *c.last);
        }
    }
}

TEST(TqModelConversationTest, TheListShowsPinnedFirstThenTheNewestAndADraftMovesItsConversationUp) {
    // Flag 2 goes first, then flag 1 (800 before 50), then flag 0, where a draft at 1000 puts a
    // last message of 200 ahead of 900. The conversation without messages counts as time 0 and
    // ends the list.
    std::vector<TqModelConversation> list = {
        conversation("old", 0, 100),
        conversation("pinned-old", 1, 50),
        conversation("new", 0, 900),
        conversation("drafted", 0, 200, 1000),
        conversation("pinned-higher", 2, 10),
        conversation("pinned-new", 1, 800),
        conversation("empty", 0, std::nullopt),
    };
    std::stable_sort(list.begin(), list.end(), TqModelConversation::listOrder);
    std::vector<std::string> order;
    for (const auto& c : list) {
        order.push_back(*c.dialogId);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"pinned-higher", "pinned-new", "pinned-old",
                                               "drafted", "new", "old", "empty"}));
}

TEST(TqModelConversationTest, AUserDialogReplacesTheDialogFieldsAndKeepsWhatTheListFilledIn) {
    TqModelUserDialog dialog;
    dialog.dialogId = "u1@example.org";
    dialog.dialogType = TqModelConversation::kSinglePerson;
    // Keeping just the low 32 bits of 1 << 40 would give 0 and unpin the dialog, so the copy has
    // to clamp the value.
    dialog.topFlag = std::int64_t{1} << 40;  // wider than the model's flag
    dialog.topTime = 1'700'000'000'123;
    dialog.name = "Li Lei";
    dialog.photoResId = "photo";
    dialog.remarkName = "lei";
    dialog.dialogGroupIdList = std::vector<std::int64_t>{7, 8};
    dialog.displayRule = "rule";
    dialog.dialogEnded = 1;
    dialog.muteFlag = 2;

    TqModelConversation model = conversation("u1@example.org", 0, 500, 600);
    model.unReadCount = 4;
    model.copyUserDialog(dialog);

    // One set of checks covers both ways in: copying over a model that already holds messages and
    // an unread count, and constructing from the dialog alone.
    const TqModelConversation fresh(dialog);
    const TqModelConversation& copied = model;
    for (const auto* c : {&copied, &fresh}) {
        EXPECT_EQ(c->dialogId, "u1@example.org");
        EXPECT_EQ(c->dialogType, TqModelConversation::kSinglePerson);
        // Still pinned, at the model's highest flag.
        EXPECT_EQ(c->topFlag, std::numeric_limits<std::int32_t>::max());
        EXPECT_EQ(c->topTime, 1'700'000'000'123u);
        EXPECT_EQ(c->name, "Li Lei");
        EXPECT_EQ(c->photoResId, "photo");
        EXPECT_EQ(c->remarkName, "lei");
        EXPECT_EQ(c->dialogGroupIdList, (std::vector<std::int64_t>{7, 8}));
        EXPECT_EQ(c->displayRule, "rule");
        EXPECT_EQ(c->dialogEnded, 1);
        EXPECT_EQ(c->muteFlag, 2);
    }
    EXPECT_EQ(model.lastMsg->sendTime, 500u);
    EXPECT_EQ(model.draftMsg->sendTime, 600u);
    EXPECT_EQ(model.unReadCount, 4);
    EXPECT_FALSE(fresh.lastMsg);
}

TEST(TqModelConversationTest, PublicAccountsAreTypesThreeAndFour) {
    // The range goes past 3 and 4 on both sides, so a check such as type >= 3 would fail at 5.
    for (std::int32_t type = -2; type <= 5; ++type) {
        TqModelConversation c;
        c.dialogType = type;
        EXPECT_EQ(c.isGongHao(), type == 3 || type == 4) << type;
    }
}

}  // namespace
