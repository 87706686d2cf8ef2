#pragma once

#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <optional>

// The background of an anchored popover (TqKitPopover): a white shape with
// rounded corners and an arrow on the side that faces the anchor. It knows
// how large it must be for a content size, where the content lies inside it
// (away from the arrow) and the outline that a TqKitPopoverClippingView
// uses to make everything outside the shape transparent.
//
// Measures: arrow 12 high with a base of 24, corners of radius 6, a border
// of 1 around the content. Coordinates are Qt's (y down); edges are
// TqKitPopoverEdge values.
class TqKitPopoverBackgroundView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kArrowHeight = 12;
    static constexpr qreal kArrowWidth = 24;
    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kBorder = 1;
    static constexpr QColor kSquareFrameEdge{200, 200, 206};

    // The background's size for a content of `contentSize` at `edge`.
    static QSizeF sizeForBackgroundViewWithContentSize(QSizeF contentSize, std::uint32_t edge);
    // The content's frame inside a background of `frame` at `edge`.
    static QRectF contentViewFrameForBackgroundFrame(const QRectF& frame, std::uint32_t edge);
    // The side of the outline that carries the arrow: the one facing the
    // anchor (any unknown edge gives the top side's arrow, edge 1).
    static std::uint32_t arrowEdgeForPopoverEdge(std::uint32_t edge);
    // The outline for a background of `frame` whose content lies as for
    // `contentEdge`, with the arrow of `edge` pointing at the middle of
    // `anchor` (in the background's own coordinates).
    static QPainterPath outlinePath(std::uint32_t edge, std::uint32_t contentEdge,
                                    const QRectF& frame, const QRectF& anchor);

    // A background of `frame` for a popover at `popoverEdge` of the anchor
    // rectangle `screenOriginRect` (screen coordinates).
    TqKitPopoverBackgroundView(const QRectF& frame, std::uint32_t popoverEdge,
                               const QRectF& screenOriginRect, QWidget* parent = nullptr);

    std::uint32_t popoverEdge() const { return popoverEdge_; }
    const QRectF& screenOriginRect() const { return screenOriginRect_; }
    const QColor& fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color);
    // The whole view as a square frame (fill and a one-point edge), for a
    // window that cannot show the outline's see-through surroundings.
    bool isSquareFrame() const { return squareFrame_; }
    void setSquareFrame(bool square);

    // The outline for `frame`, with the arrow pointing at the anchor. The
    // background must already lie where it shows on screen (in its window),
    // since the anchor is taken from screen coordinates.
    virtual QPainterPath newPopoverPathForEdge(std::uint32_t edge, const QRectF& frame) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t popoverEdge_;
    QRectF screenOriginRect_;
    QColor fillColor_ = Qt::white;
    bool squareFrame_ = false;
};

// The sizes and the background of a popover, asked for by TqKitPopover; a
// popover with a background of another kind hands in a subclass.
class TqKitPopoverBackgroundClass {
public:
    virtual ~TqKitPopoverBackgroundClass() = default;

    virtual QSizeF sizeForBackgroundViewWithContentSize(QSizeF contentSize,
                                                        std::uint32_t edge) const;
    virtual QRectF contentViewFrameForBackgroundFrame(const QRectF& frame,
                                                      std::uint32_t edge) const;
    // A new background at (0, 0) of the size for the content and edge.
    virtual TqKitPopoverBackgroundView* backgroundViewForContentSize(
        QSizeF contentSize, std::uint32_t edge, const QRectF& originScreenRect) const;
};

// Makes every pixel of its bounds outside its path transparent and leaves
// the inside alone; it lies above the popover's content and lets the
// pointer through. Without a path it draws nothing.
class TqKitPopoverClippingView : public QWidget {
    Q_OBJECT

public:
    explicit TqKitPopoverClippingView(QWidget* parent = nullptr);

    const std::optional<QPainterPath>& clippingPath() const { return clippingPath_; }
    void setClippingPath(const std::optional<QPainterPath>& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QPainterPath> clippingPath_;
};
