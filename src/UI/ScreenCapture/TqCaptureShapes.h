#pragma once

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtGui/QPainterPath>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TqCaptureTextView;

// The annotations of a capture as records, the list they are drawn in and
// the redo stack, and the outline each drawn shape takes. No widgets: the
// text record only points at its box. Points are in the annotation layer's
// own coordinates (its top-left corner is the selection's).

// An annotation; a bare one is invisible.
class TqShapeInfo {
public:
    virtual ~TqShapeInfo() = default;
    // 0 rectangle, 1 ellipse, 2 arrow, 3 mosaic, 4 text, -1 none.
    virtual std::int32_t shapeType() const { return -1; }
};

// A rectangle, an ellipse or an arrow from one point to another.
class TqShapePathInfo : public TqShapeInfo {
public:
    TqShapePathInfo() = default;
    TqShapePathInfo(QPointF start, QPointF end, std::int32_t type) { initWith(start, end, type); }
    void initWith(QPointF start, QPointF end, std::int32_t type) {
        startPoint = start;
        endPoint = end;
        drawType = type;
    }
    std::int32_t shapeType() const override { return drawType; }

    QPointF startPoint;
    QPointF endPoint;
    std::int32_t drawType = 0;
};

// A text box; the record keeps it while it is undone.
class TqShapeTextInfo : public TqShapeInfo {
public:
    std::int32_t shapeType() const override { return 4; }

    QPointer<TqCaptureTextView> textInput;
};

// A stroke of the mosaic brush: the brush's whole path as it stood at the
// stroke's last point (later strokes never change it).
class TqShapeMosaicInfo : public TqShapeInfo {
public:
    std::int32_t shapeType() const override { return 3; }

    QPainterPath maskPath;
};

// The annotations in drawing order and the redo stack (the last undone at
// its end).
class TqCaptureAnnotationList {
public:
    using Record = std::shared_ptr<TqShapeInfo>;

    const std::vector<Record>& shapeArray() const { return shapeArray_; }
    const std::vector<Record>& undoArray() const { return undoArray_; }

    void append(Record record) { shapeArray_.push_back(std::move(record)); }
    // A new stroke: what was undone cannot come back.
    void clearRedo() { undoArray_.clear(); }
    Record last() const { return shapeArray_.empty() ? nullptr : shapeArray_.back(); }

    // Moves the last annotation onto the redo stack and answers it (none
    // when the list is empty).
    Record undo();
    // Moves the last undone annotation back onto the list and answers it
    // (none when the redo stack is empty).
    Record redo();

    // The mosaic brush's path that the remaining annotations leave: the
    // path of the latest mosaic record, or an empty path.
    QPainterPath livePath() const;

private:
    std::vector<Record> shapeArray_;
    std::vector<Record> undoArray_;
};

namespace tq::capture {

// The mosaic brush's and the shapes' pens.
inline constexpr qreal kMosaicBrushWidth = 15;
inline constexpr qreal kShapeLineWidth = 3;
// An arrow needs this much movement along one axis.
inline constexpr qreal kArrowThreshold = 5;

// The arrow from `start` to `end`: a line with a barbed head at `end`
// whose barbs end 8 behind the tip and 5 to either side, meeting the line
// again 2 behind the tip. Nothing when both |dx| and |dy| are below 5.
std::optional<QPainterPath> arrowPath(QPointF start, QPointF end);

// The outline a shape record draws (stroked; an arrow filled too), or
// nothing: a rectangle or ellipse narrower than 0.1 draws nothing (a zero
// height draws a line), and other types draw nothing.
std::optional<QPainterPath> shapePath(const TqShapePathInfo& shape);

}  // namespace tq::capture
