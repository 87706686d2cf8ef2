#pragma once

#include <QtCore/QPointF>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "Controls/TqKitControlContent.h"
#include "Controls/TqKitTypes.h"
#include "Controls/TqKitView.h"
#include "Platform/TqClock.h"
#include "Platform/TqExport.h"

class TqKitControl;

// One registration of a control: the events it listens to and either a
// handler, called with the whole delivered mask, or an action aimed at a
// target, called with the control as sender while the target lives.
struct TqKitControlAction {
    TqKitEventMask events = 0;
    QPointer<QObject> target;
    std::function<void(TqKitControl*)> action;
    std::function<void(TqKitEventMask)> block;
};

// Counts the presses of one button that follow each other within the
// double-click interval and distance (Qt reports no click count).
class TqKitClickCounter {
public:
    // The count of this press: 1, or one more than the previous press's
    // when it was the same button, close enough in time and place.
    std::int64_t press(Qt::MouseButton button, QPointF globalPosition, std::uint64_t timestampMs,
                       int intervalMs, qreal distance);

private:
    Qt::MouseButton button_ = Qt::NoButton;
    QPointF position_;
    std::uint64_t timestamp_ = 0;
    std::int64_t count_ = 0;
};

// The kit's control. It keeps content per control state (TqKitControlContent),
// tracks the pointer over its bounds and turns presses, releases, entries
// and exits into event masks (TqKitTypes.h) that it delivers to the
// registered actions in registration order:
//
//   press (left button)          0x11, then 0x20000 if still held inside 0.4 s later
//   release inside after a press 0x1 | 0x8 | 0x1000 | 0x4000 (left) or 0x8000 (right)
//   release outside              0x1 | 0x20;  0x2000 joins after a double click
//   pointer in / out             0x40 / 0x80
//
// A disabled control, or one with user interaction off, delivers nothing and
// lets presses pass on to its parent. In one-click mode the release of every
// second click of a multiple click delivers nothing, so a double click acts
// once. A long press that someone listens to swallows its release. A handler
// that throws ends that delivery (logged); the control stays usable.
//
//   auto* close = new TqKitButton(bar);
//   close->addBlock([this](TqKitEventMask) { closePane(); }, kTqKitEventLeftClick);
//
// The GUI thread only: registering actions elsewhere is a programming error.
class TQ_PROGRAM_EXPORT TqKitControl : public TqKitView {
    Q_OBJECT

public:
    // The pointer button of a release; None for a release without an event.
    enum class Button { None, Left, Right };

    explicit TqKitControl(QWidget* parent = nullptr);
    ~TqKitControl() override;

    // --- state -----------------------------------------------------------
    // The kit's own enabled flag (Qt's QWidget enabled flag is left alone).
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isHover() const { return hovered_; }
    void setHovered(bool hovered);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    // Turning it off first delivers an exit and a release outside.
    void setUserInteractionEnabled(bool enabled);
    bool shouldHandleEvents() const { return userInteractionEnabled_ && enabled_; }
    // 0, 1, 2, 4, 8 or 12 (TqKitControlState), computed from the flags.
    std::uint32_t state() const;

    bool needsOneClickEvent() const { return needsOneClickEvent_; }
    void setNeedsOneClickEvent(bool needs) { needsOneClickEvent_ = needs; }
    // Pointer tracking: entries, exits and "inside" exist only while the
    // control has a tracking area. Setting takes effect at the next
    // updateTrackingAreas(); clearing removes the area at once.
    bool needsTrackingArea() const { return needsTrackingArea_; }
    void setNeedsTrackingArea(bool needs);
    bool hasTrackingArea() const { return hasTrackingArea_; }
    // Rebuilds the tracking area and delivers an entry or an exit for where
    // the pointer is now. Runs when the control is shown or resized.
    void updateTrackingAreas();

    std::int64_t clickCount() const { return clickCount_; }
    void setClickCount(std::int64_t count) { clickCount_ = count; }
    // Set when a long press reached a listener: its release delivers nothing.
    bool lastDownTime() const { return lastDownTime_; }
    void setLastDownTime(bool value) { lastDownTime_ = value; }
    bool mouseInside() const { return mouseInside_; }
    void setMouseInside(bool inside) { mouseInside_ = inside; }
    bool mouseDown() const { return mouseDown_; }
    void setMouseDown(bool down) { mouseDown_ = down; }
    bool hasPendingLongPress() const { return longPress_.isScheduled(); }

    // --- content per state ----------------------------------------------
    // The content of exactly this state value, made on first request.
    TqKitControlContent& contentForControlState(std::uint32_t state);
    const std::map<std::uint32_t, std::unique_ptr<TqKitControlContent>>& content() const {
        return content_;
    }

    void setBackgroundImage(const TqKitImage& image, std::uint32_t state);
    TqKitImage backgroundImageForControlState(std::uint32_t state) const;
    void setImage(const TqKitImage& image, std::uint32_t state);
    TqKitImage imageForControlState(std::uint32_t state) const;
    void setTitle(const std::optional<QString>& title, std::uint32_t state);
    std::optional<QString> titleForControlState(std::uint32_t state) const;
    void setAttributedTitle(const std::optional<TqAttributedString>& title, std::uint32_t state);
    std::optional<TqAttributedString> attributedTitleForControlState(std::uint32_t state) const;
    void setTitleColor(const std::optional<QColor>& color, std::uint32_t state);
    std::optional<QColor> titleColorForControlState(std::uint32_t state) const;
    void setTitleShadow(const std::optional<TqTextShadow>& shadow, std::uint32_t state);
    std::optional<TqTextShadow> titleShadowForControlState(std::uint32_t state) const;
    void setTitleFont(const std::optional<QFont>& font, std::uint32_t state);
    std::optional<QFont> titleFontForControlState(std::uint32_t state) const;
    using QWidget::setCursor;
    void setCursor(const std::optional<QCursor>& cursor, std::uint32_t state);
    std::optional<QCursor> cursorForControlState(std::uint32_t state) const;

    // The values for the current state: the exact state's, else state 0's.
    std::optional<QString> currentTitle() const;
    std::optional<TqAttributedString> currentAttributedTitle() const;
    TqKitImage currentBackgroundImage() const;
    TqKitImage currentImage() const;
    std::optional<QColor> currentTitleColor() const;
    std::optional<TqTextShadow> currentTitleShadow() const;
    std::optional<QFont> currentTitleFont() const;
    std::optional<QCursor> currentCursor() const;

    // --- actions -----------------------------------------------------------
    void addBlock(std::function<void(TqKitEventMask)> block, TqKitEventMask events);
    // `action` runs with this control as sender while `target` lives.
    void addTarget(QObject* target, std::function<void(TqKitControl*)> action,
                   TqKitEventMask events);
    template <class Target>
    void addTarget(Target* target, void (Target::*action)(TqKitControl*), TqKitEventMask events) {
        static_assert(std::is_base_of_v<QObject, Target>);
        addTarget(
            static_cast<QObject*>(target),
            [target, action](TqKitControl* sender) { (target->*action)(sender); }, events);
    }
    void removeAllTargets();
    // Drops every registration that listens to any of `events`.
    void removeActionsForControlEvents(TqKitEventMask events);
    const std::vector<TqKitControlAction>& actions() const { return actions_; }

    void sendActionsForControlEvents(TqKitEventMask mask);
    // A click by program: delivers 0x1000 when the control handles events.
    void performClick();

signals:
    // userInteractionEnabled or enabled changed.
    void shouldHandleEventsChanged(bool shouldHandleEvents);

protected:
    // The content class of this control: subclasses with content of their
    // own return it here.
    virtual std::unique_ptr<TqKitControlContent> makeContent(std::uint32_t state);
    // Called on every real change of a state flag and on content changes
    // of a state within the current state; subclasses redraw here.
    virtual void handleStateChange();
    // A registration was added for `events`.
    virtual void handleUpdatedEvents(TqKitEventMask events);

    // The control's own steps, also for subclasses that finish a press
    // without a pointer event (a menu that closed).
    void mouseEntered();
    void mouseExited();
    void mouseUpWithoutEvent();
    void handleMouseDown(std::int64_t clickCount);
    void handleMouseUp(Button button);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Delivers `mask`; answers false when a handler destroyed the control.
    [[nodiscard]] bool deliver(TqKitEventMask mask);

private:
    friend class TqKitControlContent;

    void updateState(bool& flag, bool value);
    void applyCursor();
    void longPressFired();
    bool checkMainThread(const char* what) const;
    const TqKitControlContent* findContent(std::uint32_t state) const;
    template <class Get>
    auto currentValue(Get get) const;
    template <class Get>
    auto valueForState(std::uint32_t state, Get get) const;

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool hovered_ = false;
    bool userInteractionEnabled_ = true;
    bool needsOneClickEvent_ = false;
    bool needsTrackingArea_ = true;
    bool hasTrackingArea_ = false;
    bool lastDownTime_ = false;
    bool mouseInside_ = false;
    bool mouseDown_ = false;
    std::int64_t clickCount_ = 0;
    TqKitClickCounter clickCounter_;
    std::vector<TqKitControlAction> actions_;
    std::map<std::uint32_t, std::unique_ptr<TqKitControlContent>> content_;
    TqTimerHandle longPress_;
};
