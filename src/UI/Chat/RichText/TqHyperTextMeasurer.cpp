#include "UI/Chat/RichText/TqHyperTextMeasurer.h"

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

class ShapedPrefixes final : public TqHyperTextMeasurer::Prefixes {
public:
    ShapedPrefixes(const QString& text, const QFont& font)
        : skipped_(tq::leadingNewlines(text)), layout_(text.mid(skipped_), font) {
        // Without the cache the layout drops its shaping at endLayout, and
        // every look-up below would shape the whole text again.
        layout_.setCacheEnabled(true);
        tq::layoutOneLine(layout_);
    }
    qreal width(qsizetype length) const override {
        const QTextLine line = layout_.lineAt(0);
        if (length <= skipped_ || !line.isValid()) {
            return 0;
        }
        return line.cursorToX(static_cast<int>(length - skipped_));
    }
    qsizetype lengthWithin(qreal x) const override {
        const QTextLine line = layout_.lineAt(0);
        if (x <= 0 || !line.isValid()) {
            return 0;
        }
        // Qt's nearest cursor, moved onto the last position still below x.
        const int last = static_cast<int>(layout_.text().size());
        int at = std::clamp(line.xToCursor(x), 0, last);
        while (at > 0 && line.cursorToX(at) >= x) {
            --at;
        }
        while (at < last && line.cursorToX(at + 1) < x) {
            ++at;
        }
        return skipped_ + at;
    }
    std::optional<qreal> wholeWidth() const override {
        const QTextLine line = layout_.lineAt(0);
        if (layout_.text().isEmpty() || !line.isValid()) {
            return 0.0;
        }
        return line.naturalTextWidth();
    }

private:
    qsizetype skipped_;
    QTextLayout layout_;
};

}  // namespace

qsizetype TqHyperTextMeasurer::Prefixes::lengthWithin(qreal x) const {
    (void)x;
    return 0;
}

std::optional<qreal> TqHyperTextMeasurer::Prefixes::wholeWidth() const { return std::nullopt; }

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
    return std::make_unique<ShapedPrefixes>(text, font_);
}

const TqMessageFontMeasurer& TqMessageFontMeasurer::shared() {
    static const TqMessageFontMeasurer measurer(tq::messageFont());
    return measurer;
}

TqMessageFontMeasurer::TqMessageFontMeasurer(const QFont& font) : font_(font) {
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
