#pragma once

#include <QtCore/QPointer>
#include <QtGui/QValidator>

class QLineEdit;

// A validator for fields that take digits only: an edit that does not make
// the text longer always passes (deletions, shorter replacements, even in a
// text holding letters); a longer text passes only when the new part, or
// the whole text where no new part is marked, is made of "0123456789".
// Give each field its own formatter: it remembers the field's text before
// each edit.
class TqNumberFormatter : public QValidator {
    Q_OBJECT

public:
    // Watches `field` (and validates it when the caller sets it as its
    // validator).
    explicit TqNumberFormatter(QLineEdit* field);

    // The rule: `partial` is the text after the edit, [selectionStart,
    // selectionStart + selectionLength) its part the edit leaves marked
    // (none for typing at a caret), `original` the text before.
    static bool isPartialStringValid(const QString& partial, qsizetype selectionStart,
                                     qsizetype selectionLength, const QString& original);

    State validate(QString& input, int& pos) const override;

private:
    QString original_;
};
