#include "UI/Chat/RichText/TqHyperTextMeasurer.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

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

class ShapedPrefixes final : public TqHyperTextMeasurer::Prefixes {
public:
    ShapedPrefixes(const QString& text, const QFont& font, const QFontMetricsF& metrics,
                   const QRawFont& primary)
        : skipped_(tq::leadingNewlines(text)),
          layout_(text.mid(skipped_), font),
          metrics_(metrics),
          primary_(primary) {
        // Without the cache the layout drops its shaping at endLayout, and
        // every look-up below would shape the whole text again.
        layout_.setCacheEnabled(true);
        tq::layoutOneLine(layout_);
    }
    qreal width(qsizetype from, qsizetype to) const override { return xAt(to) - xAt(from); }
    qsizetype lengthWithin(qsizetype from, qreal x) const override {
        const QTextLine line = layout_.lineAt(0);
        if (x <= 0 || !line.isValid()) {
            return from;
        }
        // Qt's nearest cursor, moved onto the last position still below x.
        const int first = shown(from);
        const int last = static_cast<int>(layout_.text().size());
        const qreal base = line.cursorToX(first);
        int at = std::clamp(line.xToCursor(base + x), first, last);
        while (at > first && line.cursorToX(at) - base >= x) {
            --at;
        }
        while (at < last && line.cursorToX(at + 1) - base < x) {
            ++at;
        }
        return skipped_ + at;
    }
    std::optional<qreal> exactWidth(qsizetype from, qsizetype to) const override {
        const QTextLine line = layout_.lineAt(0);
        const auto size = layout_.text().size();
        if (from > to || to - skipped_ > size) {
            return std::nullopt;
        }
        // The part's leading line breaks measure nothing, as in stringWidth.
        const int first = shown(from);
        const int last = shown(to);
        if (last <= first || !line.isValid()) {
            return 0.0;
        }
        if ((first > 0 && !sameStart(first)) || (last < size && !cutsCleanly(last))) {
            return std::nullopt;
        }
        if (last == size) {
            return line.naturalTextWidth() - line.cursorToX(first);
        }
        // A line's natural width reaches past its last advance by as much as
        // the last glyph overhangs it.
        const qreal overhang = std::max(0.0, -metrics_.rightBearing(layout_.text()[last - 1]));
        return line.cursorToX(last) - line.cursorToX(first) + overhang;
    }

private:
    int shown(qsizetype at) const { return static_cast<int>(std::max(at, skipped_) - skipped_); }
    qreal xAt(qsizetype at) const {
        const QTextLine line = layout_.lineAt(0);
        return line.isValid() ? line.cursorToX(shown(at)) : 0;
    }
    // Nothing joins the characters either side of `at`: no cluster or
    // ligature spans it and no kerning moves the glyph before it, which
    // keeps the advance it has alone. A part that ends here measures alone
    // what it measures in this shaping.
    bool cutsCleanly(int at) const {
        const QString& text = layout_.text();
        const QChar before = text[at - 1];
        const QChar after = text[at];
        if (before.isSurrogate() || after.isSurrogate() || isMarkOrFormat(before) ||
            isMarkOrFormat(after)) {
            return false;
        }
        const QTextLine line = layout_.lineAt(0);
        return line.cursorToX(at) - line.cursorToX(at - 1) == metrics_.horizontalAdvance(before);
    }
    // A part that starts at `at` is shaped alone as it is here. Its leading
    // script-neutral characters (spaces, punctuation) take the script of
    // what follows them there but of what precedes them here; only in the
    // message font itself is their glyph the same either way.
    bool sameStart(int at) const {
        if (!cutsCleanly(at)) {
            return false;
        }
        const QString& text = layout_.text();
        for (qsizetype i = at; i < text.size(); ++i) {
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

    qsizetype skipped_;
    QTextLayout layout_;
    const QFontMetricsF& metrics_;
    const QRawFont& primary_;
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
