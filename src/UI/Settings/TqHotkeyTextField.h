#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>

class QKeyEvent;

// A text field that takes a hot key by its press: while it is edited, the
// shared editor (TqHotkeyTextFieldEditor) catches every key press of its
// window before anything else sees it and turns it into a hot-key text.
// The field shows no caret, takes no typed text and has no context menu.
class TqHotkeyTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit TqHotkeyTextField(QWidget* parent = nullptr);
    ~TqHotkeyTextField() override;

    bool isEditing() const { return editing_; }
    // Editing begins when the field takes the focus, or here.
    void beginEditing();
    // The field gives up the focus; didEndEditing follows.
    void endEditing();

signals:
    // A left press on the field.
    void clicked();
    // Editing ended (a valid press, Return or Escape alone, or the focus
    // went elsewhere); the field holds the text then.
    void didEndEditing();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool editing_ = false;
};

// The one editor of every hot-key field: while a field is edited it watches
// the application's key events aimed at the field's window.
class TqHotkeyTextFieldEditor : public QObject {
    Q_OBJECT

public:
    static TqHotkeyTextFieldEditor& instance();

    // The field being edited, or null.
    TqHotkeyTextField* field() const { return field_; }
    bool hasSeenKeyDown() const { return hasSeenKeyDown_; }

    void attach(TqHotkeyTextField* field);
    void detach(TqHotkeyTextField* field);

    // What a key event does while a field is edited; true swallows it:
    // - Return (or Enter) or Escape without modifiers ends editing;
    // - any other key without Ctrl, Super, Alt or Shift is swallowed;
    // - a combination that may be a hot key and whose text reads back as
    //   the same key replaces the text (upper-cased) and ends editing; any
    //   other is swallowed.
    bool processHotkeyEvent(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TqHotkeyTextFieldEditor() = default;

    QPointer<TqHotkeyTextField> field_;
    bool hasSeenKeyDown_ = false;
};
