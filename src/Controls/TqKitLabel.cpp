#include "Controls/TqKitLabel.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

TqKitLabel::TqKitLabel(QWidget* parent) : TqKitLabel(QString(), parent) {}

TqKitLabel::TqKitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    tracker_.setStateChanged([this] { update(); });
}

TqKitLabel::~TqKitLabel() = default;

void TqKitLabel::addBlock(TqKitFieldTracker::Block block, TqKitEventMask events) {
    tracker_.addBlock(std::move(block), events);
    setMouseTracking(true);
}

QColor TqKitLabel::textColor() const { return palette().color(QPalette::WindowText); }

void TqKitLabel::setTextColor(const QColor& color) {
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
}

void TqKitLabel::setTextShadow(std::optional<TqKitShadow> shadow) {
    if (shadow == textShadow_) {
        return;
    }
    textShadow_ = std::move(shadow);
    update();
}

void TqKitLabel::paintEvent(QPaintEvent* event) {
    if (!textShadow_ || textFormat() == Qt::RichText || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    int flags = static_cast<int>(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    tq::drawShadowedText(painter, QRectF(box), flags, text(), textColor(), textShadow_);
}

void TqKitLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    tq::fieldMousePress(tracker_, *this, *event);
    // A label with blocks takes its presses, so that their releases come to
    // it; one without passes them on to the view under it (a list row).
    if (tracker_.isTracking()) {
        event->accept();
    }
}

void TqKitLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not the base: it would send the press a second time.
    tq::fieldMouseDoubleClick(tracker_, *this, *event);
    event->setAccepted(tracker_.isTracking());
}

void TqKitLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    tq::fieldMouseMove(tracker_, *this, *event);
}

void TqKitLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    tq::fieldMouseRelease(tracker_, *this, *event);
}

void TqKitLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    tracker_.pointerInside(true);
}

void TqKitLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    tracker_.pointerInside(false);
}

void TqKitLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        tracker_.setEnabled(isEnabled());
    }
}
