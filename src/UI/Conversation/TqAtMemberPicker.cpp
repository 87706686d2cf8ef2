/*
 * Offers group members for a mention typed into a chat input and writes the chosen one into the
 * text. A text change queues showAtMemberPopover(), which looks for a mention before the caret and
 * asks the popup's list for matching members; the answer shows or closes the popup. While it is
 * shown, the event filter steers the list with the input's keys, and selectAtGroupMember()
 * replaces the text through TqAtMentionInput. The pickers share one popup slot, and the delegate
 * of the popup's list tells which picker it serves.
 */
#include "UI/Conversation/TqAtMemberPicker.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <memory>

#include "UI/Conversation/TqAtMention.h"
#include "UI/Conversation/TqGroupChatServices.h"
#include "UI/NSUIControl/TqBorderOverlay.h"
#include "UI/Platform/TqApplicationObjects.h"

namespace {

constexpr int kGroupDialogType = 0;
// The anchor is the caret's rectangle this wide.
constexpr int kAnchorWidth = 10;

// The list of the last check (one for all inputs). One still open when the
// application's windows end goes with them.
struct AtPopupSlot {
    AtPopupSlot() = default;
    AtPopupSlot(const AtPopupSlot&) = delete;
    AtPopupSlot& operator=(const AtPopupSlot&) = delete;
    // A popup deleted earlier reads as null here, and deleting null does nothing.
    ~AtPopupSlot() { delete popup.data(); }
    QPointer<TqGroupAtPopup> popup;
};

// Returned by reference because callers also store into it: the check puts a new popup there, and
// closing clears it.
QPointer<TqGroupAtPopup>& current() {
    return tq::applicationObject<AtPopupSlot>([] { return std::make_unique<AtPopupSlot>(); }).popup;
}

}  // namespace

// --- The input of a QTextEdit ---------------------------------------------------

TqTextEditMentionInput::TqTextEditMentionInput(QTextEdit* edit) : edit_(edit) {}

QWidget* TqTextEditMentionInput::widget() const { return edit_; }

QString TqTextEditMentionInput::text() const {
    // The raw text counts every picture and line break as one unit, as the
    // cursor does.
    return edit_ ? edit_->document()->toRawText() : QString();
}

int TqTextEditMentionInput::caretPosition() const {
    // With a selection this is its start, whichever end the cursor is at: characters 3 to 7
    // selected give 3.
    return edit_ ? edit_->textCursor().selectionStart() : 0;
}

QRect TqTextEditMentionInput::caretRect() const {
    if (!edit_) {
        return {};
    }
    const QRect rect = edit_->cursorRect();
    // cursorRect() is in the viewport's coordinates, while showRelativeTo() maps from the edit
    // itself. With the viewport at (4, 4), a caret at (20, 10) becomes (24, 14).
    return rect.translated(edit_->viewport()->mapTo(edit_, QPoint(0, 0)));
}

bool TqTextEditMentionInput::hasPreeditText() const {
    if (!edit_) {
        return false;
    }
    // Text still being composed in an input method is kept in the block's layout, not in the
    // document, so text() does not contain it.
    const QTextLayout* layout = edit_->textCursor().block().layout();
    return layout != nullptr && !layout->preeditAreaText().isEmpty();
}

// Selects from `from` to `to` and inserts over the selection; `caret` counts in the text after the
// change. For "hi @al", replacing 4 to 6 with "alice " and caret 10 gives "hi @alice " with the
// caret at its end. The edit's own cursor has to be set at the end, since the one used here is
// separate.
void TqTextEditMentionInput::replaceText(int from, int to, const QString& text, int caret) {
    if (!edit_) {
        return;
    }
    QTextCursor cursor(edit_->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.setPosition(caret);
    edit_->setTextCursor(cursor);
}

// --- The list's window -------------------------------------------------------------

TqGroupAtPopup::TqGroupAtPopup(std::shared_ptr<TqGroupChatServices> services)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      content_(std::make_unique<TqGroupAtViewController>(std::move(services))) {
    // The input must keep the focus: its keys steer the list, and its loss of focus closes it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QWidget* list = content_->view();
    list->setParent(this);
    list->move(0, 0);
    tq::addBorder(this, QColor(0, 0, 0, 40), 1);
}

TqGroupAtPopup::~TqGroupAtPopup() {
    // The list's view is a child of this window: it goes with it.
    content_->view()->setParent(nullptr);
}

void TqGroupAtPopup::showRelativeTo(QWidget* view, const QRect& anchor) {
    if (closed_ || view == nullptr) {
        return;
    }
    const QSize size = content_->view()->size();
    resize(size);
    // Centred under the anchor, starting one point below it.
    const QPoint below =
        view->mapToGlobal(QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1));
    QRect frame(below, size);
    if (const QScreen* screen = view->screen()) {
        const QRect room = screen->availableGeometry();
        // Without room below, the list goes above the anchor instead. If the screen's last row is
        // 1079, a list 150 high starting at 1001 would end at 1150, so its bottom moves to one
        // above the anchor's top.
        if (frame.bottom() > room.bottom()) {
            frame.moveBottom(view->mapToGlobal(anchor.topLeft()).y() - 1);
        }
        // Keeps the list within the screen's sides: with columns 0 to 1919 and a width of 200, the
        // left edge is at most 1720. The inner maximum matters for a list wider than the screen,
        // as std::clamp needs its upper bound not to be below the lower.
        frame.moveLeft(std::clamp(frame.left(), room.left(),
                                  std::max(room.left(), room.right() + 1 - frame.width())));
    }
    move(frame.topLeft());
    show();
    raise();
}

// Closing is final: a closed popup cannot be shown again, and the next check makes a new one. The
// slot is cleared at once, so a member answer still on its way finds another popup or none there
// and is dropped. The timer is bound to this window, so nothing is deleted twice if it goes
// sooner.
void TqGroupAtPopup::closePopup() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (current() == this) {
        current() = nullptr;
    }
    hide();
    // Closing may run inside the list's own report of a choice: the window
    // goes on the next turn of the loop.
    QTimer::singleShot(0, this, [this] { delete this; });
}

// --- The picker ------------------------------------------------------------------------

TqAtMemberPicker::TqAtMemberPicker(TqAtMentionInput& input,
                                   std::shared_ptr<TqGroupChatServices> services, QObject* parent)
    : QObject(parent), input_(input), services_(std::move(services)) {
    // Keys and focus changes reach the edit itself, but mouse presses go to its viewport, so both
    // are watched.
    if (QWidget* widget = input_.widget()) {
        widget->installEventFilter(this);
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            edit->viewport()->installEventFilter(this);
        }
    }
}

TqAtMemberPicker::~TqAtMemberPicker() {
    TqGroupAtPopup* popup = current();
    // The list points to this picker as its delegate, so it must not outlive it. It is deleted
    // directly instead of on a later turn of the loop; a popup serving another picker is left
    // alone.
    if (popup != nullptr && popup->content().delegate() == this) {
        current() = nullptr;
        delete popup;
    }
}

void TqAtMemberPicker::setConversation(TqConversationItem entry,
                                       std::shared_ptr<LocalOrganization> org) {
    entry_ = std::move(entry);
    org_ = std::move(org);
}

TqGroupAtPopup* TqAtMemberPicker::currentPopup() { return current(); }

void TqAtMemberPicker::textDidChangeByUser() {
    if (inserting_) {
        return;
    }
    // Queued so that the check reads the text and caret after the change has been fully handled.
    // Qt drops the call if the picker is destroyed first.
    QMetaObject::invokeMethod(this, &TqAtMemberPicker::showAtMemberPopover, Qt::QueuedConnection);
}

// A list opened by another picker does not count, so this input's keys and focus changes leave it
// alone.
bool TqAtMemberPicker::isShown() const {
    const TqGroupAtPopup* popup = current();
    return popup != nullptr && popup->isShown() && popup->content().delegate() == this;
}

void TqAtMemberPicker::showAtMemberPopover() {
    if (!entry_ || entry_->conversationModel.dialogType != kGroupDialogType ||
        input_.widget() == nullptr) {
        return;
    }
    const auto mention = tq::atMention::mentionBeforeCaret(input_.text(), input_.caretPosition());
    // A shown list is closed even if the mention goes on, because its keyword is out of date.
    // Closing empties the slot, so a new popup is made below. One that was never shown stays in
    // the slot and is used again.
    if (TqGroupAtPopup* shown = current(); shown != nullptr && shown->isShown()) {
        shown->closePopup();
    }
    if (!mention || inserting_) {
        return;
    }
    // Taken now and kept for the answer, so the list appears where the caret was at the check.
    QRect anchor = input_.caretRect();
    anchor.setWidth(kAnchorWidth);
    if (current() == nullptr) {
        current() = new TqGroupAtPopup(services_);
    }
    TqGroupAtPopup* popup = current();
    popup->content().setSvrOrg(org_);
    popup->content().setDelegate(this);
    if (popup->isShown()) {
        return;
    }
    popup->content().showAtGroupMember(
        entry_, mention->keyword.toStdString(),
        [self = QPointer<TqAtMemberPicker>(this), target = QPointer<TqGroupAtPopup>(popup),
         anchor](const std::vector<TqModelGroupMember>& members) {
            if (!target || target != current()) {
                return;  // replaced meanwhile
            }
            // With no match, a popup not yet shown stays in the slot for the next check.
            if (members.empty()) {
                if (target->isShown()) {
                    target->closePopup();
                }
                return;
            }
            if (self && self->input_.widget() != nullptr) {
                target->showRelativeTo(self->input_.widget(), anchor);
            }
        });
}

void TqAtMemberPicker::keyEnterPressed() {
    // During composition, Enter belongs to the input method and must not choose a member.
    if (isShown() && !input_.hasPreeditText()) {
        current()->content().keyEnterPressed();
    }
}

void TqAtMemberPicker::keyMoveUpPressed() {
    if (isShown()) {
        current()->content().keyMoveUpPressed();
    }
}

void TqAtMemberPicker::keyMoveDownPressed() {
    if (isShown()) {
        current()->content().keyMoveDownPressed();
    }
}

void TqAtMemberPicker::inputTextChanged(TqChatInputTextView& /*input*/) { textDidChangeByUser(); }

// Returns true for keys the list has used, which the filter then withholds from the input. Other
// keys go on to the input, where a changed text leads to a new check.
bool TqAtMemberPicker::handleKeyPress(const QKeyEvent& event) {
    if (!isShown()) {
        return false;
    }
    TqGroupAtViewController& list = current()->content();
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (input_.hasPreeditText()) {
                return false;
            }
            list.keyEnterPressed();
            return true;
        case Qt::Key_Up:
            list.keyMoveUpPressed();
            return true;
        case Qt::Key_Down:
            list.keyMoveDownPressed();
            return true;
        case Qt::Key_Escape:
            current()->closePopup();
            return true;
        default:
            return false;
    }
}

void TqAtMemberPicker::selectAtGroupMember(const TqModelGroupMember& member) {
    if (TqGroupAtPopup* shown = current(); shown != nullptr && shown->isShown()) {
        shown->closePopup();
    }
    const auto insertion = tq::atMention::insertionFor(input_.text(), input_.caretPosition(),
                                                       member.name.value_or(std::string()));
    // The place to replace is worked out from the text and caret as they are now, not from the
    // earlier check. If no insertion results, or nothing stands before the caret, the text stays
    // as it is.
    if (!insertion || input_.caretPosition() == 0) {
        return;
    }
    // Our own change: no check follows it, so the list stays closed.
    inserting_ = true;
    input_.replaceText(insertion->from, insertion->to, insertion->text, insertion->caret);
    inserting_ = false;
}

bool TqAtMemberPicker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            // Tested against the input's widget because the viewport is watched too, and a key
            // should steer the list once. Returning true keeps Enter from also reaching the text.
            if (watched == input_.widget() && handleKeyPress(static_cast<QKeyEvent&>(*event))) {
                return true;
            }
            break;
        // A click may move the caret away from the mention, so the list closes, but the event
        // still reaches the input.
        case QEvent::MouseButtonPress:
        case QEvent::FocusOut:
        case QEvent::Hide:
            if (isShown()) {
                current()->closePopup();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_TqAtMemberPicker.cpp"
