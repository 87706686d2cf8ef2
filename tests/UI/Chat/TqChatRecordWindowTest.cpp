/*
 * Drives a chat record window controller against fake message services and checks which pages it
 * asks for, which rows and title it shows, and when the blank view appears. Each test makes its
 * own Window, opens a record with viewChatRecord and then answers the outstanding ask by hand, so
 * the state between asking and receiving can be inspected. Nested records form a stack of ids and
 * titles, and scrollToBottom moves the paging on. Some tests also show the window, drain the event
 * loop and save a screenshot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "UI/Chat/Table/TqChatRecordWindowController.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// A page of `count` text messages of one sender, numbered from `first`.
TqMessagePage recordPage(int first, int count) {
    TqMessagePage page;
    for (int i = 0; i < count; ++i) {
        // The number becomes the message id and also spaces the second argument by 60000, so
        // recordPage(16, 4) carries on after recordPage(1, 15) with ids 16 to 19.
        const auto n = static_cast<std::uint64_t>(first + i);
        TqModelUserMessage message = tqChatMessage(n, 1765770000000 + n * 60000, 0);
        message.contentType = TqModelUserMessage::kContentText;
        message.sender = "u2";
        message.message = "第" + std::to_string(n) + "条消息";
        page.items.push_back(std::move(message));
    }
    // Filled in even when count is 0, so an "empty" page is empty in its items, not in its user
    // list.
    page.userInfos = {{"u2", "张伟|"}};
    return page;
}

// services is declared before controller because members are initialised in declaration order and
// the controller is built from it. Destruction runs in reverse, so the controller goes while the
// fixture still holds the fake.
struct Window {
    Window() : services(std::make_shared<TqFakeChatMessageServices>()), controller(services) {
        controller.window()->resize(560, 640);
    }

    // (record id, page) of each page asked and not yet answered.
    std::vector<std::pair<std::uint64_t, std::int32_t>> asked() const {
        // A record ask carries the record id in its time field and the page number, counted from
        // 1, in serverId. The count of 15 is the page size the tests build on: 15 rows make a full
        // page, fewer make the last one.
        std::vector<std::pair<std::uint64_t, std::int32_t>> out;
        for (const auto& ask : services->asks) {
            EXPECT_EQ(ask.kind, "record");
            EXPECT_EQ(ask.count, 15);
            out.emplace_back(static_cast<std::uint64_t>(ask.time),
                             static_cast<std::int32_t>(ask.serverId));
        }
        return out;
    }
    // The blank view may not exist yet, hence the null check. isVisibleTo tells whether it would
    // show if the window did, so the answer also holds in tests that never show the window.
    bool blankShown() const {
        return controller.viewNoResult() != nullptr &&
               controller.viewNoResult()->view()->isVisibleTo(controller.window());
    }

    std::shared_ptr<LocalOrganization> org = std::make_shared<LocalOrganization>(nullptr);
    std::shared_ptr<TqFakeChatMessageServices> services;
    TqChatRecordWindowController controller;
};

using Asks = std::vector<std::pair<std::uint64_t, std::int32_t>>;

}  // namespace

TEST(TqChatRecordWindow, OpeningFromAChatReplacesTheStack) {
    Window w;
    w.controller.viewChatRecord(11, "张伟的消息记录", true, w.org);
    w.services->answer(recordPage(1, 3));
    w.controller.viewChatRecord(12, "内层", false, w.org);
    // Passing true starts a new stack: the ids go from {11, 12} to {21}, and with a single entry
    // left there is no back button. The table is empty because record 21 has no answer yet.
    w.controller.viewChatRecord(21, "李娜的消息记录", true, w.org);

    EXPECT_EQ(w.controller.combinedIdList(), std::vector<std::uint64_t>{21});
    EXPECT_EQ(w.controller.titleList(), std::vector<QString>{"李娜的消息记录"});
    EXPECT_EQ(w.controller.initCombinedMessageId(), 21U);
    EXPECT_EQ(w.controller.svrOrg(), w.org);
    EXPECT_EQ(w.controller.lblTitle()->text(), "李娜的消息记录");
    EXPECT_FALSE(w.controller.btnBack()->isVisibleTo(w.controller.window()));
    EXPECT_EQ(w.controller.viewAllRecords().numberOfData(), 0);
    EXPECT_TRUE(w.controller.window()->isVisible());
}

TEST(TqChatRecordWindow, BackReturnsToTheEnclosingRecordsFirstPage) {
    Window w;
    w.controller.viewChatRecord(11, "外层", true, w.org);
    EXPECT_EQ(w.asked(), (Asks{{11, 1}}));
    w.services->answer(recordPage(1, 15));
    // Page 1 was full with 15 rows, so reaching the bottom asks for page 2.
    w.controller.scrollToBottom();
    w.services->answer(recordPage(16, 15));
    EXPECT_EQ(w.controller.currentPage(), 2);

    w.controller.viewChatRecord(12, "内层", false, w.org);
    EXPECT_EQ(w.controller.combinedIdList(), (std::vector<std::uint64_t>{11, 12}));
    EXPECT_TRUE(w.controller.btnBack()->isVisibleTo(w.controller.window()));
    // currentPage counts the pages received for the record on show, so it falls from 2 to 0 until
    // the inner record's first page comes.
    EXPECT_EQ(w.controller.currentPage(), 0);
    EXPECT_EQ(w.asked(), (Asks{{12, 1}}));
    w.services->answer(recordPage(100, 2));

    ASSERT_TRUE(tqUiShowWindow(*w.controller.window()));
    tqUiDrain();
    ASSERT_TRUE(w.controller.window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("chat-record-window-inner"))));
    TqUiPointer pointer(w.controller.window());
    pointer.click(w.controller.btnBack(), {5, 5});
    EXPECT_EQ(w.controller.combinedIdList(), std::vector<std::uint64_t>{11});
    EXPECT_EQ(w.controller.lblTitle()->text(), "外层");
    EXPECT_FALSE(w.controller.btnBack()->isVisibleTo(w.controller.window()));
    // None of the 30 rows loaded earlier come back with the outer record: it starts over with an
    // empty table and a new ask for page 1.
    EXPECT_EQ(w.controller.viewAllRecords().numberOfData(), 0);
    EXPECT_EQ(w.asked(), (Asks{{11, 1}}));
    w.services->answer(recordPage(1, 15));
    EXPECT_EQ(w.controller.viewAllRecords().numberOfData(), 15);
    EXPECT_EQ(w.controller.currentPage(), 1);
}

TEST(TqChatRecordWindow, PagesAreAskedUntilAShortOne) {
    Window w;
    w.controller.viewChatRecord(9001, "记录", true, w.org);
    w.services->answer(recordPage(1, 15));
    w.controller.scrollToBottom();
    // A request while a page loads is not repeated.
    w.controller.scrollToBottom();
    EXPECT_EQ(w.asked(), (Asks{{9001, 2}}));
    // A failed page leaves the counter.
    TqMessagePage failed;
    failed.stateCode = -3;
    w.services->answer(failed);
    EXPECT_EQ(w.controller.currentPage(), 1);
    // The counter still stands at 1, so the retry asks for page 2 again instead of skipping its
    // rows.
    w.controller.scrollToBottom();
    EXPECT_EQ(w.asked(), (Asks{{9001, 2}}));
    // Four rows are fewer than 15, so this page ends the record: the counter moves to 2, the table
    // holds 15 + 4 = 19 rows and the next scroll asks for nothing.
    w.services->answer(recordPage(16, 4));
    EXPECT_EQ(w.controller.currentPage(), 2);
    w.controller.scrollToBottom();
    EXPECT_TRUE(w.asked().empty());
    EXPECT_EQ(w.controller.viewAllRecords().numberOfData(), 19);
    EXPECT_FALSE(w.blankShown());

    ASSERT_TRUE(tqUiShowWindow(*w.controller.window()));
    tqUiDrain();
    ASSERT_TRUE(w.controller.window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("chat-record-window"))));
}

TEST(TqChatRecordWindow, AnEmptyOrFailedRecordShowsTheBlankView) {
    struct Case {
        std::int32_t stateCode;
        int count;
        bool blank;
    };
    for (const Case c : {Case{0, 0, true}, Case{-3, 0, true}, Case{0, 2, false}}) {
        Window w;
        w.controller.viewChatRecord(5, "记录", true, w.org);
        TqMessagePage page = recordPage(1, c.count);
        page.stateCode = c.stateCode;
        w.services->answer(page);
        EXPECT_EQ(w.blankShown(), c.blank) << c.stateCode << " " << c.count;
        if (c.blank) {
            EXPECT_EQ(w.controller.viewNoResult()->lblWelcomeTip()->text(), "暂无消息记录");
            // The blank view has to start at the same height as the table it stands in for.
            EXPECT_EQ(w.controller.viewNoResult()->view()->geometry().top(),
                      w.controller.tableViewChatRecord()->geometry().top());
            ASSERT_TRUE(tqUiShowWindow(*w.controller.window()));
            tqUiDrain();
            ASSERT_TRUE(w.controller.window()->grab().save(tqUiScreenshotPath(
                QStringLiteral("chat"), QStringLiteral("chat-record-window-empty"))));
            // Opening a record with messages hides it again.
            w.controller.viewChatRecord(6, "记录", true, w.org);
            w.services->answer(recordPage(1, 1));
            EXPECT_FALSE(w.blankShown());
        }
    }
}

// A record opened while another one's page is still on its way: that page
// belongs to the record no longer shown and is dropped when it comes, and
// the new record's first page is asked at once.
TEST(TqChatRecordWindow, APageOfTheRecordShownBeforeIsDropped) {
    for (const bool fromAChat : {true, false}) {
        Window w;
        w.controller.viewChatRecord(11, "张伟的消息记录", true, w.org);
        ASSERT_EQ(w.asked(), (Asks{{11, 1}}));
        w.controller.viewChatRecord(21, "李娜的消息记录", fromAChat, w.org);
        EXPECT_EQ(w.asked(), (Asks{{11, 1}, {21, 1}})) << fromAChat;

        // The test counts on answer() serving the oldest ask first, so these 15 rows are for
        // record 11 and must change neither the table, the counter nor the blank view.
        w.services->answer(recordPage(1, 15));
        EXPECT_EQ(w.controller.viewAllRecords().numberOfData(), 0) << fromAChat;
        EXPECT_EQ(w.controller.currentPage(), 0) << fromAChat;
        EXPECT_FALSE(w.blankShown()) << fromAChat;
        w.services->answer(recordPage(100, 2));
        // An assertion that stops the test, because the next line indexes the first row.
        ASSERT_EQ(w.controller.viewAllRecords().numberOfData(), 2) << fromAChat;
        EXPECT_EQ(w.controller.viewAllRecords().dataArray()[0]->userMsg->msgId, 100u);
        EXPECT_EQ(w.controller.lblTitle()->text(), "李娜的消息记录");
    }
}
