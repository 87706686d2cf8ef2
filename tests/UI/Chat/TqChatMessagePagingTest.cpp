/*
 * Checks how the message model pages in both directions, without a real table or server. Each
 * fetch leaves a request in the fake services, and the test answers the oldest one with a page it
 * builds. It then compares the resulting row ids, the operations logged by the fake table and the
 * calls made to the owner. The log is emptied by take(), so a test calls it before the step it
 * wants to look at alone. Covered are the anchors sent with a request, the closing of each end,
 * the trimming of repeated rows, and answers that come too late.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/Rules/TqUIRules.h"

namespace {

struct Paged : TqChatMessageTableFixture {
    explicit Paged(int source = kMessageSourceChat)
        : TqChatMessageTableFixture(TqModelConversation::kSinglePerson, source) {}
};

// Messages (msgId, send time, server id), in the order given.
TqMessagePage page(std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> items) {
    TqMessagePage out;
    for (auto [id, time, server] : items) {
        out.items.push_back(tqChatMessage(id, time, server));
    }
    return out;
}

// Ids fall from `newest` and the creation time is 1000 times the id. The two therefore never
// coincide, and a test can tell which of them a request carried.
TqFavoritePage favorites(std::int64_t newest, int count) {
    TqFavoritePage out;
    for (int i = 0; i < count; ++i) {
        TqModelFavorite favorite;
        favorite.favId = newest - i;
        favorite.createTime = 1000 * (newest - i);
        out.items.push_back(favorite);
    }
    return out;
}

TEST(ChatMessagePaging, OneRequestAtATimeWithTheSpinnerAndTheAnchors) {
    Paged p;
    // All three calls come before any answer. Only the first may ask: a running request blocks the
    // newer end as well as a repeat of its own.
    p.model->fetchHistoryMsg();
    p.model->fetchHistoryMsg();
    p.model->fetchNewMsg();
    ASSERT_EQ(p.services->asks.size(), 1u);
    EXPECT_EQ(p.services->asks[0].kind, "history");
    EXPECT_EQ(p.services->asks[0].time, 0);
    EXPECT_EQ(p.services->asks[0].serverId, 0u);
    EXPECT_EQ(p.services->asks[0].count, 15);
    EXPECT_TRUE(p.table.loading);

    // Newest first; the oldest rows have no server id yet: the anchor takes
    // the smallest time, and the smallest server id of the rows it visits.
    bool current = false;
    TqChatJumpHooks hooks;
    hooks.becameCurrent = [&] { current = true; };
    // The hooks are set while the request is out, so they must be looked up when the page arrives
    // and not when it was asked.
    p.model->setJumpHooks(hooks);
    p.services->answer(page({{5, 500, 55}, {4, 400, 44}, {3, 300, 0}, {2, 200, 0}}));
    EXPECT_EQ(p.ids(), (std::vector<std::uint64_t>{2, 3, 4, 5}));
    EXPECT_EQ(p.table.take(), (std::vector<std::string>{"reload", "bottom"}));
    EXPECT_TRUE(current) << "a first page makes the table current";
    EXPECT_FALSE(p.table.loading);
    EXPECT_FALSE(p.model->isHistoryMsgFetching());
    EXPECT_EQ(p.owner.finished, (std::vector<std::pair<std::size_t, bool>>{{4, true}}));

    p.model->fetchHistoryMsg();
    ASSERT_EQ(p.services->asks.size(), 1u);
    // Time and server id may come from different rows. The smallest time is row 2's 200, but rows
    // 2 and 3 have server id 0, which counts as none, so the smallest real one is row 4's 44.
    EXPECT_EQ(p.services->asks[0].time, 200);
    EXPECT_EQ(p.services->asks[0].serverId, 44u);
}

// Ten messages are fewer than the 15 asked for, yet the older end stays open until a page comes
// back empty. After that, a fetch at this end sends no request, while the newer end still works on
// its own.
TEST(ChatMessagePaging, OnlyAnEmptyMessagePageClosesAnEnd) {
    Paged p;
    p.model->fetchHistoryMsg();
    TqMessagePage ten;
    for (int i = 10; i >= 1; --i) {
        ten.items.push_back(tqChatMessage(i, 100 * i, i));
    }
    p.services->answer(ten);
    EXPECT_FALSE(p.model->hideMore()) << "a short page leaves the end open";
    p.model->fetchHistoryMsg();
    p.services->answer({});
    EXPECT_TRUE(p.model->hideMore());
    p.model->fetchHistoryMsg();
    EXPECT_TRUE(p.services->asks.empty());
    // The pair carries the number of rows in the table, here still 10 although the page was empty,
    // and false because the older end has closed.
    EXPECT_EQ(p.owner.finished.back(), (std::pair<std::size_t, bool>{10, false}));

    p.model->fetchNewMsg();
    ASSERT_EQ(p.services->asks.size(), 1u);
    EXPECT_EQ(p.services->asks[0].kind, "new");
    // The newer end is anchored at the newest row, id 10 with time 1000, and not at the oldest as
    // the history requests are.
    EXPECT_EQ(p.services->asks[0].time, 1000);
    EXPECT_EQ(p.services->asks[0].serverId, 10u);
    p.services->answer({});
    EXPECT_TRUE(p.model->hideBottomMore());
}

// Favourites are shown newest first, so the ends swap places: the newer page decides hideMore at
// the top and the older page decides hideBottomMore. Here a page below 15 is enough to close its
// end, unlike a page of messages.
TEST(ChatMessagePaging, FavouritePagesCloseTheirEndsBelowFifteen) {
    struct Case {
        int count;
        bool open;
    };
    // The two counts sit on either side of the limit: 14 closes an end and 15 leaves it open.
    for (const Case c : {Case{14, false}, Case{15, true}}) {
        Paged p(kMessageSourceFavorites);
        p.model->fetchNewFavorite();
        ASSERT_EQ(p.services->asks.front().kind, "newFav");
        EXPECT_EQ(p.services->asks.front().time, 0);
        p.services->answerFavorites(favorites(100, c.count));
        EXPECT_EQ(p.model->numberOfData(), c.count);
        EXPECT_EQ(p.model->dataArray()[0]->userMsg->msgId, 100u) << "newest first";
        EXPECT_EQ(p.model->hideMore(), !c.open);
        EXPECT_FALSE(p.model->dataArray()[0]->showTime);

        p.model->fetchHistoryFavorite();
        ASSERT_EQ(p.services->asks.front().kind, "historyFav");
        // The anchor is the id of the oldest favourite shown, not its creation time: 14 rows from
        // 100 end at 87, whose creation time would be 87000.
        EXPECT_EQ(p.services->asks.front().time, 101 - c.count);
        p.services->answerFavorites(favorites(100 - c.count, c.count));
        EXPECT_EQ(p.model->numberOfData(), 2 * c.count);
        EXPECT_EQ(p.model->hideBottomMore(), !c.open);
    }
}

TEST(ChatMessagePaging, OverlappingPagesAreTrimmedAndDistinctMessagesOfEqualTimeKept) {
    Paged p;
    p.model->fetchHistoryMsg();
    p.services->answer(page({{6, 600, 66}, {5, 500, 55}}));
    p.table.take();

    // The page repeats rows 5 and 6 and holds another message of row 5's
    // time: only the repeated ones go.
    p.model->fetchHistoryMsg();
    // Rows are matched by message and not by time: 9 shares time 500 with row 5 but has its own
    // id, so it stays. What remains is 9 and 4, and reversed into table order they go in above as
    // 4, 9.
    p.services->answer(page({{6, 600, 66}, {5, 500, 55}, {9, 500, 99}, {4, 400, 44}}));
    EXPECT_EQ(p.ids(), (std::vector<std::uint64_t>{4, 9, 5, 6}));
    EXPECT_EQ(p.table.take(), (std::vector<std::string>{"insert 0 2", "keep 2"}));

    // A page that only repeats changes no row.
    p.model->fetchHistoryMsg();
    p.services->answer(page({{4, 400, 44}}));
    // Row 4 is already the oldest row and the anchor, so this page neither adds a row nor moves
    // the anchor.
    EXPECT_EQ(p.ids(), (std::vector<std::uint64_t>{4, 9, 5, 6}));
    EXPECT_TRUE(p.table.take().empty());

    // The newer end likewise.
    p.model->fetchNewMsg();
    // A page for the newer end comes oldest first. Row 6 is dropped as known, while 7 is kept
    // despite the equal time 600, so two rows go in at index 4.
    p.services->answer(page({{6, 600, 66}, {7, 600, 77}, {8, 700, 88}}));
    EXPECT_EQ(p.ids(), (std::vector<std::uint64_t>{4, 9, 5, 6, 7, 8}));
    EXPECT_EQ(p.table.take(), std::vector<std::string>{"insert 4 2"});
}

TEST(ChatMessagePaging, APageOfRowsAddedMeanwhileMovesTheAnchorAndTheNextIsAskedAtOnce) {
    Paged p;
    p.model->fetchHistoryMsg();
    p.services->answer(page({{9, 900, 99}, {8, 800, 88}}));
    // The synchronisation stores older messages while the table shows:
    // they come as added rows, above the anchor.
    p.add({tqChatMessage(7, 700, 77), tqChatMessage(6, 600, 66), tqChatMessage(5, 500, 55)});
    EXPECT_EQ(p.ids(), (std::vector<std::uint64_t>{5, 6, 7, 8, 9}));

    p.model->fetchHistoryMsg();
    ASSERT_EQ(p.services->asks.size(), 1u);
    // The anchor stays at row 8, the oldest row that came by a page. Row 5 is older but was added
    // from outside, and asking from its time 500 could skip messages between the two.
    EXPECT_EQ(p.services->asks[0].time, 800);
    p.services->answer(page({{7, 700, 77}, {6, 600, 66}}));
    // Both rows were already in the table, so nothing would change on screen. The anchor still
    // moves from 800 to 600, and the model goes on by itself until a page adds a row, as the next
    // one does with row 4.
    ASSERT_EQ(p.services->asks.size(), 1u) << "the next page is asked at once";
    EXPECT_EQ(p.services->asks[0].time, 600);
    EXPECT_EQ(p.services->asks[0].serverId, 66u);
    p.services->answer(page({{5, 500, 55}, {4, 400, 44}}));
    EXPECT_EQ(p.ids(), (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(p.services->asks.empty());

    // A failed page moves nothing and is not asked again by itself.
    p.model->fetchHistoryMsg();
    TqMessagePage failed;
    failed.stateCode = -12;
    p.services->answer(failed);
    EXPECT_TRUE(p.services->asks.empty());
    EXPECT_FALSE(p.model->hideMore());
}

TEST(ChatMessagePaging, AFailureShowsTheToastAndKeepsTheEndOpen) {
    Paged p;
    p.model->fetchHistoryMsg();
    TqMessagePage failed;
    failed.stateCode = 500;
    failed.stateDesc = "busy";
    p.services->answer(failed);
    // The expected text comes from the same translation the model uses, so the test does not
    // depend on the wording.
    EXPECT_EQ(p.table.toasts, std::vector<std::string>{TqUIRules::translateErrorCode(500, "busy")});
    EXPECT_FALSE(p.model->hideMore());
    EXPECT_FALSE(p.model->isHistoryMsgFetching());
    EXPECT_FALSE(p.table.loading);
    // The owner hears of the end of a failed request too, with no rows and the older end still
    // open.
    EXPECT_EQ(p.owner.finished, (std::vector<std::pair<std::size_t, bool>>{{0, true}}));
    p.model->fetchHistoryMsg();
    EXPECT_EQ(p.services->asks.size(), 1u) << "asked again";
}

// Both ends are closed with empty pages first, so that the clear has something to reset. It
// reopens the older end and zeroes the anchors, but the newer end stays closed.
TEST(ChatMessagePaging, ClearAllDataResetsAllButTheNewerEnd) {
    Paged p;
    p.model->fetchHistoryMsg();
    p.services->answer(page({{2, 200000, 22}, {1, 100, 11}}));
    p.model->fetchNewMsg();
    p.services->answer({});
    ASSERT_TRUE(p.model->hideBottomMore());
    p.model->fetchHistoryMsg();
    p.services->answer({});
    ASSERT_TRUE(p.model->hideMore());

    p.model->clearAllData();
    EXPECT_EQ(p.model->numberOfData(), 0);
    EXPECT_FALSE(p.model->hideMore());
    EXPECT_TRUE(p.model->hideBottomMore());
    EXPECT_EQ(p.model->correctMsgTime(), 0);
    EXPECT_EQ(p.model->correctServerId(), 0u);
    EXPECT_EQ(p.model->lastMsgTime(), 0);
}

// A page asked before a clear belongs to what the table showed then: it is
// dropped when it comes, and the clear lets the next page be asked at once.
TEST(ChatMessagePaging, APageAskedBeforeAClearIsDropped) {
    struct Case {
        const char* name;
        int source;
        std::function<void(TqChatMessageView&)> ask;
        std::function<void(TqChatMessageView&)> clear;
        std::string firstKind;
        std::string secondKind;
    };
    const std::vector<Case> cases = {
        {"older messages, all cleared", kMessageSourceHistory,
         [](TqChatMessageView& m) { m.fetchHistoryMsg(); },
         [](TqChatMessageView& m) {
             m.clearAllData();
             m.fetchHistoryMsg();
         },
         "history", "history"},
        {"a highlighted hit replaces the rows", kMessageSourceHistory,
         [](TqChatMessageView& m) { m.fetchHistoryMsg(); },
         [](TqChatMessageView& m) {
             TqUserMsgUIModel hit;
             hit.userMsg = std::make_shared<TqModelUserMessage>(tqChatMessage(7, 700, 77));
             // No fetch follows here because highlighting a hit asks for the newer messages
             // itself.
             m.makeMessageHighlight(hit);
         },
         "history", "new"},
        {"a chat record cleared", kMessageSourceChatRecord,
         [](TqChatMessageView& m) { m.fetchChatRecord(11, 1); },
         [](TqChatMessageView& m) {
             m.clearChatRecord();
             m.fetchChatRecord(21, 1);
         },
         "record", "record"},
    };
    for (const Case& c : cases) {
        Paged p(c.source);
        c.ask(*p.model);
        ASSERT_TRUE(p.table.loading) << c.name;
        c.clear(*p.model);
        ASSERT_EQ(p.services->asks.size(), 2u) << c.name;
        EXPECT_EQ(p.services->asks[0].kind, c.firstKind) << c.name;
        EXPECT_EQ(p.services->asks[1].kind, c.secondKind) << c.name;
        // Not empty in every case: the highlighted hit is already a row by now.
        const std::vector<std::uint64_t> before = p.ids();
        p.table.take();
        p.owner.finished.clear();

        // Goes to the first request, the one made before the clear. The next answer then reaches
        // the second.
        p.services->answer(page({{3, 300, 33}, {2, 200, 22}}));
        EXPECT_EQ(p.ids(), before) << c.name;
        EXPECT_TRUE(p.table.take().empty()) << c.name;
        EXPECT_TRUE(p.owner.finished.empty()) << c.name;
        EXPECT_TRUE(p.table.loading) << c.name << ": the second page still loads";
        p.services->answer(page({{9, 900, 99}}));
        EXPECT_NE(p.ids(), before) << c.name;
        EXPECT_FALSE(p.table.loading) << c.name;
    }
}

TEST(ChatMessagePaging, AHighlightedHitWithoutNewerMessagesLoadsItsOlderNeighbours) {
    Paged p(kMessageSourceHistory);
    TqUserMsgUIModel hit;
    hit.userMsg = std::make_shared<TqModelUserMessage>(tqChatMessage(7, 700, 77));
    hit.userMsg->message = "你好 world";
    p.model->makeMessageHighlight(hit);
    ASSERT_EQ(p.model->numberOfData(), 1);
    const auto& shown = *p.model->dataArray()[0]->userMsg;
    EXPECT_NE(&shown, hit.userMsg.get()) << "a copy";
    // The range covers the whole text, counted in characters and not in UTF-8 bytes: 2 + 1 + 5 =
    // 8, where bytes would give 12.
    EXPECT_EQ(shown.searchHighlight, (std::vector<TqTextRange>{{0, 8}}));
    ASSERT_EQ(p.services->asks.size(), 1u);
    EXPECT_EQ(p.services->asks[0].kind, "new");
    EXPECT_EQ(p.services->asks[0].time, 700);

    // An empty newer page leaves the hit alone in the table, so the model turns to the older end
    // at once, anchored at the hit's own time and server id.
    p.services->answer({});
    ASSERT_EQ(p.services->asks.size(), 1u);
    EXPECT_EQ(p.services->asks[0].kind, "history");
    EXPECT_EQ(p.services->asks[0].time, 700);
    EXPECT_EQ(p.services->asks[0].serverId, 77u);
    p.services->answer(page({{6, 600, 66}}));
    EXPECT_EQ(p.ids(), (std::vector<std::uint64_t>{6, 7}));
}

TEST(ChatMessagePaging, ChatRecordPagesAreDrawnAsReceivedWithTheirSenders) {
    Paged p(kMessageSourceChatRecord);
    p.model->fetchChatRecord(9001, 0);
    ASSERT_EQ(p.services->asks.size(), 1u);
    EXPECT_EQ(p.services->asks[0].kind, "record");
    // All three records have message id 0 and server id 0, and two share a time. Trimming by
    // identity would wrongly merge them, so records must be exempt from it.
    TqMessagePage records = page({{0, 100, 0}, {0, 100, 0}, {0, 200, 0}});
    records.items[0].direction = 1;
    records.items[0].sender = "u5";
    records.userInfos = {{"u5", "赵|p5"}, {"u2", ""}};
    p.services->answer(records);
    ASSERT_EQ(p.model->numberOfData(), 3) << "records without ids are all kept";
    // The record came with direction 1 and is shown as 2, whoever sent it.
    EXPECT_EQ(p.model->dataArray()[0]->userMsg->direction, 2);
    EXPECT_EQ(p.model->dataArray()[0]->userMsg->senderNameAndPhoto, "赵|p5");
    // An empty user info counts as none, so the field stays unset and does not hold an empty
    // string.
    EXPECT_FALSE(p.model->dataArray()[1]->userMsg->senderNameAndPhoto);
    EXPECT_TRUE(p.model->hideBottomMore()) << "fewer than 15";
    EXPECT_EQ(p.owner.finished, (std::vector<std::pair<std::size_t, bool>>{{3, true}}));
}

TEST(ChatMessagePaging, AnAnswerForAModelThatWentIsDropped) {
    Paged p;
    p.model->fetchHistoryMsg();
    // The table and the owner outlive the model, so an answer that still got through would show up
    // in their logs.
    p.model.reset();
    p.services->answer(page({{1, 100, 11}}));
    EXPECT_TRUE(p.table.ops.empty());
    EXPECT_TRUE(p.owner.finished.empty());
}

}  // namespace
