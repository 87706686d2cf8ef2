/*
 * Checks the arithmetic that places the parts of a message row, with numbers in and rectangles out
 * and no widgets built. input() describes a row 600 wide and 200 high, each case changes the flags
 * it is about, and an empty optional means that the part is not shown. Chat rows are laid out from
 * the left or the right edge by direction, while lists use insets of their own. The later tests
 * cover the time header, the marks around a bubble and an overlong name.
 */
#include <gtest/gtest.h>

#include "UI/Chat/Bubble/TqBubbleCellLayout.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"

namespace {

constexpr double kCell = 600;

TqBubbleCellInput input(int source, int direction) {
    TqBubbleCellInput in;
    in.source = source;
    in.direction = direction;
    in.cellWidth = kCell;
    in.msgWidth = 120;
    // Height of the whole row, not of the bubble. A chat row loses 18 of it to margins and a list
    // row 44, before header, divider and name line are taken off.
    in.msgHeight = 200;
    in.nameWidth = 40;
    return in;
}

std::optional<QRectF> none() { return std::nullopt; }

struct Case {
    const char* name;
    TqBubbleCellInput in;
    std::optional<QRectF> time, divider, checkBox, avatar, nameLine, background, failure;
    TqBubbleImage image;
};

}  // namespace

TEST(TqBubbleCellLayout, FramesFollowTheRowsRules) {
    // The check box at 20 moves the rest right by 42, so the avatar goes from 20 to 62 and the
    // bubble starts at 62 + 34 + 4 = 100. The box is centred on the avatar: 47 + (34 - 22) / 2 =
    // 53.
    auto receivedGroupPicking = input(kMessageSourceChat, 2);
    receivedGroupPicking.showTime = true;
    receivedGroupPicking.multiSelect = true;
    receivedGroupPicking.showName = true;

    // Sent rows are measured from the right edge: avatar 600 - 20 - 34 = 546, bubble 546 - 4 - 120
    // = 422, failure mark 422 - 5 - 16 = 401.
    auto sentFailed = input(kMessageSourceChat, 1);
    sentFailed.failed = true;

    // The divider pushes the avatar from 9 down to 55. The mark of a received message stands on
    // the right, at 58 + 120 + 5 = 183.
    auto receivedFailedWithDivider = input(kMessageSourceChat, 2);
    receivedFailedWithDivider.showBelowView = true;
    receivedFailedWithDivider.failed = true;

    auto sentArticle = input(kMessageSourceChat, 1);
    sentArticle.cardContent = true;

    // Placed by the cell's width alone: (600 - 120) / 2 = 240.
    auto centred = input(kMessageSourceChat, 2);
    centred.centred = true;
    centred.showPhoto = false;

    auto systemNotice = input(kMessageSourceChat, 2);
    systemNotice.isSystem = true;
    systemNotice.showTime = true;
    systemNotice.showBelowView = true;
    // Has no effect on a system row, which gets no check box. Its divider stands below the header,
    // at 9 + 38 = 47.
    systemNotice.multiSelect = true;

    // Lists are laid out as received whatever the direction.
    auto historyText = input(kMessageSourceHistory, 1);
    // In a list the time shares the top line at 22 with avatar and name, so it pushes nothing
    // down.
    historyText.showTime = true;
    auto historyDocument = input(kMessageSourceHistorySearch, 2);
    // Brings the gap between avatar and content down from 12 to 4, 82 + 34 + 4 = 120, and gives
    // the row a background picture.
    historyDocument.listBubbleClass = true;
    historyDocument.multiSelect = true;
    auto favorite = input(kMessageSourceFavorites, 2);
    favorite.showTime = true;

    const Case cases[] = {
        {"received group message, time header, multi-select", receivedGroupPicking,
         QRectF(20, 14, 560, 18), none(), QRectF(20, 53, 22, 22), QRectF(62, 47, 34, 34),
         QRectF(108, 47, 40, 19), QRectF(100, 66, 120, 200 - 18 - 38 - 19), none(),
         TqBubbleImage::kOther},
        {"sent, failed", sentFailed, none(), none(), none(), QRectF(546, 9, 34, 34), none(),
         QRectF(422, 9, 120, 182), QRectF(401, 17, 16, 16), TqBubbleImage::kMe},
        {"received, divider, failed", receivedFailedWithDivider, none(), QRectF(20, 9, 560, 46),
         none(), QRectF(20, 55, 34, 34), none(), QRectF(58, 55, 120, 200 - 18 - 46),
         QRectF(183, 63, 16, 16), TqBubbleImage::kOther},
        {"sent article", sentArticle, none(), none(), none(), QRectF(546, 9, 34, 34), none(),
         QRectF(422, 9, 120, 182), none(), TqBubbleImage::kCardMe},
        {"centred article", centred, none(), none(), none(), none(), none(),
         QRectF(240, 9, 120, 182), none(), TqBubbleImage::kCenter},
        {"system notice", systemNotice, QRectF(20, 14, 560, 18), QRectF(20, 47, 560, 46), none(),
         none(), none(), none(), none(), TqBubbleImage::kNone},
        {"history text: no picture, content under the name", historyText, QRectF(40, 22, 520, 18),
         none(), none(), QRectF(40, 22, 34, 34), QRectF(86, 22, 40, 19),
         QRectF(86, 41, 120, 200 - 44 - 19), none(), TqBubbleImage::kNone},
        {"search result document, multi-select", historyDocument, none(), none(),
         QRectF(20, 28, 22, 22), QRectF(82, 22, 34, 34), QRectF(128, 22, 40, 19),
         QRectF(120, 41, 120, 137), none(), TqBubbleImage::kHistory},
        {"favourite: no avatar", favorite, QRectF(12, 22, 568, 18), none(), none(), none(),
         QRectF(20, 22, 40, 19), QRectF(20, 41, 120, 137), none(), TqBubbleImage::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TqBubbleCellFrames frames = tq::bubbleCellFrames(c.in);
        EXPECT_EQ(frames.time, c.time);
        EXPECT_EQ(frames.divider, c.divider);
        EXPECT_EQ(frames.checkBox, c.checkBox);
        EXPECT_EQ(frames.avatar, c.avatar);
        EXPECT_EQ(frames.name, c.nameLine);
        EXPECT_EQ(frames.background, c.background);
        EXPECT_EQ(frames.failure, c.failure);
        EXPECT_EQ(frames.image, c.image);
    }
}

// msgHeight is 200 in both inputs, so the header's 38 come out of the bubble: 200 - 18 - 38 = 144
// with it, 182 without.
TEST(TqBubbleCellLayout, TheTimeHeaderOffMovesEverythingUpBy38) {
    auto with = input(kMessageSourceChat, 2);
    with.showTime = true;
    auto without = with;
    without.showTime = false;
    const auto a = tq::bubbleCellFrames(with);
    const auto b = tq::bubbleCellFrames(without);
    EXPECT_EQ(a.avatar->top() - b.avatar->top(), 38);
    EXPECT_EQ(a.background->top() - b.background->top(), 38);
    // The row keeps its height: the bubble does not grow (msgHeight is
    // measured again by the table when the flag changes).
    EXPECT_EQ(b.bubbleHeight - a.bubbleHeight, 38);
    EXPECT_EQ(tq::bubbleHeightForRow(kMessageSourceChat, 200, true, false, false), a.bubbleHeight);
}

// The spinner is 5 off the bubble, 100 - 5 - 16 = 79 or 220 + 5 = 225, and centred in height, 50 +
// (60 - 16) / 2 = 72. The line and the icon under the time end where it ends, at 12 + 568 = 580.
TEST(TqBubbleCellLayout, MarksSitBesideTheBubbleAwayFromItsEdge) {
    const QRectF bubble(100, 50, 120, 60);
    EXPECT_EQ(tq::bubbleSpinnerFrame(bubble, 1), QRectF(79, 72, 16, 16));
    EXPECT_EQ(tq::bubbleSpinnerFrame(bubble, 2), QRectF(225, 72, 16, 16));
    EXPECT_EQ(tq::bubbleReadLabelFrame(bubble, QSizeF(30, 14)), QRectF(62, 87, 30, 14));
    const QRectF time(12, 22, 568, 18);
    EXPECT_EQ(tq::bubbleSourceLineFrame(time), QRectF(410, 45, 170, 19));
    EXPECT_EQ(tq::bubbleLocateIconFrame(time), QRectF(564, 44, 16, 16));
}

TEST(TqBubbleCellLayout, ALongNameStopsAtTheFarInset) {
    auto in = input(kMessageSourceChat, 2);
    in.showName = true;
    in.nameWidth = 5000;
    const auto frames = tq::bubbleCellFrames(in);
    // Avatar at 20, name from 20 + 38 + 8 to 600 - 20 - 38.
    EXPECT_EQ(frames.name, QRectF(66, 9, 476, 19));
}
