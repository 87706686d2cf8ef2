#pragma once

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstdint>

#include "Controls/TqPaintCache.h"

// An unread badge: a red capsule with the count in white, 16 high, 16 wide
// for one character and 21 wide otherwise, "…" above 99; hidden at 0.
//
// It places itself in its parent at every layout (a change of the parent's
// size, or of its own text, alignment, adjustment or font) by one of ten
// alignments: 0 keeps the origin its owner gives it; 1 to 9 centre it on
// the left edge, right edge or middle, and on the bottom edge, middle or
// top edge of a reference rectangle (table below), then move it by the
// position adjustment. The reference is `frameToPositionInRelationWith`
// when one is set (in the parent's coordinates), else the parent's bounds.
// The placement is worked out with y growing upwards, as the layouts that
// use the badge are written, and turned into the parent's y-down
// coordinates once (tq::flippedRect): a positive adjustment y moves the
// badge up.
//
//   alignment   x              y (upwards)
//   1           -W/2           -8
//   2           R.w - W/2      -8
//   3           (R.w - W)/2    -8
//   4           -W/2           (R.h - 16)/2
//   5           R.w - W/2      (R.h - 16)/2
//   6           -W/2           R.h - 8
//   7           R.w - W/2      R.h - 8
//   8           (R.w - W)/2    R.h - 8
//   9           (R.w - W)/2    (R.h - 16)/2
//
// With a reference rectangle R.x and R.y + R.h are added as well (the
// offset the layouts that name one rely on). The frame is rounded outward
// to whole points.
class TqBadgeView : public QWidget, public TqKeptPixelsView {
    Q_OBJECT

public:
    // A badge with the empty frame and alignment 2, not in any view.
    explicit TqBadgeView(QWidget* parent = nullptr);
    // A badge with the empty frame and `alignment`, added to `parentView`.
    TqBadgeView(QWidget* parentView, std::int32_t alignment);

    // Sets the alignment and moves the badge into `parentView`.
    void setParentView(QWidget* parentView, std::int32_t alignment);

    // 0 clears the text and hides the badge; any other count shows it, as
    // "…" above 99 and as its decimal number otherwise (negative ones too).
    void setUnReadCount(std::int64_t count);

    const QString& badgeText() const { return badgeText_; }
    void setBadgeText(const QString& text);
    std::int32_t badgeAlignment() const { return badgeAlignment_; }
    void setBadgeAlignment(std::int32_t alignment);
    QPointF badgePositionAdjustment() const { return adjustment_; }
    void setBadgePositionAdjustment(QPointF adjustment);
    // Read at the next layout; setting it lays nothing out.
    QRectF frameToPositionInRelationWith() const { return reference_; }
    void setFrameToPositionInRelationWith(const QRectF& reference) { reference_ = reference; }
    const QFont& badgeTextFont() const { return font_; }
    void setBadgeTextFont(const QFont& font);
    QColor badgeTextColor() const { return textColor_; }
    void setBadgeTextColor(const QColor& color);
    QColor badgeTextShadowColor() const { return shadowColor_; }
    void setBadgeTextShadowColor(const QColor& color);
    QSizeF badgeTextShadowOffset() const { return shadowOffset_; }
    void setBadgeTextShadowOffset(QSizeF offset);
    QColor badgeBackgroundColor() const { return backgroundColor_; }
    void setBadgeBackgroundColor(const QColor& color);

    // The size of the text in the badge's font, on one line.
    QSizeF sizeOfTextForCurrentSettings() const;

    // The badge's width for a text: 16 for one character other than "…",
    // 21 otherwise.
    static qreal widthForText(const QString& text);

    // The frame a badge of `width` takes in a parent of `parentSize` (y
    // down) by the rules above; `current` is its frame now (alignment 0 and
    // unknown alignments keep its origin). An empty `reference` means none.
    static QRect frameFor(std::int32_t alignment, qreal width, const QSizeF& parentSize,
                          const QRectF& reference, QPointF adjustment, const QRect& current);

    // The text shown for an unread count (empty for 0).
    static QString textForCount(std::int64_t count);
    // Draws a badge with `text` filling `bounds`: what the view paints, for
    // rows that are painted rather than made of views.
    static void paintBadge(QPainter& painter, const QRectF& bounds, const QString& text,
                           const QFont& font, const QColor& background = QColor(242, 65, 66),
                           const QColor& textColor = Qt::white,
                           const QColor& shadowColor = Qt::transparent, QSizeF shadowOffset = {});

    // The layout pass: places the badge; nothing while its text is empty.
    void layoutBadge();

    // Whether its last paint left pixels kept for the next one.
    bool keepsPixels() const { return pixels_.holdsPixels(); }
    bool copyKeptPixels(const TqKeptSurface& surface, QPoint origin) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
    void draw(QPainter& painter);
    // Something drawn changed: the kept pixels go, and a paint follows.
    void drawingChanged();

    QString badgeText_;
    std::int32_t badgeAlignment_ = 2;
    QPointF adjustment_;
    QRectF reference_;
    QFont font_;
    QColor textColor_{Qt::white};
    QColor shadowColor_{Qt::transparent};
    QSizeF shadowOffset_;
    QColor backgroundColor_{242, 65, 66};
    QPointer<QWidget> watched_;
    // The badges of a long list repaint often; their pixels are kept.
    TqPaintCache pixels_;
};
