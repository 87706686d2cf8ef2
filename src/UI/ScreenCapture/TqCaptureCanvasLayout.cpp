/*
 * Both frames are worked out the same way: turn the selection over, place and clamp the box in
 * upward coordinates, then turn the box back, so both turns must use the same canvas height.
 */
#include "UI/ScreenCapture/TqCaptureCanvasLayout.h"

#include <algorithm>

#include "Controls/TqKit.h"

namespace tq::capture {

QRectF toolBarFrame(const QRectF& selection, const QSizeF& canvas) {
    const qreal height = canvas.height();
    const QRectF up = tq::flippedRect(selection, height);
    // On a canvas 1000 high, a selection whose bottom is 300 from the top has up.y() 700; y is
    // then 700 - 42 - 15 = 643, which turns back to a top of 315.
    const qreal y = std::max<qreal>(0, up.y() - kToolBarSize.height() - kToolBarGap);
    const qreal x =
        std::max<qreal>(kToolBarSize.width(), up.x() + up.width()) - kToolBarSize.width();
    return tq::flippedRect(QRectF(QPointF(x, y), kToolBarSize), height);
}

QRectF sizeTipFrame(const QRectF& selection, const QSizeF& canvas) {
    const qreal height = canvas.height();
    const QRectF up = tq::flippedRect(selection, height);
    qreal y = up.y() + up.height() + kSizeTipGap;
    // A selection starting 40 from the top gives y = height - 29; 36 more passes the edge, so y
    // drops to height - 36.
    if (y + kSizeTipSize.height() + kSizeTipGap > height) {
        y = height - kSizeTipGap - kSizeTipSize.height();
    }
    // Kept on the canvas sideways too: at the right edge it would go off screen.
    const qreal x = std::max<qreal>(0, std::min(up.x(), canvas.width() - kSizeTipSize.width()));
    return tq::flippedRect(QRectF(QPointF(x, y), kSizeTipSize), height);
}

QString sizeTipText(const QRectF& selection) {
    return QStringLiteral("%1*%2")
        .arg(static_cast<int>(selection.width()))
        .arg(static_cast<int>(selection.height()));
}

}  // namespace tq::capture
