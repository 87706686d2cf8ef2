#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/Conversation/TqGroupAtViewController.h"

class LocalOrganization;
class QKeyEvent;
class QTextEdit;
class TqGroupChatServices;

// What the mention picker needs of the input it serves. Positions are
// UTF-16 units of the input's text, as its cursor counts them.
class TqAtMentionInput {
public:
    virtual ~TqAtMentionInput() = default;
    // The input widget: the list is placed against it, and presses in it,
    // its losing the focus and its hiding close the list.
    virtual QWidget* widget() const = 0;
    virtual QString text() const = 0;
    // Where the selection starts.
    virtual int caretPosition() const = 0;
    // The caret's rectangle in widget()'s coordinates.
    virtual QRect caretRect() const = 0;
    // An input method's unfinished text is open.
    virtual bool hasPreeditText() const = 0;
    // Replaces [from, to) with `text` and leaves an empty selection at
    // `caret`.
    virtual void replaceText(int from, int to, const QString& text, int caret) = 0;
};

// The input of a QTextEdit (pictures count one unit each, as the cursor
// counts them).
class TqTextEditMentionInput final : public TqAtMentionInput {
public:
    explicit TqTextEditMentionInput(QTextEdit* edit);

    QWidget* widget() const override;
    QString text() const override;
    int caretPosition() const override;
    QRect caretRect() const override;
    bool hasPreeditText() const override;
    void replaceText(int from, int to, const QString& text, int caret) override;

private:
    QPointer<QTextEdit> edit_;
};

// The window of the mention list: frameless, on top, never active, so the
// input keeps the keyboard while it shows. It owns its list; once closed
// it is never shown again and deletes itself.
class TqGroupAtPopup final : public QWidget {
    Q_OBJECT

public:
    explicit TqGroupAtPopup(std::shared_ptr<TqGroupChatServices> services);
    ~TqGroupAtPopup() override;

    TqGroupAtViewController& content() const { return *content_; }
    // Shows (or moves) the window under `anchor`, a rectangle of `view`,
    // centred on it; above it when the screen has no room below.
    void showRelativeTo(QWidget* view, const QRect& anchor);
    void closePopup();
    bool isShown() const { return isVisible(); }
    bool isClosed() const { return closed_; }

private:
    std::unique_ptr<TqGroupAtViewController> content_;
    bool closed_ = false;
};

// The chat pane's side of mentions in a group conversation: after each
// change the user makes to the input, a check on the next turn of the
// event loop finds the last "@" before the caret and offers the group's
// members matching what follows it in a list under the caret; Return (not
// while an input method composes), Up and Down typed into the input work
// the list while it shows, Esc closes it; a choice replaces "@keyword"
// with "@name " and puts the caret after the blank. One list serves all
// inputs: a new check closes the one on screen, and an answer for a list
// replaced meanwhile is dropped.
//
// The input tells it of each change the user makes (textDidChangeByUser);
// the picker itself watches the input's keys, presses, focus and hiding.
// GUI thread only.
class TqAtMemberPicker final : public QObject,
                               public TqGroupAtViewControllerDelegate,
                               public TqChatMentionHook {
    Q_OBJECT

public:
    TqAtMemberPicker(TqAtMentionInput& input, std::shared_ptr<TqGroupChatServices> services,
                     QObject* parent = nullptr);
    ~TqAtMemberPicker() override;

    // The conversation and organisation the input writes to; only group
    // conversations (dialog type 0) offer members.
    void setConversation(TqConversationItem entry, std::shared_ptr<LocalOrganization> org);

    // The user changed the text: a check follows on the next turn of the
    // event loop (one per change).
    void textDidChangeByUser();
    // The check itself.
    void showAtMemberPopover();

    bool isShown() const override;
    // The input's keys the chat body hands over while the list shows.
    void keyEnterPressed() override;
    void keyMoveUpPressed() override;
    void keyMoveDownPressed() override;
    void inputTextChanged(TqChatInputTextView& input) override;
    // Return or Enter (without unfinished input-method text), Up, Down and
    // Esc while the list shows; true when the key was used.
    bool handleKeyPress(const QKeyEvent& event);

    void selectAtGroupMember(const TqModelGroupMember& member) override;

    // The list of the last check, shown or still waiting for its answer.
    static TqGroupAtPopup* currentPopup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TqAtMentionInput& input_;
    std::shared_ptr<TqGroupChatServices> services_;
    TqConversationItem entry_;
    std::shared_ptr<LocalOrganization> org_;
    bool inserting_ = false;
};
