/*
 * Draws a small capsule with a short text and keeps it placed against its parent. Setters that
 * change the look drop the kept pixels and ask for a repaint; those that change the place or the
 * text run layoutBadge(), which hands the current state to the static frameFor() and applies the
 * result. An event filter on the parent runs the same layout when the parent changes size.
 * Painting first tries to copy the kept pixels into the surface and only then opens a painter,
 * with draw() and paintBadge() doing the actual drawing.
 */
#include "UI/NSUIControl/TqBadgeView.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"

namespace {

constexpr qreal kHeight = 16;
// Compared by value in widthForText(), so that this single character still gets the wide capsule.
const QString kOverflowText = QStringLiteral("\u2026");

}  // namespace

TqBadgeView::TqBadgeView(QWidget* parent)
    : QWidget(parent), TqKeptPixelsView(this), font_(tq::kitFont(11, QFont::Bold)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
    watchParent();
}

// The delegated constructor has already installed the filter for the default alignment 2; the
// second watchParent() takes it off again for alignment 0 and changes nothing for 1 to 9.
TqBadgeView::TqBadgeView(QWidget* parentView, std::int32_t alignment) : TqBadgeView(parentView) {
    badgeAlignment_ = alignment;
    watchParent();
}

void TqBadgeView::setParentView(QWidget* parentView, std::int32_t alignment) {
    badgeAlignment_ = alignment;
    // isHidden() and not isVisible(): a badge shown inside a parent that is not on screen yet
    // counts as shown. setParent() hides the widget, so the state is read before it and put back
    // after.
    const bool visible = !isHidden();
    setParent(parentView);
    setVisible(visible);
    watchParent();
}

void TqBadgeView::watchParent() {
    // Only a badge aligned against its parent follows the parent's size; one
    // that stays where it was put (alignment 0) watches nothing, and its
    // parent's events (a list's cell gets a paint a frame) pass no filter.
    QWidget* const wanted = badgeAlignment_ >= 1 && badgeAlignment_ <= 9 ? parentWidget() : nullptr;
    if (watched_ == wanted) {
        return;
    }
    // A QPointer, so a former parent that has been deleted reads as null and is not touched.
    if (watched_) {
        watched_->removeEventFilter(this);
    }
    watched_ = wanted;
    if (watched_) {
        watched_->installEventFilter(this);
    }
}

void TqBadgeView::setUnReadCount(std::int64_t count) {
    if (count == 0) {
        // Cleared directly, since a hidden badge needs no layout or repaint. The next count
        // differs from the empty text, so going from 5 to 0 and back to 5 still lays out and
        // redraws.
        badgeText_.clear();
        hide();
        return;
    }
    setBadgeText(textForCount(count));
    show();
}

void TqBadgeView::setBadgeText(const QString& text) {
    // Counts of 100 and 250 give the same overflow text, so the second one stops here.
    if (text == badgeText_) {
        return;
    }
    badgeText_ = text;
    layoutBadge();
    drawingChanged();
}

void TqBadgeView::setBadgeAlignment(std::int32_t alignment) {
    if (alignment == badgeAlignment_) {
        return;
    }
    badgeAlignment_ = alignment;
    watchParent();
    layoutBadge();
}

// Moves the badge without changing what is drawn in it, so the kept pixels stay valid.
void TqBadgeView::setBadgePositionAdjustment(QPointF adjustment) {
    adjustment_ = adjustment;
    layoutBadge();
}

void TqBadgeView::setBadgeTextFont(const QFont& font) {
    if (font == font_) {
        return;
    }
    font_ = font;
    layoutBadge();
    drawingChanged();
}

void TqBadgeView::setBadgeTextColor(const QColor& color) {
    if (color != textColor_) {
        textColor_ = color;
        drawingChanged();
    }
}

void TqBadgeView::setBadgeTextShadowColor(const QColor& color) {
    if (color != shadowColor_) {
        shadowColor_ = color;
        drawingChanged();
    }
}

void TqBadgeView::setBadgeTextShadowOffset(QSizeF offset) {
    shadowOffset_ = offset;
    drawingChanged();
}

void TqBadgeView::setBadgeBackgroundColor(const QColor& color) {
    if (color != backgroundColor_) {
        backgroundColor_ = color;
        drawingChanged();
    }
}

QSizeF TqBadgeView::sizeOfTextForCurrentSettings() const {
    return tq::sizeWithFont(badgeText_, font_);
}

// The length decides, not the measured text: "7" gives 16, while "42" and "-3" give 21.
qreal TqBadgeView::widthForText(const QString& text) {
    return text.size() == 1 && text != kOverflowText ? 16 : 21;
}

// Example: alignment 2, width 21, a parent of 100 by 40, no reference and no adjustment. x is 100
// - 10.5 = 89.5 and y is -8; rounding outward spans x 89 to 111 and y -8 to 8, which flips to a
// frame at (89, 32) of 22 by 16.
QRect TqBadgeView::frameFor(std::int32_t alignment, qreal width, const QSizeF& parentSize,
                            const QRectF& reference, QPointF adjustment, const QRect& current) {
    if (alignment < 1 || alignment > 9) {
        // Only the size changes; an unknown alignment behaves as 0, so that
        // layouts do not add the adjustment again and again.
        return {current.topLeft(), QSize(int(std::ceil(width)), int(kHeight))};
    }
    const bool hasReference = !reference.isEmpty();
    // Everything below is y-up, in the parent's coordinates.
    const QRectF r = hasReference ? tq::flippedRect(reference, parentSize.height())
                                  : QRectF(QPointF(0, 0), parentSize);
    const qreal left = -width / 2;
    const qreal right = r.width() - width / 2;
    const qreal middle = (r.width() - width) / 2;
    const qreal bottom = -kHeight / 2;
    const qreal centre = (r.height() - kHeight) / 2;
    const qreal top = r.height() - kHeight / 2;
    // Indexed by alignment; entry 0 is a filler, as alignment 0 has returned above. Columns pick
    // left, right, middle and rows pick bottom, centre, top: alignment 9 reads column 2 and row 1,
    // the middle both ways.
    static const int kColumn[] = {0, 0, 1, 2, 0, 1, 0, 1, 2, 2};
    static const int kRow[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 1};
    const qreal xs[] = {left, right, middle};
    const qreal ys[] = {bottom, centre, top};
    qreal x = xs[kColumn[alignment]] + adjustment.x();
    qreal y = ys[kRow[alignment]] + adjustment.y();
    if (hasReference) {
        x += r.x();
        y += r.y() + r.height();
    }
    // Rounded outward to whole points, then turned y-down.
    const qreal x0 = std::floor(x);
    const qreal y0 = std::floor(y);
    const QRectF up(x0, y0, std::ceil(x + width) - x0, std::ceil(y + kHeight) - y0);
    return tq::flippedRect(up, parentSize.height()).toRect();
}

void TqBadgeView::layoutBadge() {
    if (badgeText_.isEmpty()) {
        return;
    }
    const QSizeF parentSize = parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF();
    setGeometry(frameFor(badgeAlignment_, widthForText(badgeText_), parentSize, reference_,
                         adjustment_, geometry()));
    tq::updateView(*this);
}

bool TqBadgeView::eventFilter(QObject* watched, QEvent* event) {
    // The type first: every event of the parent comes through here, and
    // the type needs no look at this view.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
        watched == parentWidget()) {
        layoutBadge();
    }
    // The base returns false, so the parent still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void TqBadgeView::drawingChanged() {
    pixels_.invalidate();
    tq::updateView(*this);
}

bool TqBadgeView::copyKeptPixels(const TqKeptSurface& surface, QPoint origin) {
    // An empty badge counts as copied, because paintEvent() draws nothing for it either.
    return badgeText_.isEmpty() || pixels_.copyKept(surface, origin, size(), false);
}

void TqBadgeView::paintEvent(QPaintEvent*) {
    if (badgeText_.isEmpty()) {
        return;
    }
    // The kept pixels need no painter, which would cost a long list more
    // than the copy itself. Only into a surface the view paints alone: a
    // painter shared by a render() keeps its own clip.
    QPoint redirection;
    QPaintDevice* surface = sharedPainter() == nullptr ? redirected(&redirection) : nullptr;
    // Qt's offset is what to subtract from widget coordinates, so its negation is where the
    // badge's top left corner lands on the surface.
    if (pixels_.copyKept(surface, -redirection, size(), false)) {
        return;
    }
    QPainter painter(this);
    pixels_.paint(painter, size(), false, [this](QPainter& onto) { draw(onto); });
}

void TqBadgeView::draw(QPainter& painter) {
    paintBadge(painter, rect(), badgeText_, font_, backgroundColor_, textColor_, shadowColor_,
               shadowOffset_);
}

// A badge of 21 by 16 gets the radius min(9, 8) = 8, a half circle at each end. The painter may
// belong to a caller, so its state is saved and restored around the drawing.
void TqBadgeView::paintBadge(QPainter& painter, const QRectF& bounds, const QString& text,
                             const QFont& font, const QColor& background, const QColor& textColor,
                             const QColor& shadowColor, QSizeF shadowOffset) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A capsule: the corner radius can be no more than half the height.
    const qreal radius =
        std::min(bounds.height() / 2 + 1, std::min(bounds.width(), bounds.height()) / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(bounds, radius, radius);

    const qreal textHeight = tq::sizeWithFont(text, font).height();
    const QRectF textRect(bounds.x(), bounds.y() + (bounds.height() - textHeight) / 2,
                          bounds.width(), textHeight);
    // Drawn before the text so that it lies beneath. The height is negated because a positive
    // offset points up.
    if (!shadowOffset.isNull()) {
        tq::drawInRect(painter, text,
                       textRect.translated(shadowOffset.width(), -shadowOffset.height()), font,
                       shadowColor, TqLineBreakMode::CharWrapping, TqTextAlignment::Center);
    }
    tq::drawInRect(painter, text, textRect, font, textColor, TqLineBreakMode::CharWrapping,
                   TqTextAlignment::Center);
    painter.restore();
}

QString TqBadgeView::textForCount(std::int64_t count) {
    if (count == 0) {
        return {};
    }
    return count > 99 ? kOverflowText : QString::number(count);
}

#include "moc_TqBadgeView.cpp"
