#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// A line drawn along the inside of a widget's bounds, above its children
// (a layer border): a child that covers its owner, follows its size and
// lets every mouse event through to what lies below.
class TqBorderOverlay final : public QWidget {
    Q_OBJECT

public:
    TqBorderOverlay(QWidget* owner, const QColor& color, qreal width, qreal cornerRadius);

    const QColor& color() const { return color_; }
    qreal lineWidth() const { return width_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    qreal width_;
    qreal radius_;
};

namespace tq {

// Puts a border of `width` in `color` along the inside of `owner`'s
// bounds, with corners of `cornerRadius`.
TqBorderOverlay* addBorder(QWidget* owner, const QColor& color, qreal width,
                           qreal cornerRadius = 0);

}  // namespace tq
