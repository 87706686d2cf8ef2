/*
 * Runs the real list view, binding and message model together over faked services and checks where
 * rows land on screen. A test asks the model for a page, answers the request by hand and drains
 * the event loop. Only then does it read row rectangles, because layout and scrolling may still be
 * queued. The bubble size functions are replaced by simple arithmetic, so row heights do not
 * depend on fonts. One of them records which rows were measured, which shows how much work a width
 * change causes.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Every text row 40 points of content; the base adds the rest.
TqBubbleClasses fixedSizes() {
    TqBubbleClasses classes;
    classes.setSizeFunction(TqBubbleClass::kText, [](TqUserMsgUIModel&, TqBubbleDelegate*, double,
                                                     double& width, double& height, const auto&) {
        // Width and height already hold the base values here, so the function widens to at least
        // 120 and adds to the height instead of overwriting either.
        width = std::max(width, 120.0);
        height += 40;
    });
    return classes;
}

// Text rows as tall as a text of 1,000 points wraps at the width given
// (narrower: taller), counting the rows measured by message id.
struct WrappingTextSizes {
    // Shared by pointer because the size function keeps its own copy of the capture: the test's
    // object and the classes moved into the fixture must see the same set.
    std::shared_ptr<std::set<std::uint64_t>> measured = std::make_shared<std::set<std::uint64_t>>();

    TqBubbleClasses classes() const {
        TqBubbleClasses made;
        made.setSizeFunction(
            TqBubbleClass::kText,
            [measured = measured](TqUserMsgUIModel& row, TqBubbleDelegate*, double maxWidth,
                                  double& width, double& height, const auto&) {
                measured->insert(row.userMsg->msgId);
                width = std::max(width, maxWidth);
                // A width of 200 gives 5 lines and 100 points, and 300 gives 4 lines (3.33 rounded
                // up) and 80 points.
                height += 20 * std::ceil(1000 / maxWidth);
            });
        return made;
    }
};

// Ids run downwards from `newest`: (100, 15) gives 100 to 86, so the next older page starts at 85.
// Times and server ids rise with the id, which keeps all three orders in agreement.
TqMessagePage newestFirst(std::uint64_t newest, int count) {
    TqMessagePage page;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = newest - static_cast<std::uint64_t>(i);
        // Two minutes apart: every row carries a time header.
        page.items.push_back(tqChatMessage(id, 1'700'000'000'000 + id * 120000, 1000 + id));
    }
    return page;
}

// The member order matters. The binding takes pointers to the list and the classes, and the model
// takes pointers to the binding and the owner, so each is declared after what it points to.
// Destruction then runs in reverse, with the model going first.
struct Shown {
    explicit Shown(TqBubbleClasses sizes = fixedSizes())
        : conversation(
              tqChatConversation("u2@a.example", TqModelConversation::kSinglePerson, "Li")),
          owner(conversation),
          services(std::make_shared<TqFakeChatMessageServices>()),
          classes(std::move(sizes)),
          binding(&list, &classes),
          model(&binding, conversation, kMessageSourceChat, &owner, services) {
        // The rows show the sender's name; a picture would be fetched
        // through the business core, which this process has not.
        conversation->conversationModel.photoResId.reset();
        list.resize(360, 400);
        binding.setModel(&model);
        list.show();
        tqUiDrain();
    }

    TqConversationItem conversation;
    TqFakeChatMessageOwner owner;
    std::shared_ptr<TqFakeChatMessageServices> services;
    TqBubbleClasses classes;
    TqMessageListView list;
    TqChatMessageListBinding binding;
    TqChatMessageView model;

    // Pages of 15 until `count` messages show, the newest 100 + count.
    void load(int count) {
        // For 60 the pages start at 160, 145, 130 and 115, and the oldest row is 101. Whole pages
        // are loaded, so a count that is not a multiple of 15 is rounded up.
        for (int loaded = 0; loaded < count; loaded += 15) {
            model.fetchHistoryMsg();
            services->answer(newestFirst(static_cast<std::uint64_t>(100 + count - loaded), 15));
            tqUiDrain();
        }
    }
    // The bubble of each row with one.
    std::map<int, QPointer<TqTableCellView>> bubbles() {
        // A QPointer becomes null when its view is destroyed, so a snapshot taken before a resize
        // can still be compared afterwards.
        std::map<int, QPointer<TqTableCellView>> out;
        for (int row = 0; row < list.numberOfRows(); ++row) {
            if (auto* view = list.viewAt(row)) {
                out.emplace(row, view);
            }
        }
        return out;
    }
    bool showsTheBottom() {
        // QRect::bottom() is top + height - 1, so a row flush with the end of a viewport 400 high
        // has its bottom at 399.
        const int closing = list.numberOfRows() - 1;
        return list.rectOfRow(closing).bottom() == list.viewport()->height() - 1;
    }
};

TEST(ChatMessageListBinding, TheFirstPageOpensAtTheBottomWithTheClosingRow) {
    Shown s;
    s.model.fetchHistoryMsg();
    s.services->answer(newestFirst(100, 15));
    tqUiDrain();
    ASSERT_EQ(s.list.numberOfRows(), 16) << "15 messages and the closing row";
    const int closing = 15;
    EXPECT_EQ(s.list.rectOfRow(closing).height(), TqChatMessageView::kClosingRowHeight);
    EXPECT_EQ(s.list.rectOfRow(closing).bottom(), s.list.viewport()->height() - 1);
    EXPECT_EQ(s.list.viewAt(closing), nullptr);
    const auto [first, last] = s.list.rowsInView();
    EXPECT_EQ(last, closing);
    EXPECT_TRUE(s.model.needScrollToBottom());
    EXPECT_NE(dynamic_cast<TqBubbleView*>(s.list.viewAt(14)), nullptr);
    s.list.grab().save(tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("message-table")));
}

TEST(ChatMessageListBinding, AnOlderPageInsertedAboveKeepsTheFirstVisibleRowInPlace) {
    Shown s;
    s.model.fetchHistoryMsg();
    s.services->answer(newestFirst(100, 15));
    tqUiDrain();
    // Leaves the bottom first: a table resting there would be kept at its end, and the test could
    // not see the row being held in place.
    s.list.scrollRowToTop(3);
    tqUiDrain();
    const int firstShown = s.list.rowsInView().first;
    const std::uint64_t firstId = s.model.dataArray()[firstShown]->userMsg->msgId;
    const int topOnScreen = s.list.rectOfRow(firstShown).top();

    s.model.fetchHistoryMsg();
    s.services->answer(newestFirst(85, 15));
    tqUiDrain();
    ASSERT_EQ(s.model.numberOfData(), 30);
    const int now = s.list.rowsInView().first;
    // The older rows push the index up by 15, so the row is recognised by its message id and its
    // position on screen, not by its number.
    EXPECT_EQ(s.model.dataArray()[now]->userMsg->msgId, firstId);
    EXPECT_EQ(s.list.rectOfRow(now).top(), topOnScreen);

    // A time header handed on by a removal grows the next row by 38.
    const int before = s.list.rectOfRow(now + 1).height();
    // Every row starts with a header, so the state of a row without one is made by hand: flag off,
    // 38 points less, and the list told of it. Removing the row above must then give the header
    // back, and the row, now at index `now`, has its first height again.
    s.model.dataArray()[now + 1]->showTime = false;
    s.model.dataArray()[now + 1]->msgHeight -= 38;
    s.list.noteHeightOfRowsChanged({now + 1});
    s.model.dataRemoveMessages({*s.model.dataArray()[now]->userMsg});
    tqUiDrain();
    EXPECT_EQ(s.list.rectOfRow(now).height(), before);
}

}  // namespace

TEST(ChatMessageListBinding, AWidthChangeKeepsTheBubblesAndTheFirstRowInViewAndMeasuresOnlyNearIt) {
    WrappingTextSizes sizes;
    Shown s(sizes.classes());
    s.load(60);
    s.list.scrollRowToTop(30);
    tqUiDrain();
    const int first = s.list.rowsInView().first;
    const int topOnScreen = s.list.rectOfRow(first).top();
    const auto before = s.bubbles();
    ASSERT_FALSE(before.empty());
    // Forgets the measurements made while loading, so that what the set holds below comes from the
    // resize.
    sizes.measured->clear();

    s.list.resize(250, 400);
    tqUiDrain();
    EXPECT_EQ(s.list.rowsInView().first, first);
    EXPECT_EQ(s.list.rectOfRow(first).top(), topOnScreen);
    // The rows near the view were measured again, keeping their bubbles;
    // the far ones were not measured at all.
    for (const auto& [row, bubble] : s.bubbles()) {
        if (before.count(row) != 0) {
            EXPECT_EQ(bubble, before.at(row)) << "row " << row;
        }
        const auto& data = s.model.dataArray()[static_cast<std::size_t>(row)];
        EXPECT_EQ(sizes.measured->count(data->userMsg->msgId), 1u) << "row " << row;
        EXPECT_EQ(s.list.rectOfRow(row).height(), static_cast<int>(data->msgHeight));
    }
    EXPECT_LT(sizes.measured->size(), 20u);
    // Stale rows still have the height of the old width. With 60 messages, more than 30 must be
    // left waiting for a later measurement.
    EXPECT_GT(s.list.staleRowCount(), 30);

    // Rows far away are measured when they come into view.
    s.list.scrollRowToTop(0);
    tqUiDrain();
    const auto& top = s.model.dataArray().front();
    EXPECT_EQ(sizes.measured->count(top->userMsg->msgId), 1u);
    EXPECT_EQ(s.list.rectOfRow(0).height(), static_cast<int>(top->msgHeight));
    EXPECT_EQ(s.list.rectOfRow(0).top(), 0);
}

TEST(ChatMessageListBinding, APaneAtItsBottomStaysThereThroughWidthChangesAndFollowsNewMessages) {
    WrappingTextSizes sizes;
    Shown s(sizes.classes());
    s.load(30);
    ASSERT_TRUE(s.showsTheBottom());
    // Goes both ways, since narrowing makes rows taller and widening makes them shorter, and the
    // bottom must hold in either case.
    for (const int width : {240, 200, 500, 300}) {
        s.list.resize(width, 400);
        tqUiDrain();
        EXPECT_TRUE(s.showsTheBottom()) << width;
        EXPECT_TRUE(s.model.needScrollToBottom()) << width;
    }

    // Rows grew above the view meanwhile: a new message still scrolls in.
    auto newest = std::make_shared<TqModelUserMessage>(
        tqChatMessage(500, 1'700'000'000'000 + 500 * 120000, 1500));
    s.model.dataAddMessages({newest}, 0, {});
    tqUiDrain();
    EXPECT_TRUE(s.showsTheBottom());
    const int last = s.list.rowsInView().second;
    // The last row in view is the closing row, so the newest message is the one before it.
    EXPECT_EQ(s.model.dataArray()[static_cast<std::size_t>(last - 1)]->userMsg->msgId, 500u);
}
