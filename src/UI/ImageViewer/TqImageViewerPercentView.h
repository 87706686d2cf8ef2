#pragma once

#include <QtWidgets/QWidget>

// The zoom percentage that pops up in the middle of the image viewer: a
// white text on a dark translucent rounded box (140 × 64, corners of 5),
// drawn at a scale about its centre so that it can grow in and shrink
// away.
class TqImageViewerPercentView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)

public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 64;
    static constexpr int kCornerRadius = 5;

    explicit TqImageViewerPercentView(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    qreal scale() const { return scale_; }
    void setScale(qreal scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    qreal scale_ = 1.0;
};
