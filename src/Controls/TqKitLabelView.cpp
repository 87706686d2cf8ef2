/*
 * Draws a plain or attributed text over a background colour and an optional bubble picture, and
 * reports its size to layouts. Three results are kept between paints: the measurement in cached_,
 * the laid-out single line in line_ and the rendered pixels in pixels_. A setter has to drop those
 * that its value affects: textChanged() drops all three, drawingChanged() only the pixels. An
 * opaque label is painted by copying its kept pixels if possible, and otherwise through draw().
 */
#include "Controls/TqKitLabelView.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"

namespace {

struct BadgePreset {
    int avatarSize;
    int height;
    int fontSize;
};

constexpr BadgePreset kBadgePresets[] = {
    {24, 9, 7}, {28, 9, 7}, {30, 9, 7}, {34, 12, 9}, {36, 12, 9}, {54, 18, 12},
};

// The keys are shared by archive() and restore(); with a changed key, restore() no longer finds
// values archived under the old one.
const QString kText = QStringLiteral("text");
const QString kAttributedText = QStringLiteral("attributedText");
const QString kFont = QStringLiteral("font");
const QString kTextColor = QStringLiteral("textColor");
const QString kBackgroundColor = QStringLiteral("backgroundColor");
const QString kNumberOfLines = QStringLiteral("numberOfLines");
const QString kTextAlignment = QStringLiteral("textAlignment");
const QString kLineBreakMode = QStringLiteral("lineBreakMode");
const QString kPreferredWidth = QStringLiteral("preferredMaxLayoutWidth");

}  // namespace

TqKitLabelView::TqKitLabelView(QWidget* parent)
    : QWidget(parent),
      TqKeptPixelsView(this),
      font_(defaultFont()),
      textColor_(defaultTextColor()),
      backgroundColor_(defaultBackgroundColor()) {}

QFont TqKitLabelView::defaultFont() { return tq::kitFont(12); }

QColor TqKitLabelView::defaultBackgroundColor() {
    return QApplication::palette().color(QPalette::Window);
}

void TqKitLabelView::drawingChanged() {
    pixels_.invalidate();
    tq::updateView(*this);
}

void TqKitLabelView::textChanged() {
    // Marks the single line as not prepared, so that drawOneLine() lays it out again.
    lineWidth_ = -1;
    invalidateIntrinsicContentSize();
    drawingChanged();
}

void TqKitLabelView::setText(const std::optional<QString>& text) {
    // Plain and attributed text replace each other, so at most one of the two is set. Measuring,
    // drawing and archiving rely on this when they look at text_ first.
    text_ = text;
    attributedText_.reset();
    textChanged();
}

void TqKitLabelView::setAttributedText(const std::optional<TqAttributedString>& text) {
    text_.reset();
    attributedText_ = text;
    textChanged();
}

void TqKitLabelView::setFont(const std::optional<QFont>& font) {
    font_ = font.value_or(defaultFont());
    textChanged();
}

void TqKitLabelView::setTextColor(const std::optional<QColor>& color) {
    textColor_ = color.value_or(defaultTextColor());
    drawingChanged();
}

void TqKitLabelView::setBackgroundColor(const std::optional<QColor>& color) {
    backgroundColor_ = color.value_or(defaultBackgroundColor());
    // Not told to Qt as an opaque paint: Qt would cut the label's rectangle
    // out of every ancestor's paint region, and with a label on each row of
    // a list those regions cost several times the painting they spare.
    drawingChanged();
}

// These take effect at the next paint, as they always did; only the kept
// pixels must go.
void TqKitLabelView::setNumberOfLines(qint64 lines) {
    numberOfLines_ = lines;
    // The measurement in cached_ stays until invalidateIntrinsicContentSize() drops it.
    pixels_.invalidate();
}

void TqKitLabelView::setPreferredMaxLayoutWidth(qreal width) {
    preferredWidth_ = width;
    pixels_.invalidate();
}

void TqKitLabelView::setBubbleImage(const QImage& image) {
    bubbleImage_ = image;
    pixels_.invalidate();
}

void TqKitLabelView::setEdgeInsets(const QMarginsF& insets) {
    insets_ = insets;
    pixels_.invalidate();
}

void TqKitLabelView::setTextAlignment(TqTextAlignment alignment) {
    alignment_ = alignment;
    textChanged();
}

void TqKitLabelView::setLineBreakMode(TqLineBreakMode mode) {
    lineBreakMode_ = mode;
    textChanged();
}

// Makes the label a white on red strip along the bottom of an avatar. For size 36 the preset gives
// height 12 and font size 9, so the label lies at y 24 and is 36 wide. A size that is not in the
// table changes only the colours and the alignment.
void TqKitLabelView::setDefaultRegisteredProperty(int avatarSize) {
    setTextColor(QColor(255, 255, 255));
    setBackgroundColor(QColor(225, 99, 99));
    setTextAlignment(TqTextAlignment::Center);
    for (const BadgePreset& preset : kBadgePresets) {
        if (preset.avatarSize == avatarSize) {
            setGeometry(0, avatarSize - preset.height, avatarSize, preset.height);
            setFont(tq::kitFont(preset.fontSize));
            return;
        }
    }
}

// The result is not a position: its size is the text's size, and its y carries the descent of a
// one-line label, which baselineOffsetFromBottom() returns. Values are rounded up so that no part
// of a glyph falls outside: 33.2 x 14.1 with a descent of 2.6 becomes 34 x 15 with y 3.
QRectF TqKitLabelView::measure() const {
    // Zero lets plain text wrap over as many lines as it needs; with another count, even 3, it is
    // measured and drawn as one line.
    const bool oneLine = numberOfLines_ != 0;
    const qreal width = preferredWidth_ > 0 ? preferredWidth_ : tq::unlimitedSize().width();
    QSizeF size;
    qreal descent = 0;
    if (text_) {
        size = oneLine ? tq::sizeWithFont(*text_, font_)
                       : tq::sizeWithFont(*text_, font_, width, TqLineBreakMode::WordWrapping);
        descent = QFontMetricsF(font_).descent();
    } else if (attributedText_) {
        size =
            tq::sizeWithFont(*attributedText_, font_, QSizeF(width, tq::unlimitedSize().height()));
        // The descent follows the font at the start of the attributed text, or the default text
        // font if none is stated there.
        descent =
            QFontMetricsF(attributedText_->attributesAt(0).font.value_or(tq::defaultTextFont()))
                .descent();
    } else {
        return {};
    }
    if (oneLine && preferredWidth_ > 0) {
        size.setWidth(std::min(size.width(), preferredWidth_));
    }
    // One line is measured from its baseline, which stands the descent
    // above the bottom.
    return {0, oneLine ? std::ceil(descent) : 0.0, std::ceil(size.width()),
            std::ceil(size.height())};
}

QRectF TqKitLabelView::drawingRect() {
    if (cached_.width() <= 0 || cached_.height() <= 0) {
        // An empty measurement is not kept: it is taken again next time.
        cached_ = measure();
    }
    return cached_;
}

QSize TqKitLabelView::intrinsicContentSize() {
    const QRectF drawn = drawingRect();
    if (drawn.width() <= 0 || drawn.height() <= 0) {
        return {0, 0};
    }
    return drawn.size().toSize();
}

qreal TqKitLabelView::baselineOffsetFromBottom() { return drawingRect().y(); }

void TqKitLabelView::invalidateIntrinsicContentSize() {
    cached_ = QRectF();
    pixels_.invalidate();
    // Tells the parent's layout to ask sizeHint() again.
    updateGeometry();
}

QSize TqKitLabelView::sizeHint() const {
    // QWidget declares sizeHint() const, but measuring fills cached_, hence the cast.
    return const_cast<TqKitLabelView*>(this)->intrinsicContentSize();
}

void TqKitLabelView::paintEvent(QPaintEvent* event) {
    // What lies beneath shows through such a label, so it is drawn directly and its pixels are not
    // kept. The background then fills only the exposed area.
    if (!isOpaque()) {
        QPainter painter(this);
        draw(painter, event->rect());
        return;
    }
    // The kept pixels need no painter, which would cost a long list more
    // than the copy itself. Only into a surface the view paints alone: a
    // painter shared by a render() keeps its own clip.
    QPoint redirection;
    QPaintDevice* surface = sharedPainter() == nullptr ? redirected(&redirection) : nullptr;
    // Qt gives the redirection as the negated position in the surface: for a label at (10, 40) it
    // is (-10, -40), and the minus sign turns it back into the origin.
    if (pixels_.copyKept(surface, -redirection, size(), true)) {
        return;
    }
    QPainter painter(this);
    // Draws the whole label instead of the event's area, because the kept pixels have to serve
    // later paints that expose other parts.
    pixels_.paint(painter, size(), true, [this](QPainter& onto) { draw(onto, rect()); });
}

bool TqKitLabelView::copyKeptPixels(const TqKeptSurface& surface, QPoint origin) {
    return isOpaque() && pixels_.copyKept(surface, origin, size(), true);
}

void TqKitLabelView::draw(QPainter& painter, const QRect& area) {
    painter.fillRect(area, backgroundColor_);
    const QRectF drawn = drawingRect();
    const QRectF bounds = rect();
    if (!bubbleImage_.isNull()) {
        painter.drawImage(bounds, bubbleImage_);
    }
    const QRectF textRect = bounds.marginsRemoved(insets_);
    if (text_) {
        if (numberOfLines_ != 0) {
            // One line stands on the baseline, the descent above the bottom.
            const QRectF line(textRect.left(), textRect.bottom() - drawn.height(), textRect.width(),
                              drawn.height());
            drawOneLine(painter, line);
        } else {
            tq::drawInRect(painter, *text_, textRect, font_, textColor_,
                           TqLineBreakMode::WordWrapping, alignment_);
        }
    } else if (attributedText_) {
        // Neither the label's colour nor its font or alignment is passed on here, so setting them
        // does not restyle an attributed text at this point.
        tq::drawAttributedString(painter, *attributedText_, textRect);
    }
}

void TqKitLabelView::drawOneLine(QPainter& painter, const QRectF& line) {
    // The layout is redone only for a new width or after textChanged(). The colour is no part of
    // it, since the pen is set at each drawing, so setTextColor() can leave the line prepared.
    if (lineWidth_ != line.width()) {
        QString shown = *text_;
        // A line break would start a second line in the layout, so it becomes a space.
        shown.replace(QChar('\n'), QChar(' '));
        const auto elide = [this]() -> std::optional<Qt::TextElideMode> {
            switch (lineBreakMode_) {
                case TqLineBreakMode::TruncatingHead:
                    return Qt::ElideLeft;
                case TqLineBreakMode::TruncatingMiddle:
                    return Qt::ElideMiddle;
                case TqLineBreakMode::TruncatingTail:
                    return Qt::ElideRight;
                default:
                    return std::nullopt;  // cut at the edge
            }
        }();
        if (elide) {
            shown = QFontMetricsF(font_).elidedText(shown, *elide, line.width());
        }
        // By default QStaticText guesses the format and would take text that looks like HTML as
        // markup.
        line_.setTextFormat(Qt::PlainText);
        line_.setText(shown);
        // The painter gets the same font below; with another one drawStaticText() would have to
        // lay the line out again.
        line_.prepare(QTransform(), font_);
        lineWidth_ = line.width();
    }
    qreal x = line.left();
    // Negative for a line that is cut at the edge. With 100 of room and a line of 120 it is -20: a
    // centred line starts 10 to the left and loses both ends, a right-aligned one starts 20 to the
    // left and loses its beginning.
    const qreal spare = line.width() - line_.size().width();
    if (alignment_ == TqTextAlignment::Center) {
        x += spare / 2;
    } else if (alignment_ == TqTextAlignment::Right) {
        x += spare;
    }
    // A truncated line fits; only a line cut at the edge needs the clip.
    const bool clip = line_.size().width() > line.width();
    painter.save();
    if (clip) {
        painter.setClipRect(line, Qt::IntersectClip);
    }
    painter.setFont(font_);
    painter.setPen(textColor_);
    painter.drawStaticText(QPointF(x, line.top()), line_);
    painter.restore();
}

// Edge insets and the bubble picture are not stored. The enums are written as plain numbers, which
// restore() checks before casting them back.
QVariantMap TqKitLabelView::archive() const {
    QVariantMap archive;
    if (text_) {
        archive.insert(kText, *text_);
    } else if (attributedText_) {
        archive.insert(kAttributedText, QVariant::fromValue(*attributedText_));
    }
    archive.insert(kFont, font_);
    archive.insert(kTextColor, textColor_);
    archive.insert(kBackgroundColor, backgroundColor_);
    archive.insert(kNumberOfLines, numberOfLines_);
    archive.insert(kTextAlignment, static_cast<uint>(alignment_));
    archive.insert(kLineBreakMode, static_cast<uint>(lineBreakMode_));
    archive.insert(kPreferredWidth, preferredWidth_);
    return archive;
}

void TqKitLabelView::restore(const QVariantMap& archive) {
    // With neither key present the current text stays, whereas a missing font or colour falls back
    // to its default.
    if (archive.contains(kText)) {
        setText(archive.value(kText).toString());
    } else if (archive.value(kAttributedText).canConvert<TqAttributedString>()) {
        setAttributedText(archive.value(kAttributedText).value<TqAttributedString>());
    }
    const auto fontValue = archive.value(kFont);
    setFont(fontValue.canConvert<QFont>() ? std::optional<QFont>(fontValue.value<QFont>())
                                          : std::nullopt);
    // A missing or unreadable entry gives an invalid QColor, which becomes an empty optional, and
    // the setter then puts in the default colour.
    const auto colour = [&archive](const QString& key) -> std::optional<QColor> {
        const QColor value = archive.value(key).value<QColor>();
        return value.isValid() ? std::optional<QColor>(value) : std::nullopt;
    };
    setTextColor(colour(kTextColor));
    setBackgroundColor(colour(kBackgroundColor));
    numberOfLines_ =
        archive.contains(kNumberOfLines) ? archive.value(kNumberOfLines).toLongLong() : 1;
    const uint alignment =
        archive.contains(kTextAlignment) ? archive.value(kTextAlignment).toUInt() : 0;
    // The archive may hold any number, so one beyond the accepted range is replaced before the
    // cast: an alignment of 7 becomes Left, a line break mode of 7 TruncatingTail.
    setTextAlignment(alignment <= 4 ? static_cast<TqTextAlignment>(alignment)
                                    : TqTextAlignment::Left);
    const uint mode = archive.contains(kLineBreakMode) ? archive.value(kLineBreakMode).toUInt() : 4;
    setLineBreakMode(mode <= 5 ? static_cast<TqLineBreakMode>(mode)
                               : TqLineBreakMode::TruncatingTail);
    // A missing width reads as 0, which measure() takes as no preferred width.
    preferredWidth_ = archive.value(kPreferredWidth).toDouble();
    // The line count and the width were assigned without their setters, so the pixels are dropped
    // here for both.
    pixels_.invalidate();
}

#include "moc_TqKitLabelView.cpp"
