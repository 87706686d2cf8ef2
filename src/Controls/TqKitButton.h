#pragma once

#include <optional>

#include "Controls/TqAttributedString.h"
#include "Controls/TqKitControl.h"
#include "Controls/TqKitImageView.h"
#include "Platform/TqExport.h"

// The title of a kit button: one styled line, centred vertically in the
// label (moved down by half the spare height, rounded up) and drawn with
// the text's own alignment and truncation, two points in from each side.
// The mouse never finds it: every click lands on the button beneath.
class TqKitButtonLabel : public TqKitView {
    Q_OBJECT

public:
    explicit TqKitButtonLabel(QWidget* parent = nullptr);

    const TqAttributedString& attributedStringValue() const { return text_; }
    void setAttributedStringValue(const TqAttributedString& text);
    // Off: the button's own background shows through (the default).
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);

    // Where the line is drawn in the label.
    QRectF textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintContents(QPainter& painter) override;

private:
    TqAttributedString text_;
    bool drawsBackground_ = false;
};

// An image view of a kit button; the mouse never finds it.
class TqKitButtonImageView : public TqKitImageView {
    Q_OBJECT

public:
    explicit TqKitButtonImageView(QWidget* parent = nullptr);
};

// The kit's button: a background picture filling it, a title, and a
// foreground picture centred in it, each taken from the content of the
// current control state and redrawn on every state change. It may dim to
// half opacity while pressed.
class TQ_PROGRAM_EXPORT TqKitButton : public TqKitControl {
    Q_OBJECT

public:
    explicit TqKitButton(QWidget* parent = nullptr);
    ~TqKitButton() override;

    // Half opacity while the state has the highlighted bit.
    bool opacityHighlighted() const { return opacityHighlighted_; }
    void setOpacityHighlighted(bool dims) { opacityHighlighted_ = dims; }
    // Added to the height of the title's frame.
    float heightBugFix() const { return heightBugFix_; }
    void setHeightBugFix(float fix) { heightBugFix_ = fix; }

    TqKitButtonLabel* titleLabel() const { return titleLabel_; }
    TqKitButtonImageView* backgroundImageView() const { return backgroundImageView_; }
    TqKitButtonImageView* imageView() const { return imageView_; }

    // The background picture's content mode (also contentMode()) and the
    // foreground picture's (aspect fit unless set).
    int backgroundContentMode() const { return backgroundImageView_->contentMode(); }
    void setBackgroundContentMode(int mode) { backgroundImageView_->setContentMode(mode); }
    int contentMode() const { return backgroundContentMode(); }
    int imageContentMode() const { return imageView_->contentMode(); }
    void setImageContentMode(int mode) { imageView_->setContentMode(mode); }

    // The button's and its background picture's.
    qreal cornerRadius() const override { return backgroundImageView_->cornerRadius(); }
    void setCornerRadius(qreal radius) override;

    // 1.0, or 0.5 while dimmed.
    qreal alphaValue() const { return alpha_; }

    QRectF imageFrame() const;
    QRectF backgroundImageFrame() const;
    QRectF labelFrame() const;

protected:
    void handleStateChange() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutSubviews();
    void setAlphaValue(qreal alpha);

    bool opacityHighlighted_ = false;
    float heightBugFix_ = 0;
    qreal alpha_ = 1.0;
    TqKitButtonImageView* backgroundImageView_;
    TqKitButtonLabel* titleLabel_;
    TqKitButtonImageView* imageView_;
};
