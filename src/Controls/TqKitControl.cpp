/*
 * Turns mouse input into control states and event masks, and keeps the look that belongs to each
 * state. Mouse events set a few flags, from which state() works out the current state;
 * updateState() runs the cursor and redraw hooks when a flag changes. Presses and releases become
 * masks that deliver() passes to the registered handlers, and its result tells whether the control
 * outlived them. The setters store titles, pictures and the like per state, and the current
 * getters look them up through state().
 */
#include "Controls/TqKitControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>

#include <cassert>
#include <chrono>
#include <exception>
#include <utility>

#include "Controls/TqKitHighlightRegistry.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// How long a press must be held for a long press.
constexpr auto kLongPressDelay = std::chrono::milliseconds(400);

}  // namespace

std::int64_t TqKitClickCounter::press(Qt::MouseButton button, QPointF globalPosition,
                                      std::uint64_t timestampMs, int intervalMs, qreal distance) {
    // Each press is compared with the one just before it, not with the first of the series. With
    // an interval of 400, presses at 1000, 1300 and 1600 ms count 1, 2, 3, and one at 2100 starts
    // again at 1. The test timestampMs >= timestamp_ has to precede the subtraction, which is
    // unsigned and would wrap to a huge gap.
    const QPointF moved = globalPosition - position_;
    const bool repeated = count_ > 0 && button == button_ && timestampMs >= timestamp_ &&
                          timestampMs - timestamp_ <= static_cast<std::uint64_t>(intervalMs) &&
                          qAbs(moved.x()) <= distance && qAbs(moved.y()) <= distance;
    count_ = repeated ? count_ + 1 : 1;
    button_ = button;
    position_ = globalPosition;
    timestamp_ = timestampMs;
    return count_;
}

TqKitControl::TqKitControl(QWidget* parent) : TqKitView(parent) {}

TqKitControl::~TqKitControl() = default;

// --- state -------------------------------------------------------------------

std::uint32_t TqKitControl::state() const {
    // The order of the tests is the precedence: disabled hides all other flags, and a highlight
    // hides selection. Only selection and hover combine into one value.
    if (!enabled_) {
        return kTqKitStateDisabled;
    }
    // A highlight with the pointer outside reads as hover, which is why mouseInside_ has to be up
    // to date before the highlight changes.
    if (highlighted_) {
        return mouseInside_ ? kTqKitStateHighlighted : kTqKitStateHover;
    }
    if (selected_ && hovered_) {
        return kTqKitStateSelected | kTqKitStateHover;
    }
    if (selected_) {
        return kTqKitStateSelected;
    }
    return hovered_ ? kTqKitStateHover : kTqKitStateNormal;
}

void TqKitControl::updateState(bool& flag, bool value) {
    const bool old = flag;
    // Stored before the hooks run, because they read the look through state(). The hooks follow
    // the flag, not the resulting state: selecting a disabled control runs them although state()
    // stays disabled.
    flag = value;
    if (old != value) {
        applyCursor();
        handleStateChange();
    }
}

void TqKitControl::setEnabled(bool enabled) {
    // Taken before the change, so that the signal goes out only when the overall answer differs,
    // not on each call.
    const bool handled = shouldHandleEvents();
    updateState(enabled_, enabled);
    if (handled != shouldHandleEvents()) {
        emit shouldHandleEventsChanged(shouldHandleEvents());
    }
}

void TqKitControl::setSelected(bool selected) { updateState(selected_, selected); }

void TqKitControl::setHighlighted(bool highlighted) { updateState(highlighted_, highlighted); }

void TqKitControl::setHovered(bool hovered) { updateState(hovered_, hovered); }

void TqKitControl::setUserInteractionEnabled(bool enabled) {
    if (!enabled) {
        // The exit and the release are delivered while the flag still lets
        // them through, so listeners see the pointer leave and the press end.
        const QPointer<TqKitControl> self(this);
        // The exit comes first: it clears mouseInside_, so the release that follows is reported as
        // outside and cannot count as a click.
        mouseExited();
        if (self == nullptr) {
            return;
        }
        mouseUpWithoutEvent();
        if (self == nullptr) {
            return;
        }
        // Cleared by hand as well, since mouseExited() returns early on a control that is not
        // handling events and leaves its flag set.
        mouseDown_ = false;
        mouseInside_ = false;
    }
    const bool handled = shouldHandleEvents();
    userInteractionEnabled_ = enabled;
    if (handled != shouldHandleEvents()) {
        emit shouldHandleEventsChanged(shouldHandleEvents());
    }
}

void TqKitControl::handleStateChange() {}

// Called after each registration, so a control with handlers asks for tracking by itself.
void TqKitControl::handleUpdatedEvents(TqKitEventMask /*events*/) { setNeedsTrackingArea(true); }

void TqKitControl::applyCursor() {
    // Qualified because this class has a setCursor() of its own, which stores a cursor for a state
    // instead of showing it.
    QWidget::setCursor(currentCursor().value_or(QCursor(Qt::ArrowCursor)));
}

// --- tracking ----------------------------------------------------------------

void TqKitControl::setNeedsTrackingArea(bool needs) {
    // Asking for tracking only records the wish; updateTrackingAreas() makes it active on the next
    // show or visible resize. Dropping it takes effect at once.
    needsTrackingArea_ = needs;
    if (!needs) {
        hasTrackingArea_ = false;
    }
}

void TqKitControl::updateTrackingAreas() {
    if (!needsTrackingArea_) {
        return;
    }
    hasTrackingArea_ = true;
    // The pointer's position is asked for because the control may appear or change size under a
    // pointer that is not moving. mouseInside_ is not consulted, so handlers can receive an entry
    // or exit that repeats the last one.
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        mouseEntered();
    } else {
        mouseExited();
    }
}

void TqKitControl::showEvent(QShowEvent* event) {
    TqKitView::showEvent(event);
    updateTrackingAreas();
}

void TqKitControl::resizeEvent(QResizeEvent* event) {
    TqKitView::resizeEvent(event);
    // A hidden control skips this; showEvent() catches up when it appears.
    if (isVisible()) {
        updateTrackingAreas();
    }
}

void TqKitControl::mouseEntered() {
    if (!shouldHandleEvents()) {
        return;
    }
    // Set directly and before the flags below, since state() reads it while their hooks run.
    mouseInside_ = true;
    setHovered(true);
    if (TqKitHighlightRegistry::instance().control() == this) {
        // The left button is still held since the press on this control.
        setHighlighted(true);
    }
    // Called here too, because updateState() applies the cursor only when a flag changes.
    applyCursor();
    (void)deliver(kTqKitEventEntered);
}

void TqKitControl::mouseExited() {
    if (!shouldHandleEvents()) {
        return;
    }
    // mouseDown_ and the registry are left alone: a drag that leaves and comes back is highlighted
    // again by mouseEntered() and can still end in a click.
    mouseInside_ = false;
    setHovered(false);
    setHighlighted(false);
    (void)deliver(kTqKitEventExited);
}

void TqKitControl::enterEvent(QEnterEvent* event) {
    if (!hasTrackingArea_ || !shouldHandleEvents()) {
        event->ignore();
        return;
    }
    // Qt may repeat an entry the tracking already saw during a drag.
    if (!mouseInside_) {
        mouseEntered();
    }
}

void TqKitControl::leaveEvent(QEvent* event) {
    if (!hasTrackingArea_ || !shouldHandleEvents()) {
        event->ignore();
        return;
    }
    if (mouseInside_) {
        mouseExited();
    }
}

void TqKitControl::mouseMoveEvent(QMouseEvent* event) {
    // Qt reports no entries or exits while a button is held; the tracking
    // area does, so they are derived from the moves of the drag.
    if (!hasTrackingArea_ || !shouldHandleEvents() || event->buttons() == Qt::NoButton) {
        event->ignore();
        return;
    }
    // Qt keeps sending moves to the pressed widget even outside its bounds. On a control 100 wide,
    // a drag from x = 50 to 120 gives an exit, and coming back to 90 gives an entry.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside && !mouseInside_) {
        mouseEntered();
    } else if (!inside && mouseInside_) {
        mouseExited();
    }
}

// --- presses and releases ----------------------------------------------------

// Also the second press of a double click: Qt sends it as a double-click
// event, whose default handling comes here; the control counts clicks itself.
void TqKitControl::mousePressEvent(QMouseEvent* event) {
    // A right press is not the control's: it goes on to the parent (a row
    // opens its menu on it). Its release still comes here, to the widget
    // the press was aimed at.
    if (event->button() != Qt::LeftButton || !shouldHandleEvents()) {
        event->ignore();
        return;
    }
    // A press inside proves the pointer is in: the entry may have come
    // while the control was disabled (and was ignored), and a pointer that
    // has not moved since brings no other.
    if (hasTrackingArea_ && !mouseInside_ && rect().contains(event->position().toPoint())) {
        mouseEntered();
    }
    const auto* hints = QGuiApplication::styleHints();
    // The system's double-click interval and distance decide whether this press continues the
    // series.
    const auto count =
        clickCounter_.press(event->button(), event->globalPosition(), event->timestamp(),
                            hints->mouseDoubleClickInterval(), hints->mouseDoubleClickDistance());
    handleMouseDown(count);
}

void TqKitControl::mouseReleaseEvent(QMouseEvent* event) {
    // Asks for user interaction only, not shouldHandleEvents(): a control disabled in mid-press
    // must still clear mouseDown_ and cancel its long press. deliver() then keeps the handlers out
    // of it.
    if (!userInteractionEnabled_ ||
        (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        event->ignore();
        return;
    }
    handleMouseUp(event->button() == Qt::LeftButton ? Button::Left : Button::Right);
}

void TqKitControl::mouseUpWithoutEvent() {
    if (userInteractionEnabled_) {
        // Button::None leaves out the left and right click bits, but a pressed control with the
        // pointer inside still reports a plain click.
        handleMouseUp(Button::None);
    }
}

void TqKitControl::handleMouseDown(std::int64_t clickCount) {
    clickCount_ = clickCount;
    mouseDown_ = true;
    // One timer serves one press, so that of an earlier press is dropped before the new one is
    // set.
    longPress_.cancel();
    // The timer may fire after the control is destroyed, so it holds a QPointer and not a bare
    // pointer.
    longPress_ = TqClock::shared().scheduleAfter(kLongPressDelay, TqMainThread::executor(),
                                                 [self = QPointer<TqKitControl>(this)] {
                                                     if (self != nullptr) {
                                                         self->longPressFired();
                                                     }
                                                 });
    // False means that a handler destroyed the control, so no member may be touched after it.
    if (!deliver(kTqKitEventMouseButton | kTqKitEventDown)) {
        return;
    }
    setHighlighted(true);
    TqKitHighlightRegistry::instance().setControl(this);
}

void TqKitControl::longPressFired() {
    // The press counts as long only if the button is still down and the pointer inside when the
    // delay ends. Leaving and returning before then does not cancel it.
    if (!mouseInside_ || !mouseDown_) {
        return;
    }
    if (!deliver(kTqKitEventLongPress)) {
        return;
    }
    // Despite its name, lastDownTime_ is a flag that makes handleMouseUp() swallow the coming
    // release. It is set only if some action listens for long presses: with such a listener, a
    // press held for 500 ms acts at 400 and gives no click, while without one the release clicks
    // as usual.
    for (const auto& action : actions_) {
        if ((action.events & kTqKitEventLongPress) != 0) {
            lastDownTime_ = true;
            break;
        }
    }
}

void TqKitControl::handleMouseUp(Button button) {
    // Kept before the flag is cleared, because the mask below depends on whether a press came
    // first.
    const bool wasPressed = mouseDown_;
    mouseDown_ = false;
    longPress_.cancel();
    if (lastDownTime_) {
        // The long press was this press's action; the highlight goes with
        // the left button's release (the registry).
        lastDownTime_ = false;
        return;
    }
    // With needsOneClickEvent_ set, releases with an even count deliver nothing: of four quick
    // clicks, the first and third are reported. The highlight is cleared in either case.
    if (!(needsOneClickEvent_ && clickCount_ % 2 == 0)) {
        // A first left click inside gives MouseButton, LeftClick, UpInside and Click; the second
        // adds RepeatedClick. The same press released outside gives only MouseButton and
        // UpOutside. A release without a press inside has UpInside but no click bit.
        TqKitEventMask mask = clickCount_ < 2 ? kTqKitEventMouseButton
                                              : kTqKitEventMouseButton | kTqKitEventRepeatedClick;
        if (button == Button::Left && wasPressed && mouseInside_) {
            mask |= kTqKitEventLeftClick;
        } else if (button == Button::Right && wasPressed && mouseInside_) {
            mask |= kTqKitEventRightClick;
        }
        if (mouseInside_) {
            mask |= wasPressed ? kTqKitEventUpInside | kTqKitEventClick : kTqKitEventUpInside;
        } else {
            mask |= kTqKitEventUpOutside;
        }
        if (!deliver(mask)) {
            return;
        }
    }
    setHighlighted(false);
}

void TqKitControl::performClick() {
    // Sends the click bit alone: no press, highlight or click count is involved.
    if (shouldHandleEvents()) {
        (void)deliver(kTqKitEventClick);
    }
}

// --- delivery ----------------------------------------------------------------

bool TqKitControl::checkMainThread(const char* what) const {
    const auto* application = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, so the answer is
    // false then too. Where assertions are compiled out, the callers log the error and return
    // without touching actions_.
    if (application != nullptr && QThread::currentThread() == application->thread()) {
        return true;
    }
    TQLOG_ERROR("kit control: %s called off the main thread; ignored", what);
    assert(false && "kit control actions are registered on the main thread only");
    return false;
}

void TqKitControl::addBlock(std::function<void(TqKitEventMask)> block, TqKitEventMask events) {
    if (!checkMainThread("addBlock")) {
        return;
    }
    TqKitControlAction action;
    action.events = events;
    action.block = std::move(block);
    actions_.push_back(std::move(action));
    handleUpdatedEvents(events);
}

// The callable receives the control and not the mask, so a target registered for several events
// cannot tell from its argument which one came. deliver() passes over an entry whose target reads
// null.
void TqKitControl::addTarget(QObject* target, std::function<void(TqKitControl*)> action,
                             TqKitEventMask events) {
    if (!checkMainThread("addTarget")) {
        return;
    }
    if (target == nullptr || !action) {
        TQLOG_ERROR("kit control: an action without a target or a callable; ignored");
        return;
    }
    TqKitControlAction registration;
    registration.events = events;
    registration.target = target;
    registration.action = std::move(action);
    actions_.push_back(std::move(registration));
    handleUpdatedEvents(events);
}

void TqKitControl::removeAllTargets() {
    if (!checkMainThread("removeAllTargets")) {
        return;
    }
    // Clears blocks as well as targets. A delivery already under way still finishes its own copy
    // of the list.
    actions_.clear();
}

void TqKitControl::removeActionsForControlEvents(TqKitEventMask events) {
    if (!checkMainThread("removeActionsForControlEvents")) {
        return;
    }
    // One shared bit drops the whole registration: an action for entry and exit that is removed
    // with the entry bit no longer hears of exits either.
    std::erase_if(actions_, [events](const TqKitControlAction& action) {
        return (action.events & events) != 0;
    });
}

void TqKitControl::sendActionsForControlEvents(TqKitEventMask mask) { (void)deliver(mask); }

bool TqKitControl::deliver(TqKitEventMask mask) {
    // True means that the control still exists, not that a handler ran, so callers go on with
    // their own state changes. The check is made once: a handler that disables the control does
    // not keep the later ones from running.
    if (!shouldHandleEvents()) {
        return true;
    }
    // A handler may register, clear or destroy: walk a copy, and stop once
    // the control is gone.
    const auto actions = actions_;
    const QPointer<TqKitControl> self(this);
    for (const auto& action : actions) {
        // One common bit is enough. The handler then runs once with the whole mask, however many
        // of its bits match.
        if ((action.events & mask) == 0) {
            continue;
        }
        // Qt does not support exceptions passing through its event loop, so they end here. The
        // remaining handlers are skipped, and the result still tells whether the control survived.
        try {
            if (action.block) {
                action.block(mask);
            } else if (action.target != nullptr && action.action) {
                action.action(this);
            }
        } catch (const std::exception& error) {
            TQLOG_ERROR("kit control: a handler of 0x%x threw (%s); the delivery ends", mask,
                        error.what());
            return self != nullptr;
        } catch (...) {
            TQLOG_ERROR("kit control: a handler of 0x%x threw; the delivery ends", mask);
            return self != nullptr;
        }
        if (self == nullptr) {
            return false;
        }
    }
    return true;
}

// --- content -----------------------------------------------------------------

std::unique_ptr<TqKitControlContent> TqKitControl::makeContent(std::uint32_t state) {
    return std::make_unique<TqKitControlContent>(this, state);
}

TqKitControlContent& TqKitControl::contentForControlState(std::uint32_t state) {
    // Content is made when a state is first written to. The returned reference points into an
    // object the map owns.
    auto& slot = content_[state];
    if (slot == nullptr) {
        slot = makeContent(state);
    }
    return *slot;
}

const TqKitControlContent* TqKitControl::findContent(std::uint32_t state) const {
    // Unlike contentForControlState(), this creates nothing, so asking about a state leaves the
    // map unchanged.
    const auto it = content_.find(state);
    return it == content_.end() ? nullptr : it->second.get();
}

namespace {

// The two overloads let currentValue() test a picture and an optional in the same way. They have
// to be declared before that template, or its lookup would not find them.
bool isPresent(const TqKitImage& image) { return !image.isNull(); }

template <class T>
bool isPresent(const std::optional<T>& value) {
    return value.has_value();
}

}  // namespace

template <class Get>
auto TqKitControl::valueForState(std::uint32_t state, Get get) const {
    using Value = std::decay_t<decltype(get(std::declval<const TqKitControlContent&>()))>;
    // A state without content gives a default value, a null picture or an empty optional, which
    // isPresent() reads as not set. The value is returned as a copy even if the getter gives a
    // reference.
    const auto* content = findContent(state);
    return content != nullptr ? Value(get(*content)) : Value();
}

template <class Get>
auto TqKitControl::currentValue(Get get) const {
    // The exact state's value, else state 0's; no step in between (12 falls
    // back to 0, not to 4 or 8).
    auto value = valueForState(state(), get);
    if (isPresent(value)) {
        return value;
    }
    // The fallback is made for each property by itself: a hovered control can take its picture
    // from the hover content and its title from the normal one. If normal has no value either, the
    // caller gets the absent value.
    return valueForState(kTqKitStateNormal, get);
}

void TqKitControl::setBackgroundImage(const TqKitImage& image, std::uint32_t state) {
    contentForControlState(state).setBackgroundImage(image);
}

// Answers for exactly the state asked for. Only the current getters fall back to normal.
TqKitImage TqKitControl::backgroundImageForControlState(std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.backgroundImage(); });
}

void TqKitControl::setImage(const TqKitImage& image, std::uint32_t state) {
    contentForControlState(state).setImage(image);
}

TqKitImage TqKitControl::imageForControlState(std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.image(); });
}

void TqKitControl::setTitle(const std::optional<QString>& title, std::uint32_t state) {
    contentForControlState(state).setTitle(title);
    // There is one accessible name for all states, so the last title set gives it, whichever state
    // it was for. An empty optional clears the name.
    setAccessibleName(title.value_or(QString()));
}

std::optional<QString> TqKitControl::titleForControlState(std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.title(); });
}

void TqKitControl::setAttributedTitle(const std::optional<TqAttributedString>& title,
                                      std::uint32_t state) {
    contentForControlState(state).setAttributedTitle(title);
    // Overwrites the same accessible name as setTitle(), so the later of the two calls decides it.
    setAccessibleName(title ? title->string() : QString());
}

std::optional<TqAttributedString> TqKitControl::attributedTitleForControlState(
    std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.attributedTitle(); });
}

void TqKitControl::setTitleColor(const std::optional<QColor>& color, std::uint32_t state) {
    contentForControlState(state).setTitleColor(color);
}

std::optional<QColor> TqKitControl::titleColorForControlState(std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.titleColor(); });
}

void TqKitControl::setTitleShadow(const std::optional<TqTextShadow>& shadow, std::uint32_t state) {
    contentForControlState(state).setTitleShadow(shadow);
}

std::optional<TqTextShadow> TqKitControl::titleShadowForControlState(std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.titleShadow(); });
}

void TqKitControl::setTitleFont(const std::optional<QFont>& font, std::uint32_t state) {
    contentForControlState(state).setTitleFont(font);
}

std::optional<QFont> TqKitControl::titleFontForControlState(std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.titleFont(); });
}

void TqKitControl::setCursor(const std::optional<QCursor>& cursor, std::uint32_t state) {
    contentForControlState(state).setCursor(cursor);
}

std::optional<QCursor> TqKitControl::cursorForControlState(std::uint32_t state) const {
    return valueForState(state, [](const auto& c) { return c.cursor(); });
}

// Worked out anew on each call: with a title for normal and another for hover, the answer changes
// as the pointer enters and leaves.
std::optional<QString> TqKitControl::currentTitle() const {
    return currentValue([](const auto& c) { return c.title(); });
}

std::optional<TqAttributedString> TqKitControl::currentAttributedTitle() const {
    return currentValue([](const auto& c) { return c.attributedTitle(); });
}

TqKitImage TqKitControl::currentBackgroundImage() const {
    return currentValue([](const auto& c) { return c.backgroundImage(); });
}

TqKitImage TqKitControl::currentImage() const {
    return currentValue([](const auto& c) { return c.image(); });
}

std::optional<QColor> TqKitControl::currentTitleColor() const {
    return currentValue([](const auto& c) { return c.titleColor(); });
}

std::optional<TqTextShadow> TqKitControl::currentTitleShadow() const {
    return currentValue([](const auto& c) { return c.titleShadow(); });
}

std::optional<QFont> TqKitControl::currentTitleFont() const {
    return currentValue([](const auto& c) { return c.titleFont(); });
}

// Empty if neither the current state nor normal has a cursor; applyCursor() then shows the arrow.
std::optional<QCursor> TqKitControl::currentCursor() const {
    return currentValue([](const auto& c) { return c.cursor(); });
}

#include "moc_TqKitControl.cpp"
