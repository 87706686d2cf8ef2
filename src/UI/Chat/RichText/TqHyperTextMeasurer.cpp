#include "UI/Chat/RichText/TqHyperTextMeasurer.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// The ideograph whose size is the layout's unit.
const QString kSampleGlyph = QStringLiteral("中");

}  // namespace

namespace tq {

QFont messageFont() { return kitFont(14); }

bool isHyperNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

qsizetype leadingNewlines(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && isHyperNewline(text[n])) {
        ++n;
    }
    return n;
}

void layoutOneLine(QTextLayout& layout) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setNumColumns(static_cast<int>(layout.text().size()));
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

}  // namespace tq

namespace {

bool hasRightToLeft(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
            case QChar::DirFSI:
                return true;
            default:
                return false;
        }
    });
}

bool isMarkOrFormat(QChar c) {
    switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Other_Control:
            return true;
        default:
            return false;
    }
}

// A text's line breaks as line feeds: a line feed takes no room on a line
// of its own, where a line separator would end it and a vertical tab or
// U+0085 would take a glyph's width. Lengths stay as they were.
QString lineBreaksAsLineFeeds(const QString& text) {
    QString shaped = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && tq::isHyperNewline(text[i])) {
            shaped[i] = u'\n';
        }
    }
    return shaped;
}

class ShapedPrefixes final : public TqHyperTextMeasurer::Prefixes {
public:
    ShapedPrefixes(const QString& text, const QFont& font, const QFontMetricsF& metrics,
                   const QRawFont& primary)
        : text_(lineBreaksAsLineFeeds(text)),
          layout_(text_, font),
          metrics_(metrics),
          primary_(primary),
          xs_(static_cast<std::size_t>(text.size()) + 1, kUnknown) {
        // Without the cache the layout drops its shaping at endLayout, and
        // every look-up below would shape the whole text again.
        layout_.setCacheEnabled(true);
        tq::layoutOneLine(layout_);
        line_ = layout_.lineAt(0);
    }
    qreal width(qsizetype from, qsizetype to) const override { return xAt(to) - xAt(from); }
    qsizetype lengthWithin(qsizetype from, qreal x) const override {
        const int first = static_cast<int>(std::clamp<qsizetype>(from, 0, size()));
        if (x <= 0 || !line_.isValid()) {
            return first;
        }
        // Qt's nearest cursor, moved onto the last position still below x.
        const int last = static_cast<int>(size());
        const qreal base = xAt(first);
        int at = std::clamp(line_.xToCursor(base + x), first, last);
        while (at > first && xAt(at) - base >= x) {
            --at;
        }
        while (at < last && xAt(at + 1) - base < x) {
            ++at;
        }
        return at;
    }
    std::optional<qreal> exactWidth(qsizetype from, qsizetype to) const override {
        const QString& text = text_;
        if (from < 0 || from > to || to > size()) {
            return std::nullopt;
        }
        // The part's leading line breaks measure nothing, as in stringWidth.
        qsizetype first = from;
        while (first < to && text[first] == u'\n') {
            ++first;
        }
        const qsizetype last = to;
        if (last <= first || !line_.isValid()) {
            return 0.0;
        }
        // A part measured alone is one line: no break inside it.
        if (std::find(text.begin() + first, text.begin() + last, u'\n') != text.begin() + last) {
            return std::nullopt;
        }
        if (first > 0 && last == first + 1) {
            if (const auto alone = loneWidth(static_cast<int>(first))) {
                return *alone;
            }
        }
        if ((first > 0 && !sameStart(static_cast<int>(first))) ||
            (last < size() && !cutsCleanly(static_cast<int>(last)))) {
            return std::nullopt;
        }
        if (last == size()) {
            return line_.naturalTextWidth() - xAt(first);
        }
        // A line's natural width reaches past its last advance by as much as
        // the last glyph overhangs it.
        const qreal overhang = std::max(0.0, -metrics_.rightBearing(text[last - 1]));
        return xAt(last) - xAt(first) + overhang;
    }

private:
    static constexpr qreal kUnknown = -1;

    qsizetype size() const { return text_.size(); }
    // Every look-up walks the line's glyphs: each position's x is asked of
    // the line once.
    qreal xAt(qsizetype at) const {
        qreal& x = xs_[static_cast<std::size_t>(at)];
        if (x == kUnknown) {
            x = line_.isValid() ? line_.cursorToX(static_cast<int>(at)) : 0;
        }
        return x;
    }
    // Nothing joins the characters either side of `at`: no cluster or
    // ligature spans it and no kerning moves the glyph before it, which
    // keeps the advance it has alone. A part that ends here measures alone
    // what it measures in this shaping. A line break draws nothing: a line
    // that ends or starts at one is cut cleanly unless a mark or a half of
    // a pair leans on it.
    bool cutsCleanly(int at) const {
        const QString& text = text_;
        const QChar before = text[at - 1];
        const QChar after = text[at];
        const auto leans = [](QChar c) { return c.isSurrogate() || isMarkOrFormat(c); };
        if (before == u'\n') {
            return !leans(after);
        }
        if (leans(before) || (after != u'\n' && leans(after))) {
            return false;
        }
        return xAt(at) - xAt(at - 1) == metrics_.horizontalAdvance(before);
    }
    // A character alone on its line (most often punctuation carried over a
    // break) measures its advance and overhang in the font its script picks,
    // which is also the font a text of that character alone is shaped in:
    // wherever this shaping gave it that same advance. Not for a character
    // that shaping splits into several glyphs (that advance differs) or
    // the object replacement, which a layout sizes by itself.
    std::optional<qreal> loneWidth(int at) const {
        const QChar c = text_[at];
        if (c.isSurrogate() || isMarkOrFormat(c) || c == QChar::ObjectReplacementCharacter ||
            c.category() == QChar::Other_PrivateUse || c.category() == QChar::Other_NotAssigned) {
            return std::nullopt;
        }
        const qreal advance = metrics_.horizontalAdvance(c);
        if (xAt(at + 1) - xAt(at) != advance) {
            return std::nullopt;
        }
        return advance + std::max(0.0, -metrics_.rightBearing(c));
    }
    // A part that starts at `at` is shaped alone as it is here. Its leading
    // script-neutral characters (spaces, punctuation) take the script of
    // what follows them there but of what precedes them here; only in the
    // message font itself is their glyph the same either way.
    bool sameStart(int at) const {
        if (!cutsCleanly(at)) {
            return false;
        }
        const QString& text = text_;
        for (qsizetype i = at; i < text.size() && text[i] != u'\n'; ++i) {
            char32_t ucs4 = text[i].unicode();
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ucs4 = QChar::surrogateToUcs4(text[i], text[i + 1]);
            }
            const QChar::Script script = QChar::script(ucs4);
            if (script != QChar::Script_Common && script != QChar::Script_Inherited) {
                return true;
            }
            if (!primary_.supportsCharacter(ucs4)) {
                return false;
            }
            if (ucs4 > 0xFFFF) {
                ++i;
            }
        }
        return true;
    }

    // The text as shaped, line breaks as line feeds.
    QString text_;
    QTextLayout layout_;
    QTextLine line_;
    const QFontMetricsF& metrics_;
    const QRawFont& primary_;
    mutable std::vector<qreal> xs_;
};

}  // namespace

qsizetype TqHyperTextMeasurer::Prefixes::lengthWithin(qsizetype from, qreal x) const {
    (void)x;
    return from;
}

std::optional<qreal> TqHyperTextMeasurer::Prefixes::exactWidth(qsizetype from, qsizetype to) const {
    (void)from;
    (void)to;
    return std::nullopt;
}

std::unique_ptr<TqHyperTextMeasurer::Prefixes> TqHyperTextMeasurer::prefixes(
    const QString& text) const {
    (void)text;
    return nullptr;
}

std::unique_ptr<TqHyperTextMeasurer::Prefixes> TqMessageFontMeasurer::prefixes(
    const QString& text) const {
    // A cursor's x in a right-to-left run is not the width of the text
    // before it: such texts are measured candidate by candidate.
    if (hasRightToLeft(text)) {
        return nullptr;
    }
    return std::make_unique<ShapedPrefixes>(text, font_, metrics_, primary_);
}

const TqMessageFontMeasurer& TqMessageFontMeasurer::shared() {
    static const TqMessageFontMeasurer measurer(tq::messageFont());
    return measurer;
}

TqMessageFontMeasurer::TqMessageFontMeasurer(const QFont& font)
    : font_(font), metrics_(font), primary_(QRawFont::fromFont(font)) {
    unit_ = tq::sizeWithFont(kSampleGlyph, font_);
    allowance_ = std::ceil(TqUIUtils::getTextFieldContentWidth(kSampleGlyph, 1000, font_)) -
                 std::ceil(unit_.width());
    QTextLayout sample(kSampleGlyph, font_);
    tq::layoutOneLine(sample);
    ascent_ = sample.lineAt(0).ascent();
}

qreal TqMessageFontMeasurer::stringWidth(const QString& text) const {
    const QString shown = text.mid(tq::leadingNewlines(text));
    if (shown.isEmpty()) {
        return 0;
    }
    QTextLayout layout(shown, font_);
    tq::layoutOneLine(layout);
    return layout.lineAt(0).naturalTextWidth();
}
