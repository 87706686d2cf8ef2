/*
 * Pure calculations for the chat history window: they take plain values and return positions,
 * texts, tab looks, tool bar owners and an open request, and keep no state between calls. Texts go
 * through tq::uiText, and the mapping between tool bar owners and identifier strings runs both
 * ways, so its two functions must change together.
 */
#include "UI/ChatHistory/TqChatHistoryWindowRules.h"

#include "Controls/TqKit.h"

namespace tq::historywindow {

QRect searchFieldRect(int headerHeight) {
    // Turns the distance from the bottom into a y-down top edge: for a header of 80, y is 80 - 27
    // - 24 = 29.
    return {kSearchLeft, headerHeight - kSearchBottom - kSearchHeight, kSearchWidth, kSearchHeight};
}

QPoint placement(const std::optional<QRect>& keyWindow, const QRect& keyScreenAvailable,
                 const QRect& primaryAvailable, QSize window) {
    if (!keyWindow) {
        if (primaryAvailable.isEmpty()) {
            return {0, 0};
        }
        return {primaryAvailable.x(),
                primaryAvailable.y() + primaryAvailable.height() - window.height()};
    }
    const QRect& key = *keyWindow;
    // A key window at x 100, 1000 wide, puts a 720 wide window at 100 + 280 / 2 = 240, before the
    // clamping to the screen.
    int x = key.x() + (key.width() - window.width()) / 2;
    if (x < keyScreenAvailable.x()) {
        x = keyScreenAvailable.x();
    } else if (x + window.width() > keyScreenAvailable.x() + keyScreenAvailable.width()) {
        // The edge is x plus width because QRect::right() is one pixel less.
        x = keyScreenAvailable.x() + keyScreenAvailable.width() - window.width();
    }
    // Bottoms aligned; a window taller than the key window would otherwise
    // put its title bar above the screen, out of reach.
    int y = key.y() + key.height() - window.height();
    if (!keyScreenAvailable.isEmpty() && y < keyScreenAvailable.y()) {
        // With the key window at y 100, 400 high, a 600 high window gets y -100, which this raises
        // to the area's top.
        y = keyScreenAvailable.y();
    }
    return {x, y};
}

QString nameText(const std::optional<std::string>& name, std::int64_t memberCount) {
    const QString shown =
        name && !name->empty() ? QString::fromStdString(*name) : QStringLiteral("...");
    // Zero is also the default argument, so callers without a count get the bare name.
    if (memberCount == 0) {
        return shown;
    }
    return tq::uiText("%@（%d）")
        .replace(QStringLiteral("%@"), shown)
        .replace(QStringLiteral("%d"), QString::number(memberCount));
}

TabLook tabLook(Tab tab, bool selected) {
    const QColor text = selected ? QColor(48, 117, 212) : QColor::fromRgbF(0.4f, 0.4f, 0.4f);
    switch (tab) {
        case Tab::all:
            return {text, selected ? "chathistory_all_hover" : "chathistory_all_normal"};
        case Tab::documents:
            return {text, selected ? "group_document_hover" : "group_document_normal"};
        case Tab::pictures:
            // Pictures leave the switch for the final return, so the function has a result on
            // every path.
            break;
    }
    return {text, selected ? "input_toolbar_image_hover" : "input_toolbar_image_normal"};
}

const char* identifierOf(ToolOwner owner) {
    switch (owner) {
        case ToolOwner::all:
            return kOwnerAll;
        case ToolOwner::search:
            return kOwnerSearch;
        case ToolOwner::locate:
            break;
    }
    return kOwnerLocate;
}

ToolOwner ownerOf(const QString& identifier) {
    // Matching is exact and case-sensitive, against the same constants identifierOf returns, so
    // each owner survives the round trip.
    if (identifier == QLatin1String(kOwnerAll)) {
        return ToolOwner::all;
    }
    if (identifier == QLatin1String(kOwnerSearch)) {
        return ToolOwner::search;
    }
    return ToolOwner::locate;
}

QString emptyTip(bool hasMore) {
    return hasMore ? tq::uiText("暂无内容，向上拉取更多云端消息") : tq::uiText("暂无内容");
}

TqOpenConversationEvent openRequest(const TqModelConversation& conversation) {
    TqOpenConversationEvent request;
    // An absent id becomes an empty string here, so the request no longer tells the two apart.
    request.dialogId = conversation.dialogId.value_or("");
    request.name = conversation.name;
    request.photoResId = conversation.photoResId;
    request.dialogType = conversation.dialogType;
    request.isNeedScrollToVisible = true;
    return request;
}

}  // namespace tq::historywindow
