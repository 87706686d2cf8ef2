#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "Platform/TqExport.h"

class QVariantAnimation;

// The sizes of the indicator's ring, taken from the frame it is made with:
// `count` bars `thickness` wide and `length` long whose centres stand
// `spread` from the middle; each bar starts its fade `delay` seconds after
// the one before it.
struct TqKitActivityGeometry {
    int count = 12;
    qreal thickness = 0;
    qreal length = 0;
    qreal spread = 0;
    double period = 1.0;

    double delay() const { return period / count; }

    static TqKitActivityGeometry fromFrame(QSizeF frame);

    // The opacity of bar `index` (0 at the top, then clockwise) `elapsed`
    // seconds after the start: each bar falls from 1 to 0 over the period,
    // starting its fall `delay()` after the previous one, so the brightest
    // bar steps once round the ring per period.
    double barOpacity(int index, double elapsed) const;
};

// The bar the ring repeats, as a layer carries it: its size (across the
// ring, then along the radius), the colour that fills it with its corner
// radius, and a picture drawn over the fill, stretched to the bar (none by
// default).
struct TqKitActivityShapeLayer {
    QSizeF bounds;
    QColor backgroundColor;
    qreal cornerRadius = 0;
    QImage contents;
};

// A spinning activity indicator: a ring of rounded bars whose fade steps
// round once per period. Style 1 gives grey bars, any other white ones.
// Stopping fades the whole view out over a fifth of a second.
class TQ_PROGRAM_EXPORT TqKitActivityIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGreyStyle = 1;
    static constexpr int kFadeOutMilliseconds = 200;

    explicit TqKitActivityIndicator(const QRect& frame, int style = kGreyStyle,
                                    QWidget* parent = nullptr);
    explicit TqKitActivityIndicator(int style = kGreyStyle, QWidget* parent = nullptr);
    ~TqKitActivityIndicator() override;

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Whether the bars are turning (still true during the fade-out).
    bool isTurning() const;
    // The view's own opacity (1 while running, 0 once stopped and faded).
    double viewOpacity() const { return viewOpacity_; }

    int activityIndicatorStyle() const { return style_; }
    void setActivityIndicatorStyle(int style);
    QColor progressShapeColor() const { return color_; }
    void setProgressShapeColor(const QColor& color);

    const TqKitActivityGeometry& geometryOfRing() const { return ring_; }
    void setProgressShapeCount(int count);
    // The width and the length of the bar now in the ring (a bar given by
    // setProgressShapeLayer too); its corners stay as they are.
    void setProgressShapeThickness(qreal thickness);
    void setProgressShapeLength(qreal length);
    void setProgressShapeSpread(qreal spread);
    // A new period applies at once, also to a running indicator.
    void setProgressAnimationDuration(double seconds);

    // The bar: at first a rounded bar of the ring's thickness, length and
    // colour. A bar given here replaces it, with the size, fill and corners
    // the caller gave, in the same place and fading as the old one did
    // (a running indicator keeps turning). The colour, thickness and length
    // setters change the bar in the ring, whichever it is.
    const TqKitActivityShapeLayer& progressShapeLayer() const { return shape_; }
    void setProgressShapeLayer(TqKitActivityShapeLayer layer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restartTurn();

    int style_;
    QColor color_;
    TqKitActivityGeometry ring_;
    TqKitActivityShapeLayer shape_;
    bool animating_ = false;
    double viewOpacity_ = 0;
    double elapsed_ = 0;
    QVariantAnimation* turn_;
    QVariantAnimation* fadeOut_;
};
