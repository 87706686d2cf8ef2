/*
 * Draws a search box around an inner text field and passes what that field reports on to the box's
 * own delegate. isActive_ records that a search has begun, so a text set from code announces the
 * focus first if nothing has yet; the clear action ends the search, empties the text and gives up
 * the focus. While the box is visible in an active window, a key watch on the application serves
 * Find and Escape for it. The box also follows the width changes of its parent. Delegate calls may
 * delete the box, so code that goes on after one checks a guarded pointer.
 */
#include "UI/NSUIControl/TqSearchTextField.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include <algorithm>

#include "Controls/TqTextFieldCells.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"

// The window's key watch: an application event filter that looks only at
// key presses aimed at widgets of the box's window. It reaches the box
// through a guarded pointer, and the box retires it (removed from the
// application at once, deleted once no key of it is being handled), so a
// box that goes while its window lives is never reached.
class TqSearchTextField::KeyWatch final : public QObject {
public:
    explicit KeyWatch(TqSearchTextField* box) : box_(box) {
        if (auto* application = QCoreApplication::instance()) {
            application->installEventFilter(this);
        }
    }

    void retire() {
        if (auto* application = QCoreApplication::instance()) {
            application->removeEventFilter(this);
        }
        box_ = nullptr;
        // A key being handled can lead to the box's end and so to this call from inside
        // eventFilter; deleting at once would destroy the object whose method is still running.
        if (handling_) {
            deleteLater();
        } else {
            delete this;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !box_) {
            return false;
        }
        // An application filter sees the events of every object, including ones that are not
        // widgets, so both the type and the window are checked.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target == nullptr || target->window() != box_->window()) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // A copy of its own, because retire() clears box_ and may run during the calls below.
        const QPointer<TqSearchTextField> box = box_;
        handling_ = true;
        bool consumed = false;
        if (key->matches(QKeySequence::Find)) {
            if (!box->isFirstResponder()) {
                box->becomeFirstResponder();
            }
            // Find is taken even when the field is already being edited, so it goes no further.
            consumed = true;
        } else if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                   box->isFirstResponder()) {
            box->cancelButtonClick();
            consumed = true;
        }
        handling_ = false;
        return consumed;
    }

private:
    // Private, so that the box has to end the watch through retire().
    ~KeyWatch() override = default;

    QPointer<TqSearchTextField> box_;
    bool handling_ = false;
};

TqSearchTextField::TqSearchTextField(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TqSearchTextField"));
    containerView_ = new QWidget(this);
    containerView_->setObjectName(QStringLiteral("searchContainerView"));
    textField_ = new TqSearchInnerTextField(containerView_);
    textField_->setSearchDelegate(this);
    setFocusProxy(textField_);
    connect(textField_->cancelButton(), &QAbstractButton::clicked, this,
            &TqSearchTextField::cancelButtonClick);
    resize(200, 24);
    // A hidden widget gets its resize event only when it is shown, so the first layout is done by
    // hand.
    layoutField();
    watchParent();
}

TqSearchTextField::~TqSearchTextField() {
    if (keyWatch_ != nullptr) {
        std::exchange(keyWatch_, nullptr)->retire();
    }
    // The inner field goes with the container; it reports nothing more.
    textField_->setSearchDelegate(nullptr);
}

QString TqSearchTextField::stringValue() const { return textField_->text(); }

// The inner field cleans the text without reporting it, so the report is made here with the
// cleaned text. It is sent even when the text has not changed.
void TqSearchTextField::setStringValue(const QString& text) {
    textField_->setStringValue(text);
    reportChange(textField_->text());
}

// The limit counts from the next cleaning on; text already in the field is not shortened here.
void TqSearchTextField::setStringMaxLength(std::int32_t length) {
    textField_->setNMaxLength(length);
}

void TqSearchTextField::setHiddenCancelButton(bool hidden) {
    textField_->setIsHiddenCancel(hidden);
}

// The text is emptied before the editing ends, so the focus-out finds an empty field; clearing_
// then keeps searchFieldBlur from calling this method again. A focused box thus reports the end of
// editing first and the empty text last, an unfocused one only the empty text.
void TqSearchTextField::cancelButtonClick() {
    isActive_ = false;
    textField_->setStringValue(QString());
    const QPointer<TqSearchTextField> self(this);
    if (isFocus()) {
        clearing_ = true;
        endEditing();
        if (!self) {
            return;
        }
        clearing_ = false;
    }
    if (delegate_ != nullptr) {
        delegate_->searchFieldTextChange(textField_->text());
    }
}

// Asks the window for its focus widget instead of using hasFocus(), so the answer stays true while
// the window is inactive.
bool TqSearchTextField::isFocus() const {
    const QWidget* top = window();
    return top != nullptr && top->focusWidget() == textField_;
}

bool TqSearchTextField::isFirstResponder() const { return isFocus(); }

// Takes the focus from whichever widget of the window has it, not just this box. The result is
// false if the focus has moved to another widget or the window was destroyed meanwhile.
bool TqSearchTextField::endEditing() {
    QWidget* top = window();
    QWidget* focused = top != nullptr ? top->focusWidget() : nullptr;
    if (focused == nullptr) {
        return top != nullptr;
    }
    const QPointer<QWidget> window(top);
    focused->clearFocus();
    return window && window->focusWidget() == nullptr;
}

void TqSearchTextField::becomeFirstResponder() { textField_->setFocus(Qt::ShortcutFocusReason); }

void TqSearchTextField::resignFirstResponder() {
    if (isFocus()) {
        textField_->clearFocus();
    }
}

void TqSearchTextField::setSelectedRange(int start, int length) {
    const int size = static_cast<int>(textField_->text().size());
    const int from = std::clamp(start, 0, size);
    // Limits the range to the text: in a text of 5 units, start 3 and length 10 select the last 2,
    // and a negative length counts as 0.
    textField_->setSelection(from, std::clamp(length, 0, size - from));
}

void TqSearchTextField::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    TqSearchInnerTextFieldCell::drawBackgroundInRect(painter, rect());
}

void TqSearchTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutField();
}

void TqSearchTextField::layoutField() {
    containerView_->setGeometry(rect());
    // A box 24 high gives the field its full 22, one 18 high gives it 18.
    const int height = std::min(TqSearchInnerTextField::kFittingHeight, this->height());
    textField_->setGeometry(0, tq::searchText::innerFieldTop(this->height(), height),
                            containerView_->width(), height);
}

void TqSearchTextField::mousePressEvent(QMouseEvent* event) {
    // A press on the box around the field starts editing it.
    if (!isActive_) {
        becomeFirstResponder();
    }
    QWidget::mousePressEvent(event);
}

void TqSearchTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateKeyWatch();
}

void TqSearchTextField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateKeyWatch();
}

void TqSearchTextField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        updateKeyWatch();
    }
}

bool TqSearchTextField::event(QEvent* event) {
    // The base class goes first, so the watches are updated from the widget's new state.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::ParentChange:
            watchParent();
            updateKeyWatch();
            break;
        // What a widget inside a window hears of the window's activation
        // (the window itself gets ActivationChange).
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            updateKeyWatch();
            break;
        default:
            break;
    }
    return handled;
}

bool TqSearchTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedParent_ && event->type() == QEvent::Resize) {
        const int width = watchedParent_->width();
        if (parentWidth_ >= 0 && width != parentWidth_) {
            // The box grows or shrinks by as much as its parent: when the parent goes from 300 to
            // 340, a box of 200 becomes 240. The width stops at 0.
            resize(std::max(0, this->width() + width - parentWidth_), height());
        }
        parentWidth_ = width;
    }
    return QWidget::eventFilter(watched, event);
}

// The old parent's filter is removed, or its resizes would still change the box. The new parent's
// present width becomes the base for later differences, so the move itself does not resize the
// box.
void TqSearchTextField::watchParent() {
    if (watchedParent_ == parentWidget()) {
        return;
    }
    if (watchedParent_) {
        watchedParent_->removeEventFilter(this);
    }
    watchedParent_ = parentWidget();
    parentWidth_ = -1;
    if (watchedParent_) {
        parentWidth_ = watchedParent_->width();
        watchedParent_->installEventFilter(this);
    }
}

// Can be called after any change of state: it creates or retires the watch only when the need for
// one has changed.
void TqSearchTextField::updateKeyWatch() {
    const QWidget* top = window();
    const bool wanted = isVisible() && top != nullptr && top->isActiveWindow();
    if (wanted && keyWatch_ == nullptr) {
        keyWatch_ = new KeyWatch(this);
    } else if (!wanted && keyWatch_ != nullptr) {
        std::exchange(keyWatch_, nullptr)->retire();
    }
}

bool TqSearchTextField::reportChange(const QString& text) {
    const QPointer<TqSearchTextField> self(this);
    if (!isActive_) {
        isActive_ = true;
        if (delegate_ != nullptr) {
            delegate_->searchFieldFocus();
            if (!self) {
                return false;
            }
        }
    }
    // Tested again, since the delegate may have been cleared during searchFieldFocus.
    if (delegate_ != nullptr) {
        delegate_->searchFieldTextChange(text);
    }
    return static_cast<bool>(self);
}

void TqSearchTextField::searchFieldTextChange(const QString& text) { reportChange(text); }

void TqSearchTextField::searchFieldFocus() {
    // Set before the call, so a delegate that sets the text from inside it does not hear of the
    // focus a second time.
    isActive_ = true;
    if (delegate_ != nullptr) {
        delegate_->searchFieldFocus();
    }
}

void TqSearchTextField::searchFieldBlur() {
    const QPointer<TqSearchTextField> self(this);
    // An empty box ends its search as it loses the focus; the clear action
    // that ended the editing has reported already.
    if (textField_->text().isEmpty() && !clearing_) {
        cancelButtonClick();
        // The clear action reports the empty text, and the delegate may delete the box on hearing
        // it.
        if (!self) {
            return;
        }
    }
    if (delegate_ != nullptr) {
        delegate_->searchFieldBlur();
    }
}

void TqSearchTextField::searchFieldDidEnter() {
    if (delegate_ != nullptr) {
        delegate_->searchFieldDidEnter();
    }
}

// Comes before searchFieldBlur when editing ends, and without it when Tab moves the focus on; an
// empty box left by Tab is therefore not cleared through searchFieldBlur.
void TqSearchTextField::searchFieldDidResign() {
    if (delegate_ != nullptr) {
        delegate_->searchFieldDidResign();
    }
}

#include "moc_TqSearchTextField.cpp"
