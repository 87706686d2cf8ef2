#pragma once

// The business card's rules that need no widget: where the card opens and
// how high it is, the rows of its field area with their frames, the online
// icon, the texts it builds from a card, the mail link, and the layout of
// the detail window's résumé. The widgets (TqBizcardWindowController,
// TqBizcardDetailInfoWindowController) only put what these answer on
// screen.
//
// Layouts are worked out with y growing upwards, rows stacked from the
// bottom, and turned into Qt's y-down frames once, at the end. Texts that
// are the application's own are answered as their keys (`isKey`), which the
// widgets pass through tq::uiText; every other text came from the server
// and is shown as plain text.

#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TqModelBizcardDetail;
class TqModelOrgCard;
class TqModelOrgMember;

namespace tq::cards {

// The popup.
inline constexpr int kCardWidth = 340;
inline constexpr int kCardMinHeight = 360;
inline constexpr int kCardMaxHeight = 490;
// The top area and the bottom bar together.
inline constexpr int kCardChromeHeight = 210;
inline constexpr int kCardBottomBarHeight = 66;
// Away from the clicked rectangle, beside it.
inline constexpr int kCardGap = 10;
inline constexpr int kCardLeftOffset = 350;
// The field area is never shown lower than this.
inline constexpr int kFieldAreaMinHeight = 150;
inline constexpr int kNameLabelWidth = 134;
inline constexpr int kPathLabelWidth = 186;

// The field area's columns.
inline constexpr qreal kFieldLabelWidth = 60;
inline constexpr qreal kFieldValueX = 66;
inline constexpr qreal kFieldValueWidth = 194;
inline constexpr qreal kFieldMoreX = 260;
inline constexpr qreal kFieldRowGap = 10;
inline constexpr qreal kFieldSeparatorWidth = 260;
inline constexpr qreal kSummaryMeasureWidth = 190;
inline constexpr int kCardFontSize = 13;

// The tags of the field area's views that later code looks up.
enum TqCardTag : int {
    kTagOwnSignatureEdit = 1000,
    kTagSignatureMore = 1001,
    kTagRemarkEdit = 1002,
    kTagSummaryMore = 1003,
    kTagResumeMore = 1004,
    kTagSignatureField = 1005,
    kTagRemarkField = 1006,
    kTagSummaryField = 1007,
    kTagResumeField = 1008,
};

// The detail window.
inline constexpr int kDetailWidth = 300;
inline constexpr int kDetailHeight = 340;
inline constexpr int kDetailTitleBarHeight = 30;
inline constexpr qreal kDetailContentWidth = 264;
inline constexpr qreal kDetailLabelWidth = 35;
inline constexpr qreal kDetailValueX = 50;
inline constexpr qreal kDetailValueWidth = 214;
inline constexpr qreal kDetailMeasureWidth = 210;
inline constexpr int kDetailFontSize = 13;
inline constexpr int kDetailHeadingFontSize = 16;

// The card's height for a field area `fieldHeight` high.
int cardWindowHeight(int fieldHeight);

// The card's frame on screen. `parentFrame` is the parent window's content
// on screen (null without a parent: origin 0, 0), `mouseRect` the clicked
// rectangle in it, `screen` the parent's screen. Beside the rectangle: to
// its right when the card fits there before the screen's right edge, else
// 350 to the left of it; centred on it vertically, but never higher than
// 10 below the parent's top.
QRect placeCardWindow(const QRect& parentFrame, const QRect& mouseRect, const QRect& screen,
                      int fieldHeight);

// The online icon of the client kinds online (1 the phone, 3 a computer).
struct TqOnlineIcon {
    std::string image;
    std::string toolTipKey;
    bool operator==(const TqOnlineIcon&) const = default;
};
std::optional<TqOnlineIcon> onlineIcon(const std::vector<std::int64_t>& clientTypes);

// The position, and the second one after a space when there is one.
std::string positionText(const TqModelOrgMember& member);
// The employers, then the schools, one per line; an entry without a name
// is left out.
std::string resumeText(const TqModelOrgCard& card);
// The "mailto:" link of an address, percent-escaped; nothing for an address
// that could add headers or a body to the mail (it holds "?", "&" or a line
// break) or is empty.
std::optional<std::string> mailtoUrl(const std::string& address);

// --- The field area ---

enum class TqCardItemKind { Label, Value, More, Edit, Separator };

// One view of the field area, its frame y-down inside the area.
struct TqCardFieldItem {
    TqCardItemKind kind = TqCardItemKind::Value;
    QRectF frame;
    std::string text;
    // The text is the application's own (a label or a placeholder).
    bool isKey = false;
    std::string toolTip;
    int tag = 0;
    // Wraps and cuts its last visible line (the long texts).
    bool truncates = false;
    // One line, its tail cut (the tags).
    bool singleLine = false;
    bool selectable = false;
    // The mail link.
    bool link = false;
    // A click opens the detail window of this tag's field (0: not clickable).
    int clickTag = 0;
    // The row's label ("签名", …) the item belongs to; "" for the separator.
    std::string row;
};

struct TqCardFieldArea {
    std::vector<TqCardFieldItem> items;
    // The area's height (before the 150-point wrapper).
    qreal height = 0;
    // The height with the fraction dropped, as the card's height rule takes it.
    int heightPoints() const { return static_cast<int>(height); }
    // The rows' labels from the top.
    std::vector<std::string> rowsFromTop() const;
    // The item of the tag, or null.
    const TqCardFieldItem* byTag(int tag) const;
    const TqCardFieldItem* value(const std::string& row) const;
};

struct TqCardFieldInput {
    // Null: the default area.
    const TqModelBizcardDetail* detail = nullptr;
    bool isMyself = false;
    // The organisation shows members' hidden numbers and address anyway.
    bool searchUnvisibleMember = false;
    // The line height of the card font.
    qreal lineHeight = 16;
    // The height of a text wrapped at a width, in the card font.
    std::function<qreal(const std::string& text, qreal width)> measureHeight;
    // The width of a text on one line, in the card font.
    std::function<qreal(const std::string& text)> measureWidth;
    // A birthday (milliseconds) as "yyyy-MM-dd" in local time.
    std::function<std::string(std::int64_t)> formatBirthday;
};

TqCardFieldArea layoutFieldArea(const TqCardFieldInput& input);

// --- The detail window ---

enum class TqDetailItemKind { Heading, Label, Value, Separator };

struct TqDetailItem {
    TqDetailItemKind kind = TqDetailItemKind::Value;
    QRectF frame;  // y-down in the résumé's container
    std::string text;
    bool isKey = false;
};

struct TqDetailLayout {
    std::vector<TqDetailItem> items;
    qreal height = 0;
};

struct TqDetailInput {
    qreal lineHeight = 16;     // rows, 13 points
    qreal headingHeight = 19;  // headings, 16 points
    std::function<qreal(const std::string& text, qreal width)> measureHeight;
    // A date (milliseconds) as "yyyy.MM" in local time.
    std::function<std::string(std::uint64_t)> formatMonth;
    // The end of a running entry ("至今", translated).
    std::string ongoing = "至今";
};

// The period of an entry: start "-" end, or the running text for end 0.
std::string periodText(std::uint64_t start, std::uint64_t end, const TqDetailInput& input);
// Nothing when the card has neither career nor education entries.
std::optional<TqDetailLayout> layoutResume(const TqModelOrgCard& card, const TqDetailInput& input);
// The detail window's frame, centred on `point`.
QRect detailWindowFrame(const QPoint& point);

}  // namespace tq::cards
