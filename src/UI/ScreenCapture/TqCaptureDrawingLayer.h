#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "UI/ScreenCapture/TqCaptureShapes.h"

class QPainter;
class TqCaptureStateSource;
class TqCaptureTextView;

// The annotation layer: laid exactly over the selection when the user first
// chooses a tool. It keeps the capture's annotations and redo stack, draws
// the rectangles, ellipses and arrows in red while the capture is being
// edited, hosts the text boxes, and renders texts and shapes into the
// output picture. Mosaic strokes are records of its list, painted by the
// canvas. Presses go through it to the capture window (the text boxes take
// their own). GUI thread.
class TqCaptureDrawingLayer : public QWidget {
    Q_OBJECT

public:
    TqCaptureDrawingLayer(const TqCaptureStateSource* state, QWidget* parent = nullptr);

    TqCaptureAnnotationList& annotations() { return annotations_; }
    const TqCaptureAnnotationList& annotations() const { return annotations_; }
    const std::vector<TqCaptureAnnotationList::Record>& shapeArray() const {
        return annotations_.shapeArray();
    }
    const std::vector<TqCaptureAnnotationList::Record>& undoArray() const {
        return annotations_.undoArray();
    }
    // The rectangle, ellipse or arrow being dragged, not yet in the list.
    const std::shared_ptr<TqShapePathInfo>& currentInfo() const { return currentInfo_; }
    void setCurrentInfo(std::shared_ptr<TqShapePathInfo> info);

    // Appends a text record whose new box is centred on `point` and takes
    // the keyboard.
    TqCaptureTextView* addTextShapeAtPoint(QPointF point);

    // The text boxes without frames and the shapes, at the layer's place in
    // `painter`'s coordinates (the canvas's).
    void drawFinishComment(QPainter& painter) const;

    // The shapes' colour.
    static QColor shapeColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawShapes(QPainter& painter) const;

    const TqCaptureStateSource* state_;
    TqCaptureAnnotationList annotations_;
    std::shared_ptr<TqShapePathInfo> currentInfo_;
};
