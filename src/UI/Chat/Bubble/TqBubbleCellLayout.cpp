/*
 * Computes where the parts of a message row go, from plain numbers and without touching a widget.
 * The layout walks down the row with a running top, left and right inset and remaining bubble
 * height; parts use these up as they are placed, so the order of the steps matters. Time and
 * divider come first, then check box, avatar and name, and the bubble takes what is left. The
 * small helpers place spinner, read label and the items under the time from finished frames.
 */
#include "UI/Chat/Bubble/TqBubbleCellLayout.h"

#include <algorithm>

#include "UI/Chat/Bubble/TqBubbleDelegate.h"

namespace {

constexpr double kTimeHeight = 18;
constexpr double kChatTimeBlock = 38;  // 5 above the label, 33 with it
constexpr double kDividerHeight = 46;
constexpr double kCheckSide = 22;
constexpr double kCheckBlock = 42;
constexpr double kAvatarSide = 34;
constexpr double kAvatarBlock = 38;
constexpr double kNameHeight = 19;
constexpr double kMarkSide = 16;
constexpr double kMarkGap = 5;

}  // namespace

double tq::bubbleHeightForRow(int source, double msgHeight, bool showTime, bool showBelowView,
                              bool hasName) {
    double height = 0;
    if (source == kMessageSourceChat) {
        // A chat row of 200 with time and name leaves 200 - 18 - 38 - 19 = 125 for the bubble, the
        // height bubbleCellFrames reaches for the same row.
        height =
            msgHeight - 18 - (showTime ? kChatTimeBlock : 0) - (showBelowView ? kDividerHeight : 0);
    } else {
        height = msgHeight - 44;
    }
    return hasName ? height - kNameHeight : height;
}

TqBubbleCellFrames tq::bubbleCellFrames(const TqBubbleCellInput& input) {
    const bool chat = input.source == kMessageSourceChat;
    const bool favorites = input.source == kMessageSourceFavorites;
    const double cell = input.cellWidth;
    TqBubbleCellFrames frames;
    double bubbleHeight = input.msgHeight - (chat ? 18 : 44);
    double top = chat ? 9 : 22;
    double left = chat ? 20 : (favorites ? 12 : 40);
    double right = chat ? 20 : (favorites ? 20 : 40);
    const double width = input.msgWidth;

    if (input.showTime) {
        frames.time = QRectF(left, chat ? top + 5 : top, cell - left - right, kTimeHeight);
        // In the lists the time stands at the right end of the name line.
        if (chat) {
            top += kChatTimeBlock;
            bubbleHeight -= kChatTimeBlock;
        }
    }
    if (input.showBelowView) {
        frames.divider = QRectF(left, top, cell - left - right, kDividerHeight);
        top += kDividerHeight;
        bubbleHeight -= kDividerHeight;
    }
    // Captures by reference and reports the insets and height as they stand at the call, so it
    // must run after their last change.
    const auto finish = [&] {
        frames.top = top;
        frames.left = left;
        frames.right = right;
        frames.bubbleHeight = bubbleHeight;
        return frames;
    };
    // A system row ends here with time and divider at most; avatar, name and background stay
    // unset.
    if (input.isSystem) {
        return finish();
    }
    if (input.multiSelect) {
        // Centres the box on the avatar's middle: with top at 9 it spans 15 to 37, around 26.
        frames.checkBox = QRectF(20, top + 17 - kCheckSide / 2, kCheckSide, kCheckSide);
        left += kCheckBlock;
    }
    // List rows are laid out as received.
    const int direction = chat ? input.direction : 2;
    frames.direction = direction;
    const bool sent = direction == 1;

    const bool avatar = chat ? input.showPhoto : !favorites;
    if (avatar) {
        const double x = sent ? cell - right - kAvatarSide : left;
        frames.avatar = QRectF(x, top, kAvatarSide, kAvatarSide);
        // Both insets grow whichever side the avatar is on. In a chat row 600 wide a sent bubble
        // ends at 542, 4 short of the avatar at 546.
        left += kAvatarBlock;
        right += kAvatarBlock;
    }
    const bool name = chat ? input.showName : true;
    if (name) {
        // Sized to its text, cut at the row's far inset.
        const double room = cell - right - (sent ? left : left + 8);
        // std::clamp needs an upper bound not below the lower one, so negative room counts as 0.
        const double nameWidth = std::clamp(input.nameWidth, 0.0, std::max(0.0, room));
        const double x = sent ? cell - right - nameWidth : left + 8;
        frames.name = QRectF(x, top, nameWidth, kNameHeight);
        top += kNameHeight;
        bubbleHeight -= kNameHeight;
    }

    if (chat && input.centred) {
        frames.image = TqBubbleImage::kCenter;
        frames.background = QRectF((cell - width) / 2, top, width, bubbleHeight);
    } else if (sent) {
        frames.image = input.cardContent ? TqBubbleImage::kCardMe : TqBubbleImage::kMe;
        frames.background = QRectF(cell - right - width, top, width, bubbleHeight);
    } else {
        if (chat) {
            frames.image = TqBubbleImage::kOther;
        } else if (input.listBubbleClass) {
            frames.image = TqBubbleImage::kHistory;
        } else {
            // No picture: the content lines up with the name.
            left += 8;
        }
        frames.background = QRectF(left, top, width, bubbleHeight);
    }

    if (input.failed) {
        const QRectF& bubble = *frames.background;
        // The mark stands on the side facing the middle of the row: a sent bubble starting at 300
        // gets it at 300 - 5 - 16 = 279.
        const double x = sent ? bubble.left() - kMarkGap - kMarkSide : bubble.right() + kMarkGap;
        frames.failure = QRectF(x, top + 8, kMarkSide, kMarkSide);
    }
    // The source line hangs from the time frame, so without a time there is none.
    if (favorites && input.sourceLine && frames.time) {
        frames.sourceLine = bubbleSourceLineFrame(*frames.time);
    }
    return finish();
}

// Uses the same side as the failure mark, but is centred on the bubble's height.
QRectF tq::bubbleSpinnerFrame(const QRectF& background, int direction, double side) {
    const double x =
        direction == 1 ? background.left() - kMarkGap - side : background.right() + kMarkGap;
    return {x, background.center().y() - side / 2, side, side};
}

QRectF tq::bubbleReadLabelFrame(const QRectF& background, QSizeF label) {
    // Anchored by its lower right corner, so a longer label grows to the left, away from the
    // bubble.
    return {background.left() - 8 - label.width(), background.bottom() - 9 - label.height(),
            label.width(), label.height()};
}

QRectF tq::bubbleSourceLineFrame(const QRectF& time) {
    return {time.right() - 170, time.bottom() + 5, 170, kNameHeight};
}

QRectF tq::bubbleLocateIconFrame(const QRectF& time) {
    return {time.right() - kMarkSide, time.bottom() + 4, kMarkSide, kMarkSide};
}
