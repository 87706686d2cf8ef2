/*
 * Paints path annotations from the record list in two settings: on screen during editing, and into
 * a finished picture through a painter the caller supplies. Both go through one routine that sets
 * the pen and then walks the list, so later records lie over earlier ones. Text boxes are live
 * child widgets that paint themselves on screen and are drawn explicitly only for the output.
 */
#include "UI/ScreenCapture/TqCaptureDrawingLayer.h"

#include <QtGui/QPainter>

#include "UI/ScreenCapture/TqCaptureTextView.h"
#include "UI/ScreenCapture/TqCaptureTypes.h"

namespace {

// Uses the pen and brush already set on the painter. A shape that yields no path is skipped.
void drawCaptureShape(QPainter& painter, const TqShapePathInfo& shape) {
    const auto path = tq::capture::shapePath(shape);
    if (!path) {
        return;
    }
    // The brush is off for outlines, so the arrow's body is filled here with the pen's colour.
    if (shape.drawType == kTqCaptureToolArrow) {
        painter.fillPath(*path, painter.pen().color());
    }
    painter.drawPath(*path);
}

}  // namespace

TqCaptureDrawingLayer::TqCaptureDrawingLayer(const TqCaptureStateSource* state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("captureDrawingLayer"));
}

QColor TqCaptureDrawingLayer::shapeColor() { return {255, 0, 0}; }

// Null drops the dragged shape; the repaint is needed in either case, to show the new one or wipe
// the old.
void TqCaptureDrawingLayer::setCurrentInfo(std::shared_ptr<TqShapePathInfo> info) {
    currentInfo_ = std::move(info);
    update();
}

TqCaptureTextView* TqCaptureDrawingLayer::addTextShapeAtPoint(QPointF point) {
    auto record = std::make_shared<TqShapeTextInfo>();
    // The layer is the box's Qt parent and so deletes it. A child added to a layer already on
    // screen stays hidden until show(), which has to come before the focus request.
    auto* box = new TqCaptureTextView(this);
    record->textInput = box;
    annotations_.append(record);
    box->placeCentredOn(point);
    box->show();
    box->setFocus(Qt::MouseFocusReason);
    return box;
}

void TqCaptureDrawingLayer::drawShapes(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shapeColor(), tq::capture::kShapeLineWidth, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const auto& record : annotations_.shapeArray()) {
        if (const auto* shape = dynamic_cast<const TqShapePathInfo*>(record.get())) {
            drawCaptureShape(painter, *shape);
        }
    }
}

void TqCaptureDrawingLayer::paintEvent(QPaintEvent*) {
    if (state_ == nullptr || state_->captureState() != kTqCaptureEditing) {
        return;
    }
    QPainter painter(this);
    // Must run before the dragged shape is drawn: it sets the red pen and smoothing that shape
    // relies on, and leaves the shape on top.
    drawShapes(painter);
    if (currentInfo_) {
        drawCaptureShape(painter, *currentInfo_);
    }
}

void TqCaptureDrawingLayer::drawFinishComment(QPainter& painter) const {
    painter.save();
    // Records are in the layer's own coordinates; moving by pos() puts them in its parent's. The
    // save and restore around it also keep the caller's pen, brush and hints.
    painter.translate(pos());
    for (const auto& record : annotations_.shapeArray()) {
        if (const auto* text = dynamic_cast<const TqShapeTextInfo*>(record.get())) {
            // Visibility is asked relative to the layer, so a box still counts when the layer or
            // its window is hidden, and drops out only if hidden itself.
            if (text->textInput && text->textInput->isVisibleTo(this)) {
                text->textInput->drawText(painter);
            }
        }
    }
    drawShapes(painter);
    painter.restore();
}

#include "moc_TqCaptureDrawingLayer.cpp"
