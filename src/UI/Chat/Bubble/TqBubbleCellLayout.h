#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>

// The picture behind a bubble's content.
enum class TqBubbleImage {
    kNone,     // lists, classes without a drawn bubble
    kMe,       // sent
    kCardMe,   // sent article or mail
    kOther,    // received, chat
    kCenter,   // centred article of a public account
    kHistory,  // list bubble classes in the lists
};

// What the common parts of a message row depend on: its table, its flags,
// its class and its measured size.
struct TqBubbleCellInput {
    int source = 1;  // a TqMessageSource
    double cellWidth = 0;
    double msgWidth = 0;
    double msgHeight = 0;
    bool showTime = false;
    bool showBelowView = false;
    // Server notices: only the time header and the divider.
    bool isSystem = false;
    bool multiSelect = false;
    // The message's direction (1 sent, 2 received).
    int direction = 2;
    // The chat's own rules for the avatar and the name line; the lists
    // decide for themselves.
    bool showPhoto = true;
    bool showName = false;
    // Article (or mail) content; the centred article of a public account.
    bool cardContent = false;
    bool centred = false;
    bool listBubbleClass = false;
    // Sending failed (sending state -2).
    bool failed = false;
    // Favourites: the favourite has a title to show as its source.
    bool sourceLine = false;
    // The name's text width, for a name line sized to its text.
    double nameWidth = 0;
};

// Where the common parts of a row go, in the cell's coordinates (points,
// y downwards from the cell's top); absent parts are not shown.
struct TqBubbleCellFrames {
    std::optional<QRectF> time;
    std::optional<QRectF> divider;
    std::optional<QRectF> checkBox;
    std::optional<QRectF> avatar;
    std::optional<QRectF> name;
    std::optional<QRectF> background;
    std::optional<QRectF> failure;
    std::optional<QRectF> sourceLine;
    TqBubbleImage image = TqBubbleImage::kNone;
    // 1: the bubble hangs from the right edge; 2: from the left.
    int direction = 2;
    // The running values once every part is placed: the top of the
    // content, the insets from both sides, the bubble's height.
    double top = 0;
    double left = 0;
    double right = 0;
    double bubbleHeight = 0;

    bool operator==(const TqBubbleCellFrames&) const = default;
};

namespace tq {

// The common cell build's geometry: the time header, divider, check box,
// avatar, name and background, and the failure mark beside the bubble.
TqBubbleCellFrames bubbleCellFrames(const TqBubbleCellInput& input);

// Beside the bubble on the side away from its edge, 5 points off: the
// sending spinner (vertically centred) and the failure mark (8 below the
// bubble's top).
QRectF bubbleSpinnerFrame(const QRectF& background, int direction, double side = 16);
// The read label: its bottom 9 above the bubble's bottom, its right edge
// 8 left of the bubble.
QRectF bubbleReadLabelFrame(const QRectF& background, QSizeF label);
// Under the time header, flush with its right end: the favourite's source
// line (5 below, 170 wide, 19 high) and the locate icon of search results
// (4 below, 16 square).
QRectF bubbleSourceLineFrame(const QRectF& time);
QRectF bubbleLocateIconFrame(const QRectF& time);

// The bubble's height inside its row: the row's height less the gap and the
// parts above the bubble.
double bubbleHeightForRow(int source, double msgHeight, bool showTime, bool showBelowView,
                          bool hasName);

}  // namespace tq
