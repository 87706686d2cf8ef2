/*
 * Checks how the chat table model reacts to added, updated, sent, removed and paged-in messages:
 * row order, time headers, read receipts, sender headers and multi-select. A test pushes messages
 * in through the fixture's add, a model call or a posted notification, then compares the rows with
 * the calls the fakes recorded. The fake table logs its operations as short strings; take()
 * returns that log and empties it, so a take() whose result is dropped clears the setup's
 * operations before the step under test. Service lookups stay pending until the test calls their
 * stored callbacks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Main/TqShellEvents.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// A whole minute ("10:00:00"), then minutes and seconds after it.
constexpr std::uint64_t kViewTen = 1'700'000'040'000;
// Minutes may be negative: the cast wraps modulo 2^64 and the addition wraps back, so sentAt(-1)
// is kViewTen - 60000, one minute before the base.
constexpr std::uint64_t sentAt(int minutes, int seconds = 0) {
    return kViewTen + static_cast<std::uint64_t>(minutes) * 60000 +
           static_cast<std::uint64_t>(seconds) * 1000;
}

using ViewMsg = std::shared_ptr<TqModelUserMessage>;

// Wraps a message for direct dataAddMessages calls, which take shared pointers. It is used where a
// test needs the identity of the object or the extra arguments of that call.
ViewMsg shared(TqModelUserMessage message) {
    return std::make_shared<TqModelUserMessage>(std::move(message));
}

using ViewTable = TqChatMessageTableFixture;

TEST(ChatMessageView, EqualSendTimesKeepArrivalOrderAndEqualIdUpdatesTheRow) {
    ViewTable t;
    // The three share one send time, so arrival order alone can separate them; breaking the tie by
    // id would give 1, 2, 3.
    t.add({tqChatMessage(3, sentAt(0)), tqChatMessage(1, sentAt(0)), tqChatMessage(2, sentAt(0))});
    // These two must land around the tied group: 9 is a minute earlier and goes to the front, 8 a
    // minute later and goes to the back.
    t.add({tqChatMessage(9, sentAt(-1)), tqChatMessage(8, sentAt(1))});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{9, 3, 1, 2, 8}));

    auto changed = tqChatMessage(1, sentAt(0));
    changed.message = "edited";
    t.table.take();
    t.add({changed});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{9, 3, 1, 2, 8}));
    EXPECT_EQ(t.model->dataArray()[2]->userMsg->message, "edited");
    // One refresh and no move. Placed like a newcomer, id 1 would go behind id 2, which has the
    // same time, and the order above would break.
    EXPECT_EQ(t.table.take(), std::vector<std::string>{"refresh 2"});
}

TEST(ChatMessageView, UpdateWithAChangedTimeMovesAndTakesItsHeaderAgainstTheTargetRow) {
    ViewTable t;
    // Neighbours are five minutes apart, so each row starts with a header and a false further down
    // can only come from the move.
    t.add({tqChatMessage(1, sentAt(0)), tqChatMessage(2, sentAt(5)), tqChatMessage(3, sentAt(10))});
    ASSERT_EQ(t.headers(), (std::vector<bool>{true, true, true}));
    t.table.take();

    // Found by msgId only (its time changed): moved behind row 3, whose
    // minute it shares, so it shows no header of its own.
    t.add({tqChatMessage(1, sentAt(10, 30))});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{2, 3, 1}));
    EXPECT_EQ(t.headers(), (std::vector<bool>{true, true, false}));
    // The second index counts with the row already taken out: of rows 0 to 2, the moved one ends
    // at 2. The height call goes with the lost header; the update that keeps its header, at the
    // end of this test, logs a refresh alone.
    EXPECT_EQ(t.table.take(), (std::vector<std::string>{"move 0 2", "height 2", "refresh 2"}));

    // Moved to the front: against the row at its target (2 at 10:05).
    t.add({tqChatMessage(3, sentAt(4, 30))});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{3, 2, 1}));
    // 10:04:30 and 10:05:00 are one minute number apart, too close for a header, so message 3
    // loses the one it had.
    EXPECT_FALSE(t.model->dataArray()[0]->showTime);

    // An update whose place is just after itself stays and keeps its header.
    t.add({tqChatMessage(4, sentAt(20)), tqChatMessage(5, sentAt(20))});
    t.table.take();
    // Message 5 has the same time and sits behind 4. Handled as a newcomer, 4 would move to the
    // end, next to a row of its own minute, and lose its header.
    t.add({tqChatMessage(4, sentAt(20))});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{3, 2, 1, 4, 5}));
    EXPECT_TRUE(t.model->dataArray()[3]->showTime);
    EXPECT_EQ(t.table.take(), std::vector<std::string>{"refresh 3"});
}

TEST(ChatMessageView, TheVeryObjectShownIsOnlyRefreshed) {
    ViewTable t;
    auto shown = shared(tqChatMessage(1, sentAt(0)));
    shown->allCount = 0;
    t.model->dataAddMessages({shown}, 0);
    t.table.take();
    shown->readedCount = 4;  // nothing is copied over it
    // Old and new are one object here, so the 4 is in the row before this call and there is
    // nothing to merge. The pointer comparison below shows that no copy took the object's place.
    t.model->dataAddMessages({shown}, 1);
    EXPECT_EQ(t.model->dataArray()[0]->userMsg, shown);
    EXPECT_EQ(t.model->dataArray()[0]->userMsg->readedCount, 4);
    EXPECT_EQ(t.table.take(), std::vector<std::string>{"refresh 0"});
}

TEST(ChatMessageView, AnUpdateKeepsTheLocalAttachmentListAndTheCountsAsDue) {
    // `kept` says whether the row still names the local file after the update. Either match is
    // enough: the first two cases each meet one condition and fail the other.
    struct Case {
        const char* what;
        bool sameExtra;
        bool sameResId;
        bool kept;
    };
    const Case cases[] = {
        {"same extra content", true, false, true},
        {"same resource id", false, true, true},
        {"neither", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewTable t;
        auto old = tqChatMessage(1, sentAt(0));
        old.contentType = 1;
        old.mimeType = "image/png";
        old.attachmentResId = "r1";
        // The path exists on this side only; losing it to the update's b.png would make the row
        // forget the file it already has.
        old.setAttachmentFileList({TqModelAttachmentFile("/tmp/local/a.png", "r1", "image/png")});
        old.allCount = 5;
        old.readedCount = 3;
        t.add({old});

        auto update = tqChatMessage(1, sentAt(0));
        update.contentType = 1;
        update.mimeType = "image/png";
        update.attachmentResId = c.sameResId ? "r1" : "r2";
        // Both branches isolate one condition. Repeating the extra content comes with resource id
        // r2, so the ids can't help; the other branch builds a different list, so only an equal id
        // can keep the path.
        if (c.sameExtra) {
            update.setExtraContent(old.extraContent());
        } else {
            update.setAttachmentFileList({TqModelAttachmentFile("b.png", "r2", "image/png")});
        }
        t.add({update});
        const auto files = t.model->dataArray()[0]->userMsg->attachmentFileList();
        ASSERT_TRUE(files && files->size() == 1);
        EXPECT_EQ(files->front().fileName == "/tmp/local/a.png", c.kept);
        // allCount 0 in the update: the row's counts stay.
        EXPECT_EQ(t.model->dataArray()[0]->userMsg->allCount, 5);
        EXPECT_EQ(t.model->dataArray()[0]->userMsg->readedCount, 3);
    }
    ViewTable t;
    t.add({tqChatMessage(1, sentAt(0))});
    // A nonzero allCount makes the update's counts count: 7 and 2 go into the row, where the zero
    // in the loop above left 5 and 3 alone.
    auto counted = tqChatMessage(1, sentAt(0));
    counted.allCount = 7;
    counted.readedCount = 2;
    t.add({counted});
    EXPECT_EQ(t.model->dataArray()[0]->userMsg->allCount, 7);
    EXPECT_EQ(t.model->dataArray()[0]->userMsg->readedCount, 2);
}

TEST(ChatMessageView, TimeHeadersAtMinuteBoundariesSingleAndChained) {
    // The rule compares minute numbers. From 0:59 to 1:59 the number rises by one and no header
    // shows; one second later, at 2:00, it has risen by two and the header appears.
    struct Case {
        std::uint64_t first;
        std::uint64_t second;
        bool secondHeader;
    };
    const Case cases[] = {
        {sentAt(0, 59), sentAt(1, 59), false},  // one minute number apart
        {sentAt(0, 59), sentAt(2, 0), true},    // two apart
        {sentAt(0, 0), sentAt(0, 30), false},
    };
    for (const auto& c : cases) {
        ViewTable t;
        t.add({tqChatMessage(1, c.first)});
        t.add({tqChatMessage(2, c.second)});
        EXPECT_TRUE(t.model->dataArray()[0]->showTime) << "the first row always";
        EXPECT_EQ(t.model->dataArray()[1]->showTime, c.secondHeader) << c.second - kViewTen;
    }

    // A page chains its headers from its oldest message.
    ViewTable t;
    // The fetch has to come first: the page handed to answer() below is the reply to it.
    t.model->fetchHistoryMsg();
    TqMessagePage page;
    // The page runs from newest to oldest, the reverse of the table. Read upwards: 0:00 opens with
    // a header; 1:59 is one minute number on and gets none, although 119 seconds passed; 3:00 is
    // two on from 1:59 and gets one; 3:10 shares its minute and gets none.
    for (auto [id, time] :
         {std::pair{4, sentAt(3, 10)}, {3, sentAt(3, 0)}, {2, sentAt(1, 59)}, {1, sentAt(0)}}) {
        page.items.push_back(tqChatMessage(id, time, id));
    }
    t.services->answer(page);
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(t.headers(), (std::vector<bool>{true, false, true, false}));
    // This is the time of the newest row that shows a header, 3:00, and not the 3:10 of the last
    // row.
    EXPECT_EQ(t.model->lastMsgTime(), static_cast<std::int64_t>(sentAt(3, 0)));
}

TEST(ChatMessageView, ARemovalHandsTheHeaderOnButNotPastTheLastRow) {
    ViewTable t;
    t.add({tqChatMessage(1, sentAt(0)), tqChatMessage(2, sentAt(0, 10)),
           tqChatMessage(3, sentAt(5)), tqChatMessage(4, sentAt(9))});
    ASSERT_EQ(t.headers(), (std::vector<bool>{true, false, true, true}));
    t.table.take();

    // Message 2 stands ten seconds after message 1 and relied on its header. With 1 gone it is the
    // first row and must show the time itself.
    t.model->dataRemoveMessages({tqChatMessage(1, sentAt(0))});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_EQ(t.headers(), (std::vector<bool>{true, true, true}));
    // The heir is updated before the removal, so it is still addressed by its old index 1.
    // Removing row 0 first would shift it to 0 and the two calls would hit message 3.
    EXPECT_EQ(t.table.take(), (std::vector<std::string>{"height 1", "refresh 1", "remove 0"}));

    // The next row has its own header: nothing handed on. The last row:
    // nothing after it. Unknown messages are skipped.
    t.model->dataRemoveMessages({tqChatMessage(2, sentAt(0, 10)), tqChatMessage(77, sentAt(1)),
                                 tqChatMessage(4, sentAt(9))});
    EXPECT_EQ(t.ids(), std::vector<std::uint64_t>{3});
    // Indices follow the removals: once message 2 leaves row 0, message 4 has moved from row 2 to
    // row 1. No height or refresh appears, since message 3 keeps the header it had.
    EXPECT_EQ(t.table.take(), (std::vector<std::string>{"remove 0", "remove 1"}));
}

TEST(ChatMessageView, ABatchFollowsTheBottomOnceAndCountsUnseenOnlyWhenScrolledUpOnScreen) {
    // A batch has three outcomes: follow the bottom when the last row is in view, count the unseen
    // when scrolled up on screen, and do neither when the window is inactive.
    struct Case {
        const char* what;
        std::pair<int, int> inView;
        bool active;
        bool follows;
        int unseen;
    };
    const Case cases[] = {
        {"last row visible", {2, 4}, true, true, 0},
        {"scrolled up, on screen", {0, 2}, true, false, 2},
        {"scrolled up, window inactive", {0, 2}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewTable t;
        t.add({tqChatMessage(1, sentAt(0)), tqChatMessage(2, sentAt(1)),
               tqChatMessage(3, sentAt(2)), tqChatMessage(4, sentAt(3)),
               tqChatMessage(5, sentAt(4))});
        // The range includes both ends. Of the five rows 0 to 4, {2, 4} reaches the last one and
        // {0, 2} stops short of it.
        t.table.inView = c.inView;
        t.table.activeVisible = c.active;
        int counted = 0;
        std::uint64_t earliest = 0;
        std::vector<std::int64_t> pairs;
        TqChatJumpHooks hooks;
        // `counted` adds up over calls, so a second call for the same batch would show as a total
        // above 2.
        hooks.newUnseenMessages = [&](int n, const TqModelUserMessage& first,
                                      const std::vector<std::int64_t>& p) {
            counted += n;
            earliest = first.msgId;
            pairs = p;
        };
        t.model->setJumpHooks(hooks);
        t.table.take();
        // Already read, so it joins the table without being unseen: three messages arrive and two
        // are counted.
        auto seen = tqChatMessage(8, sentAt(6));
        seen.beenRead = 1;
        // The batch is deliberately out of time order. Message 7 comes first in it, yet the hook
        // must name 6, sent two minutes earlier. The 42 has to reach the hook unchanged.
        t.model->dataAddMessages({shared(tqChatMessage(7, sentAt(7))), shared(seen),
                                  shared(tqChatMessage(6, sentAt(5)))},
                                 0, {42});
        const auto ops = t.table.take();
        // Three rows go in but the table scrolls once, not once per row.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "bottom"), c.follows ? 1 : 0);
        EXPECT_EQ(counted, c.unseen);
        if (c.unseen > 0) {
            EXPECT_EQ(earliest, 6u);
            EXPECT_EQ(pairs, std::vector<std::int64_t>{42});
        }
    }
}

TEST(ChatMessageView, ReadsAreReportedOnlyForVisibleUnreportedReceiptsOfChatsOnScreen) {
    struct Case {
        const char* what;
        std::int32_t dialogType;
        int source;
        bool active;
        bool reports;
    };
    const Case cases[] = {
        {"single chat", TqModelConversation::kSinglePerson, kMessageSourceChat, true, true},
        {"group of type 0", TqModelConversation::kGroup, kMessageSourceChat, true, true},
        {"group of type 1", TqModelConversation::kBroadcastGroup, kMessageSourceChat, true, false},
        {"public account", TqModelConversation::kPublicAccount, kMessageSourceChat, true, false},
        {"history window", TqModelConversation::kSinglePerson, kMessageSourceHistory, true, false},
        {"not on screen", TqModelConversation::kSinglePerson, kMessageSourceChat, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewTable t(c.dialogType, c.source);
        // Visibility and range must be set before add, because adding the batch is what triggers
        // the report.
        t.table.activeVisible = c.active;
        t.table.inView = {1, 4};
        std::vector<TqModelUserMessage> batch;
        for (int i = 0; i < 6; ++i) {
            // Each row but one has a reason to be left out: 0 and 5 lie outside the view, 2 has
            // readStatus 0, 3 is the user's own (direction 1), and 4 gets an allCount below. Row
            // 1, msgId 2, remains.
            auto message = tqChatMessage(i + 1, sentAt(i), 100 + i, i == 3 ? 1 : 2);
            message.readStatus = i == 2 ? 0 : 1;
            batch.push_back(message);
        }
        batch[4].allCount = 1;  // reported already
        t.add(batch);
        if (!c.reports) {
            EXPECT_TRUE(t.services->reported.empty());
            continue;
        }
        // Rows 1 to 4 are in view; row 1 is the only one left to report.
        ASSERT_EQ(t.services->reported.size(), 1u);
        ASSERT_EQ(t.services->reported[0].size(), 1u);
        EXPECT_EQ(t.services->reported[0][0].msgId, 2u);
        // On a received message, allCount 1 marks the receipt as reported. Without that mark the
        // scroll handler called next would report the row a second time.
        EXPECT_EQ(t.model->dataArray()[1]->userMsg->allCount, 1);
        t.model->dealBeenReadScrollOffset();
        EXPECT_EQ(t.services->reported.size(), 1u) << "reported once";
    }
}

TEST(ChatMessageView, ReadCountsAreAskedForOwnReceiptsAndReachTheRow) {
    ViewTable t(TqModelConversation::kGroup);
    auto own = tqChatMessage(1, sentAt(0), 11, 1);
    own.readStatus = 1;
    // All 3 of 3 have read this one, so there is nothing left to learn about it. The third message
    // is received, not own, and isn't asked for either.
    auto everybody = tqChatMessage(2, sentAt(1), 12, 1);
    everybody.readStatus = 1;
    everybody.allCount = 3;
    everybody.readedCount = 3;
    t.add({own, everybody, tqChatMessage(3, sentAt(2), 13, 2)});
    ASSERT_EQ(t.services->countAsks.size(), 1u);
    ASSERT_EQ(t.services->countAsks[0].first.size(), 1u);
    EXPECT_EQ(t.services->countAsks[0].first[0].msgId, 1u);

    // A copy of the asked message serves as the reply, so it keeps the ids by which the model
    // finds the row.
    auto filled = t.services->countAsks[0].first;
    filled[0].allCount = 4;
    filled[0].readedCount = 1;
    t.table.take();
    t.services->countAsks[0].second(filled);
    EXPECT_EQ(t.model->dataArray()[0]->userMsg->allCount, 4);
    EXPECT_EQ(t.model->dataArray()[0]->userMsg->readedCount, 1);
    // New counts redraw the unread mark alone; the row isn't refreshed as a whole.
    EXPECT_EQ(t.table.take(), std::vector<std::string>{"unread 0"});

    // A failed query changes nothing; the notification does the same work.
    t.services->countAsks[0].second(std::nullopt);
    auto later = filled[0];
    later.readedCount = 2;
    // The event groups messages by dialog. The second entry, with an unknown key and no messages,
    // must not get in the way of the matching one.
    TqNotification::post("a.example",
                         TqUpdateMessageUnreadEvent{{{"u2@a.example", {later}}, {"other", {}}}});
    EXPECT_EQ(t.model->dataArray()[0]->userMsg->readedCount, 2);
}

TEST(ChatMessageView, NotificationsOfOtherDialogsAndDomainsAreIgnored) {
    ViewTable t;
    // This is the message the chat accepts further down, filed under another dialog, so the dialog
    // key alone decides that it is refused.
    const TqMessagesByDialog other{{"u3@a.example", {tqChatMessage(1, sentAt(0))}}};
    TqNotification::post("a.example", TqAddMessagesEvent{other, 0, {}});
    TqNotification::post(
        "b.example", TqAddMessagesEvent{{{"u2@a.example", {tqChatMessage(1, sentAt(0))}}}, 0, {}});
    TqNotification::post("a.example", TqAddMessagesEvent{{{"u2@a.example", {}}}, 0, {}});
    EXPECT_TRUE(t.ids().empty());

    TqNotification::post(
        "a.example", TqAddMessagesEvent{{{"u2@a.example", {tqChatMessage(1, sentAt(0))}}}, 0, {}});
    // Message 2 isn't in the table yet: an update for an unknown message adds its row instead of
    // being dropped.
    TqNotification::post(
        "a.example", TqUpdateMessagesEvent{{{"u2@a.example", {tqChatMessage(2, sentAt(1))}}}, 1});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{1, 2}));
    TqNotification::post("a.example", TqRemoveMessagesEvent{other});
    TqNotification::post("a.example",
                         TqRemoveMessagesEvent{{{"u2@a.example", {tqChatMessage(1, sentAt(0))}}}});
    EXPECT_EQ(t.ids(), std::vector<std::uint64_t>{2});

    // The chat-record window hears none of them.
    ViewTable record(TqModelConversation::kSinglePerson, kMessageSourceChatRecord);
    TqNotification::post(
        "a.example", TqAddMessagesEvent{{{"u2@a.example", {tqChatMessage(5, sentAt(0))}}}, 0, {}});
    EXPECT_TRUE(record.ids().empty());
}

TEST(ChatMessageView, ASentMessageShowsAtTheBottomAndItsStoredAnnouncementUpdatesIt) {
    ViewTable t;
    t.add({tqChatMessage(1, sentAt(0))});
    bool sentHook = false;
    TqChatJumpHooks hooks;
    hooks.messageSent = [&] { sentHook = true; };
    t.model->setJumpHooks(hooks);
    t.table.take();
    // msgId 0, as the message has no number before it is stored; direction 1 makes it the user's
    // own.
    auto outgoing = tqChatMessage(0, sentAt(2), 0, 1);
    t.model->sendViewModelUserMessage(outgoing);
    ASSERT_EQ(t.services->sent.size(), 1u);
    // The row appears at once, before any answer from the store, and the table follows it to the
    // bottom.
    EXPECT_EQ(t.table.take(), (std::vector<std::string>{"insert 1 1", "bottom"}));
    EXPECT_TRUE(sentHook);

    // The store numbered it and the server gave it another time: the same
    // row, found by the client record id it was sent with.
    auto stored = t.services->sent[0];
    // msgId goes from 0 to 2 and the time from 10:02:00 to 10:02:01, so neither can lead back to
    // the row. A failed match would leave three rows, with the unnumbered one still among them.
    stored.msgId = 2;
    stored.serverId = 502;
    stored.sendTime = sentAt(2, 1);
    TqNotification::post("a.example", TqUpdateMessagesEvent{{{"u2@a.example", {stored}}}, 1});
    EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(t.model->dataArray()[1]->userMsg->serverId, 502u);
}

TEST(ChatMessageView, SenderPictureAndNameAnswerOnceFromTheRightSource) {
    // The source depends on the message: the user's own card for direction 1, the conversation for
    // a received message in a single chat, the member record in a group.
    struct Case {
        const char* what;
        std::int32_t dialogType;
        std::string conversationName;
        std::int32_t direction;
        std::string photo;
        std::string name;
    };
    const Case cases[] = {
        {"own message", TqModelConversation::kSinglePerson, "Li", 1, "p-me", "Me"},
        {"single chat", TqModelConversation::kSinglePerson, "Li", 2, "p-Li", "Li"},
        {"nameless single chat", TqModelConversation::kSinglePerson, "", 2, "", ""},
        {"group", TqModelConversation::kGroup, "Team", 2, "p-u2", "Wang"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewTable t(c.dialogType, kMessageSourceChat, c.conversationName);
        t.add({tqChatMessage(1, sentAt(0), 0, c.direction)});
        int answers = 0;
        // A question mark tells "not answered" from "answered with an empty string", which the
        // nameless chat expects.
        std::string photo = "?";
        std::string name = "?";
        t.model->headerNameWithMsg(t.model->dataArray()[0], [&](std::string p, std::string n) {
            ++answers;
            photo = p;
            name = n;
        });
        // Lookups are answered here by hand; where none was made, the loop does nothing. If the
        // model consulted a second source as well, `answers` would reach 2.
        for (auto& [who, cb] : t.services->cardAsks) {
            EXPECT_EQ(who, "me");
            TqModelOrgCard card;
            card.photoResId = "p-me";
            card.name = "Me";
            cb(card);
        }
        for (auto& [who, cb] : t.services->memberAsks) {
            EXPECT_EQ(who, "u2");
            TqModelGroupMember member;
            member.photoResId = "p-u2";
            member.name = "Wang";
            cb(member);
        }
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(photo, c.photo);
        EXPECT_EQ(name, c.name);
    }
    ViewTable t;
    int answers = 0;
    // A null row still gets its one answer, so a caller waiting for the callback isn't left
    // hanging.
    t.model->headerNameWithMsg(nullptr, [&](std::string, std::string) { ++answers; });
    EXPECT_EQ(answers, 1);
}

TEST(ChatMessageView, CardAndDialogChangesRefreshOnlyTheirRowsWithViews) {
    ViewTable single;
    single.add({tqChatMessage(1, sentAt(0), 0, 1), tqChatMessage(2, sentAt(1), 0, 2),
                tqChatMessage(3, sentAt(2), 0, 2)});
    // Row 2 has no view. It comes from the same sender as row 1, so it would show up in the log
    // below if the model skipped this check.
    single.table.withViews = {0, 1};
    single.table.take();
    TqModelOrgCard card;
    card.userUniId = "someone";
    TqNotification::post("a.example", TqQueryOrgCardEvent{card});
    EXPECT_TRUE(single.table.take().empty());
    card.userUniId = "me";
    card.name = "Me";
    card.photoResId = "pm";
    TqNotification::post("a.example", TqQueryOrgCardEvent{card});
    EXPECT_EQ(single.table.take(), std::vector<std::string>{"header 0 pm Me"});
    // The name changes and the photo doesn't, so the header must pair the new name with the old
    // picture. Row 0 is the user's own and doesn't depend on the conversation.
    single.conversation->conversationModel.name = "Li Na";
    TqNotification::post("a.example", TqUpdateUserDialogEvent{"u2@a.example"});
    EXPECT_EQ(single.table.take(), std::vector<std::string>{"header 1 p-Li Li Na"});
    // Time texts are redrawn for own and received rows alike, as long as the row has a view.
    TqNotification::post("", TqTimeChangedEvent{});
    EXPECT_EQ(single.table.take(), (std::vector<std::string>{"time 0", "time 1"}));

    // In a group the sender's name and picture come from the member record, so a change to the
    // dialog gives its rows nothing to redraw.
    ViewTable group(TqModelConversation::kGroup);
    group.add({tqChatMessage(1, sentAt(0), 0, 2)});
    group.table.withViews = {0};
    group.table.take();
    TqNotification::post("a.example", TqUpdateUserDialogEvent{"u2@a.example"});
    EXPECT_TRUE(group.table.take().empty());
}

}  // namespace

// Although it stands outside the unnamed namespace, this test can use ViewTable and sentAt, since
// those names stay visible to the end of the translation unit.
TEST(ChatMessageView, MultiSelectTicksEachRowOnceNeverASystemRowAndLeavingUnticksAll) {
    ViewTable t;
    auto system = tqChatMessage(3, sentAt(2));
    system.contentType = 8;
    t.add({tqChatMessage(1, sentAt(0)), tqChatMessage(2, sentAt(1)), system});
    // Copies the list of row handles, not the rows: the flags checked through it are those of the
    // model's own row objects.
    const auto rows = t.model->dataArray();
    t.table.take();

    // Entering from a row's menu ticks that row and shows the tool bar.
    t.model->multiSelectMessage(rows[0]);
    EXPECT_TRUE(t.model->isMultipeSelMode());
    EXPECT_EQ(t.owner.toolBar, std::vector<bool>{true});
    EXPECT_EQ(t.table.take(), std::vector<std::string>{"reload"});

    EXPECT_TRUE(t.model->selectRow(rows[1]));
    EXPECT_TRUE(t.model->selectRow(rows[0]));  // ticked already: counted once
    EXPECT_FALSE(t.model->selectRow(rows[2]));
    // The second tick of row 0 returns true but adds no entry, and the system row is refused
    // outright. Both the return value and the list have to agree on that.
    EXPECT_EQ(t.model->arraySelection(), (std::vector<TqChatMessageView::Row>{rows[0], rows[1]}));
    EXPECT_FALSE(rows[2]->bIfSelect);

    t.model->unselectRow(rows[0]);
    EXPECT_FALSE(rows[0]->bIfSelect);
    EXPECT_EQ(t.model->arraySelection(), std::vector<TqChatMessageView::Row>{rows[1]});

    t.model->quitMessageMultiSelect();
    EXPECT_FALSE(t.model->isMultipeSelMode());
    EXPECT_FALSE(rows[1]->bIfSelect);
    EXPECT_TRUE(t.model->arraySelection().empty());
    // One entry for entering and one for leaving; the single ticks in between don't touch the tool
    // bar.
    EXPECT_EQ(t.owner.toolBar, (std::vector<bool>{true, false}));
    EXPECT_EQ(t.table.take(), std::vector<std::string>{"reload"});

    // Leaving again: nothing to hide.
    t.model->quitMessageMultiSelect();
    EXPECT_EQ(t.owner.toolBar.size(), 2U);
    EXPECT_TRUE(t.table.take().empty());
}
