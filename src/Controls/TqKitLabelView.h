#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QRectF>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QStaticText>
#include <QtWidgets/QWidget>

#include <optional>

#include "Controls/TqAttributedString.h"
#include "Controls/TqPaintCache.h"

// A light label that draws a plain or a styled text over a background and
// measures itself: one line from the baseline, or (with numberOfLines 0)
// wrapped at the preferred width. A picture may be stretched behind the
// text, and the text inset from the edges. The measurement is cached until
// the text, font, alignment or line-break mode changes (or
// invalidateIntrinsicContentSize); a new line limit or width alone waits
// for that.
class TqKitLabelView : public QWidget, public TqKeptPixelsView {
    Q_OBJECT

public:
    explicit TqKitLabelView(QWidget* parent = nullptr);

    static QFont defaultFont();
    static QColor defaultTextColor() { return Qt::black; }
    static QColor defaultBackgroundColor();

    const std::optional<QString>& text() const { return text_; }
    void setText(const std::optional<QString>& text);
    const std::optional<TqAttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(const std::optional<TqAttributedString>& text);

    QFont font() const { return font_; }
    // None restores the default.
    void setFont(const std::optional<QFont>& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const std::optional<QColor>& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::optional<QColor>& color);

    // 0: as many lines as needed; anything else: one line.
    qint64 numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(qint64 lines);
    TqTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TqTextAlignment alignment);
    TqLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(TqLineBreakMode mode);
    // 0: no limit.
    qreal preferredMaxLayoutWidth() const { return preferredWidth_; }
    void setPreferredMaxLayoutWidth(qreal width);
    QImage bubbleImage() const { return bubbleImage_; }
    void setBubbleImage(const QImage& image);
    QMarginsF edgeInsets() const { return insets_; }
    void setEdgeInsets(const QMarginsF& insets);

    // The "not registered" badge laid over an avatar `avatarSize` points
    // wide: white on red, centred, a strip along the avatar's lower edge
    // with a font by size. Sizes outside the table change only the colours
    // and the alignment.
    void setDefaultRegisteredProperty(int avatarSize);

    // The measured text: its size, and the baseline's height above the
    // bottom (one line) as y; empty while there is nothing to measure.
    QRectF drawingRect();
    QSize intrinsicContentSize();
    qreal baselineOffsetFromBottom();
    void invalidateIntrinsicContentSize();
    bool isOpaque() const { return backgroundColor_.alpha() == 255; }

    QSize sizeHint() const override;
    bool copyKeptPixels(const TqKeptSurface& surface, QPoint origin) override;

    // A round trip of the archived values (text or styled text, font,
    // colours, line limit, alignment, line-break mode, preferred width) under
    // their own keys; the picture and the insets are not kept.
    QVariantMap archive() const;
    void restore(const QVariantMap& archive);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Everything the label draws, over `area` (the whole label or the part
    // to repaint).
    void draw(QPainter& painter, const QRect& area);
    // Something drawn changed: the kept pixels go, and a paint follows.
    void drawingChanged();
    QRectF measure() const;
    void textChanged();
    void drawOneLine(QPainter& painter, const QRectF& line);

    std::optional<QString> text_;
    std::optional<TqAttributedString> attributedText_;
    QFont font_;
    QColor textColor_;
    QColor backgroundColor_;
    qint64 numberOfLines_ = 1;
    TqTextAlignment alignment_ = TqTextAlignment::Left;
    TqLineBreakMode lineBreakMode_ = TqLineBreakMode::TruncatingTail;
    qreal preferredWidth_ = 0;
    QImage bubbleImage_;
    QMarginsF insets_;
    QRectF cached_;
    // One line laid out once (shaping is what a frame of many labels would
    // otherwise spend its time on) for the width it was laid out at.
    QStaticText line_;
    qreal lineWidth_ = -1;
    // An opaque label's pixels: the rows of a long list repaint them often.
    TqPaintCache pixels_;
};
