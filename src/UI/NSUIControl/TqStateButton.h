#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

// A picture button that shows one picture while the pointer is over it
// and another otherwise, and a third while disabled (the organisation
// strip's switch button and scroll arrows). The picture setters keep the
// shown picture; hovering, enabling and the button's appearance choose it.
// A click is QAbstractButton's clicked().
class TqStateButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TqStateButton(QWidget* parent = nullptr);

    const QImage& imgNormal() const { return imgNormal_; }
    const QImage& imgHighlighted() const { return imgHighlighted_; }
    const QImage& imgDisabled() const { return imgDisabled_; }
    void setImgNormal(QImage image) { imgNormal_ = std::move(image); }
    void setImgHighlighted(QImage image) { imgHighlighted_ = std::move(image); }
    void setImgDisabled(QImage image) { imgDisabled_ = std::move(image); }

    bool hover() const { return hover_; }
    // Shows the highlighted picture when on, the normal one when off.
    void setHover(bool hover);

    // The picture on show.
    const QImage& shownImage() const { return shown_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Shown, moved or resized: decides from where the pointer is now, so
    // that the picture is right after a layout change.
    bool event(QEvent* event) override;

private:
    void followPointer();

    QImage imgNormal_;
    QImage imgHighlighted_;
    QImage imgDisabled_;
    QImage shown_;
    bool hover_ = false;
};
