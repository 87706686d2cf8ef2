#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"

#include <QtWidgets/qdrawutil.h>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtWidgets/QStyleOption>

namespace {

// The few bubble pictures as the painter draws them, made once for all the
// views that show them (Qt's pixmap cache ends with the application).
QPixmap bubblePixmapOf(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QString key = QStringLiteral("tq-bubble-background-%1").arg(image.cacheKey());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

}  // namespace

TqBubbleBackgroudImageView::TqBubbleBackgroudImageView(QWidget* parent) : QWidget(parent) {}

TqBubbleBackgroudImageView::~TqBubbleBackgroudImageView() = default;

void TqBubbleBackgroudImageView::setBubbleImage(const QImage& image, QMargins capInsets) {
    bubbleImage_ = image;
    capInsets_ = capInsets;
    pixmap_ = bubblePixmapOf(image);
    update();
}

void TqBubbleBackgroudImageView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The view's own drawing: what a style sheet gives it.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (pixmap_.isNull()) {
        return;
    }
    // The insets are points of the picture: on a 2x picture they cover
    // twice as many of its pixels.
    const qreal ratio = pixmap_.devicePixelRatio();
    const QMargins source(qRound(capInsets_.left() * ratio), qRound(capInsets_.top() * ratio),
                          qRound(capInsets_.right() * ratio), qRound(capInsets_.bottom() * ratio));
    qDrawBorderPixmap(&painter, rect(), capInsets_, pixmap_, pixmap_.rect(), source);
}

#include "moc_TqBubbleBackgroudImageView.cpp"
