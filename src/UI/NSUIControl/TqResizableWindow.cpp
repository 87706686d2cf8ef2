/*
 * Gives a frameless window its own controls: three round buttons, a title strip that moves it and
 * edges that resize it. Moves begin from presses that reach the window itself, while resizing and
 * the edge cursor work through an event filter on the window handle, ahead of the child widgets.
 * The filter is installed from resize events, because a widget has no handle before its native
 * window is created. The button positions depend on the title bar height, margin, centring and
 * full-screen state, so a change to one of these lays them out again.
 */
#include "UI/NSUIControl/TqResizableWindow.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitTypes.h"

namespace {

// One window button: a filled circle, with its sign drawn while the
// pointer is over it.
enum class Sign { Close, Minimise, Zoom };

// Paints an image of twice the button size and sets the matching device pixel ratio, so the
// drawing below stays in logical units while dense screens get the finer detail.
QImage buttonGlyph(const QColor& fill, Sign sign, bool withSign) {
    const qreal scale = 2;
    const int size = TqResizableWindow::kButtonSize;
    QImage image(QSize(size, size) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(115), 0.5));
    painter.setBrush(fill);
    // The inset of 0.25 is half the pen's width, so the rim is not cut off at the image's edge.
    painter.drawEllipse(QRectF(0.25, 0.25, size - 0.5, size - 0.5));
    if (withSign) {
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1.1, Qt::SolidLine, Qt::RoundCap));
        // The signs span 0.3 to 0.7 of the size, so they keep their proportions if kButtonSize
        // changes.
        const qreal lo = size * 0.3;
        const qreal hi = size * 0.7;
        const qreal mid = size * 0.5;
        switch (sign) {
            case Sign::Close:
                painter.drawLine(QPointF(lo, lo), QPointF(hi, hi));
                painter.drawLine(QPointF(hi, lo), QPointF(lo, hi));
                break;
            case Sign::Minimise:
                painter.drawLine(QPointF(lo, mid), QPointF(hi, mid));
                break;
            case Sign::Zoom:
                painter.drawLine(QPointF(lo, mid), QPointF(hi, mid));
                painter.drawLine(QPointF(mid, lo), QPointF(mid, hi));
                break;
        }
    }
    return image;
}

TqKitButton* makeButton(QWidget* parent, const QColor& fill, Sign sign, const QString& tip) {
    auto* button = new TqKitButton(parent);
    button->resize(TqResizableWindow::kButtonSize, TqResizableWindow::kButtonSize);
    button->setBackgroundColor(Qt::transparent);
    button->setImage(buttonGlyph(fill, sign, false), kTqKitStateNormal);
    button->setImage(buttonGlyph(fill, sign, true), kTqKitStateHover);
    // Dividing the brightness by 1.2 sets the pressed image apart from the hover one, which has
    // the same sign.
    button->setImage(buttonGlyph(fill.darker(120), sign, true), kTqKitStateHighlighted);
    button->setToolTip(tip);
    return button;
}

// Needs at least one edge: an empty set would come out as the vertical cursor. setEdgeCursor()
// asks only for sets that are not empty.
Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // The top left and bottom right corners lie on the falling diagonal, the other two on the
        // rising one.
        const bool falling = ((edges & Qt::LeftEdge) && (edges & Qt::TopEdge)) ||
                             ((edges & Qt::RightEdge) && (edges & Qt::BottomEdge));
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

int TqResizableWindow::defaultTitleBarHeight() {
    // 0 means not worked out yet; the style answers once per process.
    static int height = 0;
    if (height == 0) {
        const int metric = QApplication::style() != nullptr
                               ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight)
                               : 0;
        // A style that reports no height, or a negative one, gets 22, which also keeps the result
        // from being mistaken for the 0 above.
        height = metric > 0 ? metric : 22;
    }
    return height;
}

TqResizableWindow::TqResizableWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      titleBarHeight_(defaultTitleBarHeight()) {
    closeButton_ = makeButton(this, QColor(255, 95, 87), Sign::Close, tq::uiText("关闭"));
    miniaturizeButton_ =
        makeButton(this, QColor(254, 188, 46), Sign::Minimise, tq::uiText("最小化"));
    zoomButton_ = makeButton(this, QColor(40, 200, 64), Sign::Zoom, tq::uiText("缩放"));
    closeButton_->addBlock([this](TqKitEventMask) { close(); }, kTqKitEventLeftClick);
    miniaturizeButton_->addBlock([this](TqKitEventMask) { showMinimized(); }, kTqKitEventLeftClick);
    zoomButton_->addBlock(
        [this](TqKitEventMask) {
            // showNormal() leaves either state, so the same button undoes full screen as well as
            // maximising.
            if (isMaximized() || isFullScreen()) {
                showNormal();
            } else {
                showMaximized();
            }
        },
        kTqKitEventLeftClick);
    // All three buttons must exist by now, since the layout moves each of them.
    layoutButtons();
}

// An override cursor applies to the whole application, so a window destroyed while the pointer is
// on its edge has to take its own back.
TqResizableWindow::~TqResizableWindow() { setEdgeCursor({}); }

int TqResizableWindow::effectiveTitleBarHeight() const {
    // Full screen puts the owner's height aside without overwriting it, so it counts again
    // afterwards.
    return fullScreenMode_ ? defaultTitleBarHeight() : titleBarHeight_;
}

void TqResizableWindow::setTitleBarHeight(int height) {
    // A negative height becomes 0; outside full screen no point then lies in the title area, and
    // the window cannot be dragged by it.
    titleBarHeight_ = std::max(0, height);
    layoutButtons();
    update();
}

void TqResizableWindow::setCenterTrafficLightButtons(bool center) {
    centerButtons_ = center;
    layoutButtons();
}

void TqResizableWindow::setTrafficLightButtonsLeftMargin(int margin) {
    leftMargin_ = margin;
    layoutButtons();
}

void TqResizableWindow::setFullScreenMode(bool fullScreen) {
    if (fullScreen == fullScreenMode_) {
        return;
    }
    fullScreenMode_ = fullScreen;
    layoutButtons();
}

void TqResizableWindow::layoutButtons() {
    const int size = kButtonSize;
    // Uncentred, the buttons' lower edge lies kUncenteredDepth below the window's top, whatever
    // the title bar height.
    const int y = centerButtons_ ? (effectiveTitleBarHeight() - size) / 2 : kUncenteredDepth - size;
    const int step = size + kButtonSpacing;
    closeButton_->move(leftMargin_, y);
    miniaturizeButton_->move(leftMargin_ + step, y);
    zoomButton_->move(leftMargin_ + 2 * step, y);
    for (QWidget* button : {closeButton_, miniaturizeButton_, zoomButton_}) {
        // Children added since the last layout would otherwise lie over the buttons.
        static_cast<TqKitButton*>(button)->raise();
    }
}

// A corner yields two edges: the point (0, 0) gives left and top. A maximised or full-screen
// window has none, so it gets neither the cursor nor the resize.
Qt::Edges TqResizableWindow::edgesAt(const QPoint& point) const {
    Qt::Edges edges;
    if (isMaximized() || isFullScreen() || !rect().contains(point)) {
        return edges;
    }
    if (point.x() < kResizeMargin) edges |= Qt::LeftEdge;
    // The last column is width() - 1, hence the >=: with a width of 100 and a margin of 5, columns
    // 95 to 99 count, as many as 0 to 4 on the left.
    if (point.x() >= width() - kResizeMargin) edges |= Qt::RightEdge;
    if (point.y() < kResizeMargin) edges |= Qt::TopEdge;
    if (point.y() >= height() - kResizeMargin) edges |= Qt::BottomEdge;
    return edges;
}

bool TqResizableWindow::isInTitleArea(const QPoint& point) const {
    return point.x() >= 0 && point.x() < width() && point.y() >= 0 &&
           point.y() < effectiveTitleBarHeight();
}

void TqResizableWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Reads the state back from the widget, so full screen entered by any route reaches the
        // layout, not just by a button.
        setFullScreenMode(isFullScreen());
    }
}

void TqResizableWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
    watchWindowHandle();
}

void TqResizableWindow::mousePressEvent(QMouseEvent* event) {
    // Presses that no child took arrive here.
    if (event->button() == Qt::LeftButton && isInTitleArea(event->position().toPoint()) &&
        windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    // Also reached when the platform does not support the system move and startSystemMove()
    // answers false.
    QWidget::mousePressEvent(event);
}

void TqResizableWindow::watchWindowHandle() {
    // The window handle sees every pointer event before a child does, so the
    // edges stay grabbable over the content.
    QWindow* handle = windowHandle();
    // This runs at each resize, so a handle already watched ends it here.
    if (handle == nullptr || watchedHandle_ == handle) {
        return;
    }
    if (watchedHandle_) {
        watchedHandle_->removeEventFilter(this);
    }
    // A recreated native window brings a new handle, and the filter has to move over to it.
    watchedHandle_ = handle;
    handle->installEventFilter(this);
}

// Qt keeps override cursors on a stack, where each set needs one restore. edgeCursor_ records
// whether this window has an entry there, so it never takes off more than it put on.
void TqResizableWindow::setEdgeCursor(Qt::Edges edges) {
    const std::optional<Qt::CursorShape> wanted =
        edges ? std::optional(cursorFor(edges)) : std::nullopt;
    // Moves along the same edge end here, without touching the stack.
    if (wanted == edgeCursor_) {
        return;
    }
    // Going from the left edge to a corner takes off the horizontal cursor before the diagonal one
    // goes on, so there is one entry at most.
    if (edgeCursor_) {
        QGuiApplication::restoreOverrideCursor();
    }
    edgeCursor_ = wanted;
    if (edgeCursor_) {
        QGuiApplication::setOverrideCursor(QCursor(*edgeCursor_));
    }
}

bool TqResizableWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watchedHandle_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // With a button held, a drag may be under way in the content, so the cursor is left as
            // it is.
            if (mouse->buttons() == Qt::NoButton) {
                setEdgeCursor(edgesAt(mouse->position().toPoint()));
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The handle reports positions in window coordinates, which for a top-level widget are
            // also its own, so edgesAt() can take them directly.
            const Qt::Edges edges = edgesAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && edges &&
                static_cast<QWindow*>(watched)->startSystemResize(edges)) {
                // The window system runs the resize from here on, and the pointer moves that would
                // reset the cursor may not arrive.
                setEdgeCursor({});
                // Keeps the press from the child under the pointer. If the system does not start a
                // resize, the press goes on to that child as usual.
                return true;
            }
            break;
        }
        case QEvent::Leave:
            // No more moves come once the pointer is outside, so the edge cursor would stay on
            // over the application's other windows.
            setEdgeCursor({});
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_TqResizableWindow.cpp"
