#pragma once

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QRawFont>

#include <memory>
#include <optional>

class QTextLayout;

// What the rich-text layout needs to know of the message font: how wide a
// piece of text is, the size of one ideograph (the unit the layout
// estimates with) and what a text field adds to a text's width.
class TqHyperTextMeasurer {
public:
    virtual ~TqHyperTextMeasurer() = default;
    // The width of a piece on one line; line-break characters draw nothing
    // and measure nothing; the empty text measures 0.
    virtual qreal stringWidth(const QString& text) const = 0;
    virtual QSizeF unitSize() const = 0;
    virtual qreal fieldAllowance() const = 0;

    // One shaping of a text that its lines are cut from: estimates of the
    // widths of its parts, for finding where a line breaks without measuring
    // every candidate, and the exact widths of the parts whose edges the
    // shaping shows to be the edges a shaping of the part alone would have.
    // Positions count UTF-16 units of the text it was made from. That text
    // may hold line breaks: no part measured reaches over one, and an
    // estimate that runs past one is cut back to its line by the caller.
    class Prefixes {
    public:
        virtual ~Prefixes() = default;
        // The estimated width of [from, to): within about a point of
        // stringWidth of that part.
        virtual qreal width(qsizetype from, qsizetype to) const = 0;
        // The end of the longest part from `from` whose estimate stays below
        // `x`, found in one look-up rather than a width per candidate
        // (`from`: none known).
        virtual qsizetype lengthWithin(qsizetype from, qreal x) const;
        // The width of [from, to) exactly as stringWidth gives it, when the
        // shaping already holds it; nothing where the part alone could be
        // shaped otherwise (a kerning pair, a ligature or a cluster across
        // an edge, a character whose font depends on its neighbours).
        virtual std::optional<qreal> exactWidth(qsizetype from, qsizetype to) const;
    };
    // None by default: every candidate is measured.
    virtual std::unique_ptr<Prefixes> prefixes(const QString& text) const;
};

namespace tq {

// The font of message texts (14 points).
QFont messageFont();

// True for the characters that end a line of a message text: line feed,
// vertical tab, form feed, carriage return, U+0085, U+2028 and U+2029.
bool isHyperNewline(QChar c);

// The number of line-break characters a piece starts with: they end the
// line before it and are not drawn.
qsizetype leadingNewlines(const QString& text);

// Lays the layout's whole text out as one line (no wrapping): how a piece
// is both measured and drawn.
void layoutOneLine(QTextLayout& layout);

}  // namespace tq

// The message font as the text view draws it: a piece is measured exactly
// as the view lays it out (QTextLayout, one line, no wrapping), so that
// what the layout predicts is what is drawn. GUI thread (fonts).
class TqMessageFontMeasurer : public TqHyperTextMeasurer {
public:
    // The measurer of the message font, made on first use.
    static const TqMessageFontMeasurer& shared();

    explicit TqMessageFontMeasurer(const QFont& font);

    const QFont& font() const { return font_; }
    qreal stringWidth(const QString& text) const override;
    QSizeF unitSize() const override { return unit_; }
    qreal fieldAllowance() const override { return allowance_; }
    // Where the unit's baseline lies below the top of its line: every piece
    // of a line is drawn on it, whatever fonts its own characters take.
    qreal unitAscent() const { return ascent_; }
    // The text shaped once; the parts' widths read from its line.
    std::unique_ptr<Prefixes> prefixes(const QString& text) const override;

private:
    QFont font_;
    QFontMetricsF metrics_;
    // The message font's own face, without fallbacks.
    QRawFont primary_;
    QSizeF unit_;
    qreal allowance_ = 0;
    qreal ascent_ = 0;
};
