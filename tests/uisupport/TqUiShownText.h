#pragma once

#include <QtCore/QString>
#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>

// What a user reads of a label or a tool tip. Qt reads a text that looks
// like markup as rich text in both unless told otherwise: a rich text is
// read here the way Qt lays it out, so a tag the user should have seen as
// written comes back missing.

inline QString tqShownRichText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

inline QString tqShownLabelText(const QLabel& label) {
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    return rich ? tqShownRichText(label.text()) : label.text();
}

inline QString tqShownToolTip(const QString& tip) {
    return Qt::mightBeRichText(tip) ? tqShownRichText(tip) : tip;
}

// `shown` is `text` as written, or `text` cut with one "…" that stands for
// what is left out (some of it still shows).
inline bool tqShowsLiterally(const QString& shown, const QString& text) {
    if (shown == text) {
        return true;
    }
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut < 0 || shown.indexOf(QChar(0x2026), cut + 1) >= 0) {
        return false;
    }
    const QString head = shown.left(cut);
    const QString tail = shown.mid(cut + 1);
    return !(head.isEmpty() && tail.isEmpty()) && head.size() + tail.size() < text.size() &&
           text.startsWith(head) && text.endsWith(tail);
}
