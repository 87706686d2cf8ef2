/*
 * Paints a background and then the subclass's contents, and can cross-fade from the old contents
 * to the new. contentsWillChange() takes a picture of the old look before the subclass changes its
 * data; paintEvent() then lays that picture, ever fainter, over the new contents. The rounded
 * corners are handled twice: in the background fill and, when masking is on, in a widget mask that
 * has to be rebuilt whenever the size or the radius changes.
 */
#include "Controls/TqKitView.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

namespace {

// The length of the platform's default contents fade.
constexpr int kFadeMilliseconds = 250;

}  // namespace

TqKitView::TqKitView(QWidget* parent) : QWidget(parent) {}

TqKitView::~TqKitView() = default;

void TqKitView::setFlipped(bool flipped) {
    if (btrFlipped_ == flipped) {
        return;
    }
    btrFlipped_ = flipped;
    updateGeometry();
    update();
}

void TqKitView::setAnimatesContents(bool animates) {
    animatesContents_ = animates;
    drawFlag_ = animates;
}

void TqKitView::displayAnimated() {
    // drawFlag_ holds the setting that contentsWillChange() puts back when it uses up the request.
    drawFlag_ = animatesContents_;
    animatesContents_ = true;
    update();
}

bool TqKitView::isFadingContents() const { return fade_ != nullptr; }

// White is only what is reported: with no colour set, paintEvent() fills nothing.
QColor TqKitView::backgroundColor() const { return backgroundColor_.value_or(QColor(Qt::white)); }

void TqKitView::setBackgroundColor(const std::optional<QColor>& color) {
    backgroundColor_ = color;
    update();
}

void TqKitView::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    updateMask();
    update();
}

void TqKitView::setMasksToBounds(bool masks) {
    masksToBounds_ = masks;
    updateMask();
}

// With this attribute Qt does not clear the area before painting, so a view that leaves pixels
// unpainted may show stale ones.
void TqKitView::setOpaque(bool opaque) { setAttribute(Qt::WA_OpaquePaintEvent, opaque); }

void TqKitView::updateMask() {
    if (!masksToBounds_ || cornerRadius_ <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TqKitView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void TqKitView::paintContents(QPainter& /*painter*/) {}

void TqKitView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (backgroundColor_) {
        if (cornerRadius_ > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
            painter.fillPath(path, *backgroundColor_);
        } else {
            painter.fillRect(rect(), *backgroundColor_);
        }
    }
    paintContents(painter);
    if (fade_ != nullptr && !fadeFrom_.isNull()) {
        // The new contents are already drawn in full; half-way, at 125 ms, the old picture lies
        // over them at opacity 0.5.
        painter.setOpacity(1.0 - fade_->currentValue().toReal());
        painter.drawPixmap(0, 0, fadeFrom_);
    }
}

void TqKitView::contentsWillChange() {
    if (!animatesContents_) {
        return;
    }
    // One change fades; then the setting returns to what it was before a
    // one-shot displayAnimated().
    animatesContents_ = drawFlag_;
    if (!isVisible() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The picture is sized in device pixels: a 100 by 20 view at ratio 2 needs 200 by 40, and the
    // ratio set on it makes it draw at 100 by 20 again.
    QPixmap old(size() * ratio);
    old.setDevicePixelRatio(ratio);
    old.fill(Qt::transparent);
    {
        QPainter painter(&old);
        painter.setRenderHint(QPainter::Antialiasing);
        // Contents are drawn here without the background and onto a pixmap, so an override must
        // draw through the painter it is given.
        paintContents(painter);
    }
    fadeFrom_ = old;
    if (fade_ != nullptr) {
        fade_->stop();
        fade_->deleteLater();
    }
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kFadeMilliseconds);
    connect(fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(fade, &QVariantAnimation::finished, this, [this, fade] {
        // A fade that has been replaced must not clear the picture of the one that took its place.
        if (fade_ == fade) {
            fadeFrom_ = QPixmap();
            fade_ = nullptr;
        }
        fade->deleteLater();
        update();
    });
    fade_ = fade;
    fade->start();
}

#include "moc_TqKitView.cpp"
