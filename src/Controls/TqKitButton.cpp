/*
 * Builds a button from three child widgets and keeps them in step with the control state. A flag
 * change in TqKitControl ends in handleStateChange(), which hands the current pictures and title
 * to the children and may dim the whole button; a resize only places them again through
 * layoutSubviews(). The children are created in stacking order, background, title, foreground, so
 * the member declarations have to keep that order. They let the mouse through, which leaves all
 * tracking to the button itself.
 */
#include "Controls/TqKitButton.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqKitAccessibility.h"
#include "Controls/TqTextSize.h"

namespace {

// The room a text cell leaves on each side of its line.
constexpr qreal kTextPadding = 2;

}  // namespace

// --- TqKitButtonLabel ----------------------------------------------------------

TqKitButtonLabel::TqKitButtonLabel(QWidget* parent) : TqKitView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TqKitButtonLabel::setAttributedStringValue(const TqAttributedString& text) {
    // handleStateChange() sets the title on each change, so equal text returns here without a
    // repaint.
    if (text == text_) {
        return;
    }
    text_ = text;
    update();
}

void TqKitButtonLabel::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    update();
}

QRectF TqKitButtonLabel::textRect() const {
    QRectF area = QRectF(rect()).adjusted(kTextPadding, 0, -kTextPadding, 0);
    if (text_.isEmpty()) {
        return area;
    }
    const qreal lineHeight = tq::sizeWithFont(text_, QFont(), QSizeF(area.width(), 1)).height();
    const qreal spare = area.height() - lineHeight;
    if (spare > 0) {
        // setTop() leaves the bottom edge in place, so the height has to be set after it. A 30
        // point label with a 17 point line has 13 to spare and starts the line at ceil(6.5) = 7. A
        // line taller than the label gets the whole height.
        area.setTop(area.top() + std::ceil(spare * 0.5));
        area.setHeight(lineHeight);
    }
    return area;
}

void TqKitButtonLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (drawsBackground_) {
        painter.fillRect(rect(), backgroundColor());
    }
    paintContents(painter);
}

void TqKitButtonLabel::paintContents(QPainter& painter) {
    tq::drawAttributedString(painter, text_, textRect());
}

// --- TqKitButtonImageView ------------------------------------------------------

TqKitButtonImageView::TqKitButtonImageView(QWidget* parent) : TqKitImageView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// --- TqKitButton ---------------------------------------------------------------

TqKitButton::TqKitButton(QWidget* parent)
    : TqKitControl(parent),
      backgroundImageView_(new TqKitButtonImageView(this)),
      titleLabel_(new TqKitButtonLabel(this)),
      imageView_(new TqKitButtonImageView(this)) {
    imageView_->setContentMode(kTqKitContentScaleAspectFit);
    // Hover and pressed looks need tracking even on a button without handlers, whose registration
    // would otherwise ask for it.
    setNeedsTrackingArea(true);
    tq::installKitAccessibility();
    layoutSubviews();
}

TqKitButton::~TqKitButton() = default;

void TqKitButton::setCornerRadius(qreal radius) {
    // cornerRadius() answers from the background view, so both have to get the same radius.
    TqKitControl::setCornerRadius(radius);
    backgroundImageView_->setCornerRadius(radius);
}

QRectF TqKitButton::imageFrame() const {
    // Centred on whole points, worked out in single precision with y up.
    const QSizeF size = currentImage().size();
    const auto width = static_cast<float>(this->width());
    const auto height = static_cast<float>(this->height());
    // A 31 point wide button with a 16 point picture gives round(7.5) = 8. A picture wider than
    // the button gets a negative x and overhangs both sides.
    const float x = std::round((width - static_cast<float>(size.width())) * 0.5f);
    const float y = std::round((height - static_cast<float>(size.height())) * 0.5f);
    return tq::flippedRect(QRectF(x, y, size.width(), size.height()), height);
}

QRectF TqKitButton::backgroundImageFrame() const { return QRectF(rect()); }

QRectF TqKitButton::labelFrame() const {
    // heightBugFix_ is read on each call, so a new value reaches the label at the next
    // layoutSubviews().
    const QRectF yUp(0, 0, width(), height() + static_cast<qreal>(heightBugFix_));
    return tq::flippedRect(yUp, height());
}

void TqKitButton::layoutSubviews() {
    backgroundImageView_->setGeometry(backgroundImageFrame().toRect());
    titleLabel_->setGeometry(labelFrame().toRect());
    imageView_->setGeometry(imageFrame().toRect());
}

void TqKitButton::resizeEvent(QResizeEvent* event) {
    TqKitControl::resizeEvent(event);
    layoutSubviews();
}

void TqKitButton::setAlphaValue(qreal alpha) {
    // Spares a new effect when a state change leaves the opacity as it was.
    if (alpha == alpha_) {
        return;
    }
    alpha_ = alpha;
    if (alpha >= 1.0) {
        setGraphicsEffect(nullptr);
        return;
    }
    // setGraphicsEffect() takes ownership and deletes the effect it replaces; the nullptr above
    // removes the effect altogether.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(alpha);
    setGraphicsEffect(effect);
}

void TqKitButton::handleStateChange() {
    backgroundImageView_->setImage(currentBackgroundImage());
    imageView_->setImage(currentImage());
    // Pictures of different states may differ in size, and the frame follows the current one.
    imageView_->setGeometry(imageFrame().toRect());
    titleLabel_->setAttributedStringValue(currentAttributedTitle().value_or(TqAttributedString()));
    if (opacityHighlighted_) {
        // Dragging a press off the button clears the highlighted bit, so full opacity returns
        // while the mouse button is still held.
        setAlphaValue((state() & kTqKitStateHighlighted) != 0 ? 0.5 : 1.0);
    }
}

#include "moc_TqKitButton.cpp"
