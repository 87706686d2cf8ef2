#pragma once

#include <QtCore/QMargins>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// A view that draws a picture over its whole bounds after its own drawing:
// the picture's corners (its cap insets, in the picture's points) keep their
// size, its edges stretch along one direction and its middle in both, so
// one small bubble picture frames a view of any size. Without a picture it
// draws nothing of its own. Toasts and the drop-down lists draw on it.
class TqBubbleBackgroudImageView : public QWidget {
    Q_OBJECT

public:
    explicit TqBubbleBackgroudImageView(QWidget* parent = nullptr);
    ~TqBubbleBackgroudImageView() override;

    const QImage& bubbleImage() const { return bubbleImage_; }
    QMargins capInsets() const { return capInsets_; }
    // Redraws at once.
    void setBubbleImage(const QImage& image, QMargins capInsets = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage bubbleImage_;
    QMargins capInsets_;
    // The picture as the painter draws it, made once per picture.
    QPixmap pixmap_;
};
