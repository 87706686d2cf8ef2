/*
 * Measures and draws plain and attributed text through QTextLayout. Both kinds are first turned
 * into a Prepared, with line breaks unified and runs made into format ranges, and then go through
 * the same layOut, so that measuring and drawing wrap text and drop lines by the same rules.
 * Drawing adds a step before that, in which the truncating modes shorten the text to the
 * rectangle's width. No state is kept between calls.
 */
#include "Controls/TqTextSize.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <limits>

#include "Controls/TqKit.h"

namespace {

// Room enough for any line that must not wrap.
constexpr qreal kUnlimited = 1.0e7;

// Must name the same modes that get a wrapping option in layOut's switch, since layOut gives lines
// the box's width only when this holds.
bool wraps(TqLineBreakMode mode) {
    return mode == TqLineBreakMode::WordWrapping || mode == TqLineBreakMode::CharWrapping;
}

// Every kind of line break becomes the one QTextLayout breaks lines at.
QString withLineSeparators(QString text) {
    // The pair goes first: replaced one character at a time, "\r\n" would become two separators
    // and add an empty line.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QChar('\n'), QChar::LineSeparator);
    text.replace(QChar('\r'), QChar::LineSeparator);
    text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    return text;
}

Qt::Alignment qtAlignment(TqTextAlignment alignment) {
    switch (alignment) {
        case TqTextAlignment::Right:
            return Qt::AlignRight;
        case TqTextAlignment::Center:
            return Qt::AlignHCenter;
        case TqTextAlignment::Justified:
            return Qt::AlignJustify;
        case TqTextAlignment::Left:
        case TqTextAlignment::Natural:
            break;
    }
    return Qt::AlignLeft;
}

Qt::TextElideMode elideMode(TqLineBreakMode mode) {
    switch (mode) {
        case TqLineBreakMode::TruncatingHead:
            return Qt::ElideLeft;
        case TqLineBreakMode::TruncatingTail:
            return Qt::ElideRight;
        case TqLineBreakMode::TruncatingMiddle:
            return Qt::ElideMiddle;
        default:
            return Qt::ElideNone;
    }
}

// A text prepared for layout: line breaks as separators, runs as formats.
struct Prepared {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QFont font;
    TqParagraphStyle paragraph;
};

Prepared preparePlain(const QString& text, const QFont& font, TqParagraphStyle paragraph) {
    return {withLineSeparators(text), {}, font, paragraph};
}

// `colour`, when given, replaces every run's colour (the shadow pass).
Prepared prepareAttributed(const TqAttributedString& text, const QColor* colour = nullptr) {
    Prepared prepared;
    prepared.text = withLineSeparators(text.string());
    prepared.font = tq::defaultTextFont();
    prepared.paragraph = text.attributesAt(0).paragraph.value_or(TqParagraphStyle{});
    for (const auto& run : text.runs()) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        // FontPropertiesAll writes every property of the font into the format, so nothing is left
        // for the layout's base font to fill in.
        range.format.setFont(run.attributes.font.value_or(prepared.font),
                             QTextCharFormat::FontPropertiesAll);
        if (colour != nullptr) {
            range.format.setForeground(*colour);
        } else if (run.attributes.color) {
            range.format.setForeground(*run.attributes.color);
        }
        prepared.formats.push_back(range);
    }
    return prepared;
}

// Lays the text out in a box: lines wrap at the box's width (or stay whole
// in a mode that does not wrap) and are kept while they fit its height, the
// first always. Answers the size of the kept lines and their number.
struct LaidOut {
    QSizeF size;
    int lines = 0;
};

LaidOut layOut(QTextLayout& layout, const Prepared& prepared, QSizeF box, qreal alignWidth) {
    QTextOption option;
    switch (prepared.paragraph.lineBreakMode) {
        case TqLineBreakMode::WordWrapping:
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            break;
        case TqLineBreakMode::CharWrapping:
            option.setWrapMode(QTextOption::WrapAnywhere);
            break;
        default:
            option.setWrapMode(QTextOption::NoWrap);
            break;
    }
    option.setAlignment(qtAlignment(prepared.paragraph.alignment));
    layout.setText(prepared.text);
    layout.setFont(prepared.font);
    layout.setFormats(prepared.formats);
    layout.setTextOption(option);

    const bool wrapping = wraps(prepared.paragraph.lineBreakMode);
    LaidOut result;
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // Setting the width is what lays the line out, so its height and natural width can be read
        // only afterwards. Without wrapping, alignWidth is just the space the line is aligned
        // within: the rectangle's width when drawing, a huge one when measuring.
        line.setLineWidth(wrapping ? box.width() : alignWidth);
        // With a box 40 high and lines of 15, the third line would end at 45 and is left out,
        // giving a height of 30. The refused line has already been created in the layout, so
        // callers must go by the returned count, not by the layout's own.
        if (result.lines > 0 && y + line.height() > box.height()) {
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        result.size.setWidth(std::max(result.size.width(), line.naturalTextWidth()));
        ++result.lines;
    }
    layout.endLayout();
    // A line that does not wrap can be wider than the box, so the width is capped to it. The
    // height is not: a first line taller than the box reports its full height.
    result.size.setWidth(std::min(result.size.width(), box.width()));
    result.size.setHeight(y);
    return result;
}

QSizeF measure(const Prepared& prepared, QSizeF box) {
    // QTextLayout makes a line as high as the font even for an empty text, which must measure as
    // nothing.
    if (prepared.text.isEmpty()) {
        return {0, 0};
    }
    QTextLayout layout;
    return layOut(layout, prepared, box, kUnlimited).size;
}

// The text with each paragraph shortened to `width` by the truncating modes.
QString elided(const Prepared& prepared, qreal width) {
    const auto mode = elideMode(prepared.paragraph.lineBreakMode);
    if (mode == Qt::ElideNone) {
        return prepared.text;
    }
    const QFontMetricsF metrics(prepared.font);
    // Paragraphs are shortened one by one because elidedText treats its input as a single line.
    auto paragraphs = prepared.text.split(QChar::LineSeparator);
    for (auto& paragraph : paragraphs) {
        paragraph = metrics.elidedText(paragraph, mode, width);
    }
    return paragraphs.join(QChar::LineSeparator);
}

void drawPrepared(QPainter& painter, Prepared prepared, const QRectF& rect, QPointF offset = {}) {
    const QString shortened = elided(prepared, rect.width());
    if (shortened != prepared.text) {
        // A shortened text keeps the look of its first run throughout.
        if (!prepared.formats.isEmpty()) {
            // The old ranges index the unshortened text and would style the wrong characters, so
            // one range covers the whole new text. A text that was not shortened skips this and
            // keeps all its runs.
            auto first = prepared.formats.front();
            first.start = 0;
            first.length = static_cast<int>(shortened.size());
            prepared.formats = {first};
            prepared.font = first.format.font();
        }
        prepared.text = shortened;
    }
    QTextLayout layout;
    const LaidOut laidOut = layOut(layout, prepared, rect.size(), rect.width());
    painter.save();
    // Intersecting keeps a clip the caller has set, where the default would replace it. The offset
    // moves the lines but not this clip, so a shadow is cut at the rectangle's edge.
    painter.setClipRect(rect, Qt::IntersectClip);
    for (int i = 0; i < laidOut.lines; ++i) {
        layout.lineAt(i).draw(&painter, rect.topLeft() + offset);
    }
    painter.restore();
}

}  // namespace

namespace tq {

QFont defaultTextFont() { return kitFont(12); }

QSizeF unlimitedSize() { return {kUnlimited, kUnlimited}; }

QSizeF sizeWithFont(const QString& text, const QFont& font) {
    // A "\r\n" ends up as one space, not two, because the pairs are merged before the spaces go
    // in.
    QString oneLine = withLineSeparators(text);
    oneLine.replace(QChar::LineSeparator, QChar(' '));
    return measure(
        preparePlain(oneLine, font, {TqTextAlignment::Natural, TqLineBreakMode::Clipping}),
        unlimitedSize());
}

QSizeF sizeWithFont(const QString& text, const QFont& font, QSizeF size) {
    return sizeWithFont(text, font, size, TqLineBreakMode::WordWrapping);
}

QSizeF sizeWithFont(const QString& text, const QFont& font, QSizeF size, TqLineBreakMode mode) {
    return measure(preparePlain(text, font, {TqTextAlignment::Natural, mode}), size);
}

QSizeF sizeWithFont(const QString& text, const QFont& font, qreal width, TqLineBreakMode mode) {
    return sizeWithFont(text, font, QSizeF(width, kUnlimited), mode);
}

QSizeF drawInRect(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                  const QColor& color, TqLineBreakMode mode, TqTextAlignment alignment) {
    const QSizeF oneLine = sizeWithFont(text, font);
    if (text.isEmpty()) {
        return oneLine;
    }
    painter.save();
    painter.setPen(color);
    drawPrepared(painter, preparePlain(text, font, {alignment, mode}), rect);
    painter.restore();
    return oneLine;
}

QSizeF sizeWithFont(const TqAttributedString& text, const QFont& /*font*/, QSizeF size) {
    return measure(prepareAttributed(text), size);
}

void drawAttributedString(QPainter& painter, const TqAttributedString& text, const QRectF& rect) {
    if (text.isEmpty()) {
        return;
    }
    painter.save();
    // Black is for runs that name no colour; the others carry their own foreground in their
    // format.
    painter.setPen(Qt::black);
    if (const auto& shadow = text.attributesAt(0).shadow) {
        // The shadow is drawn first so that the text lies over it.
        drawPrepared(painter, prepareAttributed(text, &shadow->color), rect, shadow->offset);
    }
    drawPrepared(painter, prepareAttributed(text), rect);
    painter.restore();
}

}  // namespace tq
