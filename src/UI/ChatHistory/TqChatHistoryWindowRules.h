#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <optional>
#include <string>

#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Platform/TqAppShell.h"

// The chat-history window's rules without widgets: where it opens, what
// its header and tabs show, which table owns the multi-select tool bar
// and what its empty state says.
namespace tq::historywindow {

// The window's own geometry (the frame is the implementer's; the search
// box and the tool bar are fixed).
inline constexpr int kWindowWidth = 720;
inline constexpr int kWindowHeight = 600;
inline constexpr int kHeaderHeight = 80;
inline constexpr int kSearchLeft = 320;
// Counted from the header's bottom upwards.
inline constexpr int kSearchBottom = 27;
inline constexpr int kSearchWidth = 190;
inline constexpr int kSearchHeight = 24;
inline constexpr int kToolBarHeight = 160;
inline constexpr double kSlideSeconds = 0.3;

// The search box in the header, in the header's coordinates (y down).
QRect searchFieldRect(int headerHeight = kHeaderHeight);

// Where the window's top left corner goes: centred horizontally on the
// key window and inside its screen's available area left and right,
// bottom edges aligned, its top never above that area's top; without a key
// window, at the bottom left corner of the primary screen's available area.
QPoint placement(const std::optional<QRect>& keyWindow, const QRect& keyScreenAvailable,
                 const QRect& primaryAvailable, QSize window);

// The header's name: "..." when empty, with the member count when the
// group's count came and is not 0.
QString nameText(const std::optional<std::string>& name, std::int64_t memberCount = 0);

enum class Tab { all, documents, pictures };

struct TabLook {
    QColor text;
    const char* image;
};
// The selected tab in blue with its hover picture, the others grey with
// their normal picture.
TabLook tabLook(Tab tab, bool selected);

// The tables that can own the multi-select tool bar and the identifiers
// they mark it with (the locate view's spelled so).
enum class ToolOwner { all, search, locate };
inline constexpr const char* kOwnerAll = "TqHistory";
inline constexpr const char* kOwnerSearch = "TqHistorySearch";
inline constexpr const char* kOwnerLocate = "TqHistoryLoacte";
const char* identifierOf(ToolOwner owner);
// Any other identifier, or none, names the locate view.
ToolOwner ownerOf(const QString& identifier);

// The empty all-messages tab's tip: whether older messages may remain.
QString emptyTip(bool hasMore);

// The conversation opened in the main window from the avatar; absent name
// and picture stay absent.
TqOpenConversationEvent openRequest(const TqModelConversation& conversation);

}  // namespace tq::historywindow
