#include "UI/NSUIControl/TqSearchTextRules.h"

#include <cmath>

namespace tq::searchText {

Cleaned clean(const QString& text, std::int32_t maxLength, int cursor) {
    Cleaned out;
    out.text.reserve(text.size());
    // One pass does the three steps in their order: a line feed is gone
    // before the spaces around it meet, so they fold as one run.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            continue;
        }
        if (c == QLatin1Char(' ') && (out.text.isEmpty() || out.text.back() == QLatin1Char(' '))) {
            continue;
        }
        out.text.append(c);
        if (i < cursor) {
            ++out.cursor;
        }
    }
    if (maxLength > 0 && out.text.size() > maxLength) {
        qsizetype keep = maxLength;
        // A pair of surrogates stays whole or goes whole.
        if (out.text.at(keep - 1).isHighSurrogate()) {
            --keep;
        }
        out.text.truncate(keep);
    }
    if (out.cursor > out.text.size()) {
        out.cursor = static_cast<int>(out.text.size());
    }
    return out;
}

QRectF searchTextRect(const FieldMetrics& field) {
    if (field.hiddenIcon) {
        return {1, 1, field.width - 20, field.height};
    }
    return {21, 2, field.width - 42, field.height - 4};
}

QRectF placeholderRect(const FieldMetrics& field) {
    const qreal y = (field.height - 2 - field.lineHeight) / 2;
    if (field.hiddenIcon) {
        return {2, y, field.focused ? field.width - 24 : field.width - 4, field.lineHeight};
    }
    return {22, y, field.width - 44, field.lineHeight};
}

QRectF searchButtonRect(const FieldMetrics& field) {
    const qreal width = field.hiddenIcon ? 1 : 21;
    // Beside the centred placeholder while the box is idle and empty, at
    // the left edge once it is edited or holds text.
    const qreal x = field.focused || field.hasText
                        ? 1
                        : field.width / 2 - field.glyphWidth - (field.hiddenIcon ? 0 : 20);
    return {x, 1, width, field.height - 2};
}

QRectF cancelButtonRect(const FieldMetrics& field) {
    return {field.width - 20, 0, 20, field.height};
}

int innerFieldTop(qreal boxHeight, qreal fieldHeight) {
    return static_cast<int>(std::lround((boxHeight - fieldHeight) / 2));
}

}  // namespace tq::searchText
