/*
 * Keeps the drawn annotations and the undone ones as two stacks of shared records, and turns the
 * points of a shape record into a path to paint. Undo and redo move a record from the end of one
 * stack to the end of the other, so the drawing order is restored exactly.
 */
#include "UI/ScreenCapture/TqCaptureShapes.h"

#include <QtGui/QTransform>

#include <cmath>

#include "UI/ScreenCapture/TqCaptureTypes.h"

TqCaptureAnnotationList::Record TqCaptureAnnotationList::undo() {
    if (shapeArray_.empty()) {
        return nullptr;
    }
    Record record = shapeArray_.back();
    shapeArray_.pop_back();
    undoArray_.push_back(record);
    return record;
}

// With A, B, C drawn and two undos, the redo stack holds C, B; the first redo brings back B, the
// second C.
TqCaptureAnnotationList::Record TqCaptureAnnotationList::redo() {
    if (undoArray_.empty()) {
        return nullptr;
    }
    Record record = undoArray_.back();
    undoArray_.pop_back();
    shapeArray_.push_back(record);
    return record;
}

// Searches from the newest record back. One record is enough, as each holds the brush's whole path
// up to its own stroke.
QPainterPath TqCaptureAnnotationList::livePath() const {
    for (auto it = shapeArray_.rbegin(); it != shapeArray_.rend(); ++it) {
        if (const auto* mosaic = dynamic_cast<const TqShapeMosaicInfo*>(it->get())) {
            return mosaic->maskPath;
        }
    }
    return {};
}

namespace tq::capture {

std::optional<QPainterPath> arrowPath(QPointF start, QPointF end) {
    const qreal dx = end.x() - start.x();
    const qreal dy = end.y() - start.y();
    // Each axis is tested alone: (5, 0) gives an arrow, (4, 4) gives none although it is about 5.7
    // long.
    if (std::abs(dx) < kArrowThreshold && std::abs(dy) < kArrowThreshold) {
        return std::nullopt;
    }
    const qreal length = std::sqrt(dx * dx + dy * dy);
    QPainterPath along;
    along.moveTo(0, 0);
    along.lineTo(length, 0);
    along.lineTo(length - 8, 5);
    along.lineTo(length - 2, 0);
    along.lineTo(length - 8, -5);
    along.lineTo(length, 0);
    along.closeSubpath();
    QTransform placed;
    placed.translate(start.x(), start.y());
    // The rotation acts on the points first, then the translation. From (10, 10) to (10, 30) the
    // length is 20, so the tip (20, 0) turns to (0, 20) and lands on (10, 30).
    placed.rotateRadians(std::atan2(dy, dx));
    return placed.map(along);
}

std::optional<QPainterPath> shapePath(const TqShapePathInfo& shape) {
    switch (shape.drawType) {
        case kTqCaptureToolArrow:
            return arrowPath(shape.startPoint, shape.endPoint);
        case kTqCaptureToolRectangle:
        case kTqCaptureToolEllipse: {
            const QRectF rect = uniformRect(QRectF(shape.startPoint.x(), shape.startPoint.y(),
                                                   shape.endPoint.x() - shape.startPoint.x(),
                                                   shape.endPoint.y() - shape.startPoint.y()));
            // Only the width counts: 0.05 squared is 0.0025, so nothing is drawn however tall the
            // shape is.
            if (rect.width() * rect.width() < 0.01) {
                return std::nullopt;
            }
            QPainterPath path;
            if (shape.drawType == kTqCaptureToolRectangle) {
                if (rect.height() == 0) {
                    // A rectangle without height is its one edge.
                    path.moveTo(rect.topLeft());
                    path.lineTo(rect.topRight());
                } else {
                    path.addRect(rect);
                }
            } else {
                path.addEllipse(rect);
            }
            return path;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace tq::capture
