#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>

#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"

class TqSearchInnerTextField;

// The rounded search box of every window of the contacts, search and
// documents area (the member picker, the search panel, the document
// browser, the chat history). It holds one inner field
// (TqSearchInnerTextField) in a container that follows its width, cleans
// what is typed or pasted (one line, no leading or doubled spaces, an
// optional length limit) and reports to its delegate:
//
// | what happens                                  | the delegate hears            |
// |-----------------------------------------------|-------------------------------|
// | the user changes the text, setStringValue     | searchFieldFocus first when   |
// |                                               | inactive, then the text       |
// | the clear button, cancelButtonClick, Esc      | the empty text                |
// | the field takes the focus                     | searchFieldFocus              |
// | the field loses the focus                     | searchFieldDidResign          |
// | ... to a click elsewhere (not by Tab)         | (empty: the empty text) blur  |
// | Return or keypad Enter released in the field  | searchFieldDidEnter           |
//
// While the box is shown in the active window it watches that window's
// keys: Ctrl+F focuses the box, Esc while it is edited clears it; other
// keys and other windows' keys pass. The watch ends when the box is hidden,
// its window stops being active, or the box goes. The box follows its
// parent's width as the parent resizes. GUI thread only.
class TqSearchTextField : public QWidget, private TqSearchTextFieldDelegate {
    Q_OBJECT

public:
    explicit TqSearchTextField(QWidget* parent = nullptr);
    ~TqSearchTextField() override;

    TqSearchInnerTextField* textField() const { return textField_; }
    QWidget* containerView() const { return containerView_; }

    // Not owned.
    TqSearchTextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TqSearchTextFieldDelegate* delegate) { delegate_ = delegate; }

    // Set when the field takes the focus or a change arrives, cleared by
    // the clear action.
    bool isActive() const { return isActive_; }

    QString stringValue() const;
    // Cleans the text as typing does and reports it as a typed change.
    void setStringValue(const QString& text);
    // UTF-16 units; 0: no limit.
    void setStringMaxLength(std::int32_t length);
    // True: no magnifier, the text starts at the left edge (the clear
    // button stays at the right).
    void setHiddenCancelButton(bool hidden);

    // The clear action: inactive, empty, editing ended, the empty text
    // reported.
    void cancelButtonClick();
    // Whether the field is being edited (it has the keyboard focus).
    bool isFocus() const;
    bool isFirstResponder() const;
    // Takes the focus away from the window's focused widget; false when no
    // window or nothing to take it from.
    bool endEditing();
    void becomeFirstResponder();
    void resignFirstResponder();
    // Selects `length` UTF-16 units of the text from `start`.
    void setSelectedRange(int start, int length);

    // Whether the window's key watch is installed now.
    bool isWatchingKeys() const { return keyWatch_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class KeyWatch;

    // TqSearchTextFieldDelegate, as the inner field's owner.
    void searchFieldTextChange(const QString& text) override;
    void searchFieldFocus() override;
    void searchFieldBlur() override;
    void searchFieldDidEnter() override;
    void searchFieldDidResign() override;

    // Installs the key watch while shown in the active window, removes it
    // otherwise.
    void updateKeyWatch();
    // Follows the parent's width from now on.
    void watchParent();
    void layoutField();
    // Reports a change (the focus first when inactive); false when the box
    // went meanwhile.
    bool reportChange(const QString& text);

    TqSearchTextFieldDelegate* delegate_ = nullptr;
    QWidget* containerView_ = nullptr;
    TqSearchInnerTextField* textField_ = nullptr;
    KeyWatch* keyWatch_ = nullptr;
    QPointer<QWidget> watchedParent_;
    int parentWidth_ = -1;
    bool isActive_ = false;
    // Set while the clear action ends the editing: the end of editing it
    // causes does not clear again.
    bool clearing_ = false;
};
