/*
 * Builds the three widgets of a drop-down list and picks one of two looks for them, depending on
 * whether the desktop can blend a see-through window. Background and table are children of the
 * window, so deleting the window frees them too; the returned struct only holds plain pointers.
 */
#include "UI/NSUIControl/TqDropDownWindow.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "Controls/TqKitTranslucency.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqTableView.h"

namespace {

// The opaque colour of the bubble's middle, where the rows lie.
QColor dropDownBodyColour(const QImage& bubble) {
    // A null image has no middle pixel to read.
    if (bubble.isNull()) {
        return Qt::white;
    }
    QColor body = bubble.pixelColor(bubble.width() / 2, bubble.height() / 2);
    body.setAlpha(255);
    return body;
}

}  // namespace

TqDropDownWindow tqMakeDropDownWindow(QWidget* parent, const QImage& bubble,
                                      const QMargins& capInsets) {
    TqDropDownWindow parts;
    // Qt::Tool keeps this a window of its own even with a parent, which then owns it.
    parts.window = new QWidget(parent, Qt::Tool | Qt::FramelessWindowHint);
    parts.window->setAttribute(Qt::WA_ShowWithoutActivating, false);

    parts.background = new TqBubbleBackgroudImageView(parts.window);
    parts.background->setObjectName(QStringLiteral("dropDownBackground"));
    parts.seeThrough = tq::desktopBlendsWindows();
    if (parts.seeThrough) {
        // Qt needs this attribute before the native window is created, so it is set before any
        // showing.
        parts.window->setAttribute(Qt::WA_TranslucentBackground);
        parts.background->setBubbleImage(bubble, capInsets);
    } else {
        // The bubble's rounded corners and shadow would show black: a
        // square frame in the bubble's colour instead.
        parts.background->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid %2;")
                .arg(dropDownBodyColour(bubble).name(), kDropDownBorderColour.name()));
    }
    parts.background->lower();

    parts.table = new TqTableView(parts.window);
    parts.table->setFrameShape(QFrame::NoFrame);
    parts.table->setAutoFillBackground(false);
    // The viewport paints separately from the table's frame; both must leave their background
    // unfilled for the bubble to show behind the rows.
    parts.table->viewport()->setAutoFillBackground(false);
    parts.table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.table->setFocusPolicy(Qt::StrongFocus);
    return parts;
}
