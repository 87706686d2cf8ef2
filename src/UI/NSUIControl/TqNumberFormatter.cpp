/*
 * Decides whether an edit to a line field may stand by comparing the proposed text with the text
 * remembered from the field's last textChanged signal.
 */
#include "UI/NSUIControl/TqNumberFormatter.h"

#include <QtWidgets/QLineEdit>

#include <algorithm>

TqNumberFormatter::TqNumberFormatter(QLineEdit* field) : QValidator(field) {
    if (field) {
        original_ = field->text();
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString& text) { original_ = text; });
    }
}

bool TqNumberFormatter::isPartialStringValid(const QString& partial, qsizetype selectionStart,
                                             qsizetype selectionLength, const QString& original) {
    if (partial.size() <= original.size()) {
        return true;
    }
    QStringView part = QStringView(partial).mid(selectionStart, selectionLength);
    // A caret edit from "12" to "12a" marks nothing, so the whole text is tested and the "a"
    // refuses it.
    if (part.isEmpty()) {
        part = partial;
    }
    // Compares with the ASCII range, so digits of other scripts are refused; QChar::isDigit()
    // would admit them.
    return std::all_of(part.begin(), part.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QValidator::State TqNumberFormatter::validate(QString& input, int& /*pos*/) const {
    // A field offers no marked part of a proposed text: the caret case.
    return isPartialStringValid(input, 0, 0, original_) ? Acceptable : Invalid;
}

#include "moc_TqNumberFormatter.cpp"
