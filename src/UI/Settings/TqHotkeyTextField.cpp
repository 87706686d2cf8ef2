#include "UI/Settings/TqHotkeyTextField.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqHotkeyKeys.h"

namespace hk = tq::hotkey;

TqHotkeyTextField::TqHotkeyTextField(QWidget* parent) : QLineEdit(parent) {
    // Read-only: no caret and no typed text; the editor writes the text.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    setAlignment(Qt::AlignCenter);
}

TqHotkeyTextField::~TqHotkeyTextField() {
    // The editor may have ended before the field (the application's end).
    if (auto* editor = tq::existingApplicationObject<TqHotkeyTextFieldEditor>()) {
        editor->detach(this);
    }
}

void TqHotkeyTextField::beginEditing() {
    if (editing_) {
        return;
    }
    editing_ = true;
    TqHotkeyTextFieldEditor::instance().attach(this);
}

void TqHotkeyTextField::endEditing() {
    if (!editing_) {
        return;
    }
    editing_ = false;
    TqHotkeyTextFieldEditor::instance().detach(this);
    if (hasFocus()) {
        clearFocus();
    }
    emit didEndEditing();
}

void TqHotkeyTextField::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

void TqHotkeyTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    beginEditing();
}

void TqHotkeyTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    endEditing();
}

TqHotkeyTextFieldEditor& TqHotkeyTextFieldEditor::instance() {
    return tq::applicationObject<TqHotkeyTextFieldEditor>(
        [] { return std::unique_ptr<TqHotkeyTextFieldEditor>(new TqHotkeyTextFieldEditor); });
}

void TqHotkeyTextFieldEditor::attach(TqHotkeyTextField* field) {
    if (field_ && field_ != field) {
        field_->endEditing();
    }
    field_ = field;
    hasSeenKeyDown_ = false;
    qApp->installEventFilter(this);
}

void TqHotkeyTextFieldEditor::detach(TqHotkeyTextField* field) {
    if (field_ != field) {
        return;
    }
    field_ = nullptr;
    qApp->removeEventFilter(this);
}

bool TqHotkeyTextFieldEditor::eventFilter(QObject* watched, QEvent* event) {
    if (field_ == nullptr ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != field_->window()) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut of the window runs while a hot key is typed.
        event->accept();
        return true;
    }
    return processHotkeyEvent(static_cast<QKeyEvent*>(event));
}

bool TqHotkeyTextFieldEditor::processHotkeyEvent(QKeyEvent* event) {
    if (field_ == nullptr) {
        return false;
    }
    const auto key =
        hk::capturedKey(event->key(), event->modifiers(), event->nativeVirtualKey(), event->text());
    const std::uint64_t mask =
        key.flags & (hk::kFlagShift | hk::kFlagControl | hk::kFlagOption | hk::kFlagCommand);
    if (hk::isModifierKey(key.keyCode)) {
        // A modifier pressed: only before any other key and with a modifier
        // held does it count (it never makes a hot key on its own).
        if (hasSeenKeyDown_ || mask == 0) {
            return true;
        }
    } else {
        hasSeenKeyDown_ = true;
        if (mask == 0) {
            if (key.keyCode == hk::kKeyReturn || key.keyCode == hk::kKeyKeypadEnter ||
                key.keyCode == hk::kKeyEscape) {
                field_->endEditing();
            }
            return true;
        }
    }
    const auto info = hk::hotkeyInfoFromKeyCode(key.keyCode, key.flags, key.text);
    if (!info.isValid) {
        return true;
    }
    const QString shown = QString::fromStdString(info.newHotkey).toUpper();
    // A text that does not read back as this very key could never be
    // registered, nor restored at the next start ("⌘++", "⌘+;", a letter of
    // another script): the press is refused and the field waits for another.
    const auto readBack = hk::parseHotkeyText(shown.toStdString());
    if (!readBack || key.keyCode == hk::kKeyUnknown || readBack->keyCode != key.keyCode) {
        return true;
    }
    QPointer<TqHotkeyTextField> field = field_;
    field->setText(shown);
    field->endEditing();
    return true;
}

#include "moc_TqHotkeyTextField.cpp"
