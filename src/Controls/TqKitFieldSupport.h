#pragma once

#include <QtCore/QEvent>
#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <optional>
#include <type_traits>

#include "Controls/TqKitFieldTracker.h"

class QPainter;
class QRectF;
class QString;

// A text shadow: the text drawn again in `color`, `offset` away (y down),
// under the text.
struct TqKitShadow {
    QColor color;
    QPointF offset;

    friend bool operator==(const TqKitShadow&, const TqKitShadow&) = default;
};

namespace tq {

// Draws `text` into `box` with `flags`, its shadow first when there is one.
void drawShadowedText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                      const QColor& color, const std::optional<TqKitShadow>& shadow);

}  // namespace tq

// The Qt side of TqKitFieldTracker, the same for every kit field and label:
// a Qt widget class (QLineEdit, QLabel) with block actions, the kit's event
// masks and the control state. Pointer positions of presses, moves and
// releases tell where the pointer is as well as entries and exits do, and
// go on telling it while the button is held and the pointer is outside. A
// state change redraws at once.
template <class Widget>
class TqKitFieldWidget : public Widget {
public:
    explicit TqKitFieldWidget(QWidget* parent = nullptr) : Widget(parent) {
        tracker_.setStateChanged([this] { this->update(); });
    }

    // Appends a block for `events` (the kit's masks, TqKitTypes.h) and
    // turns hover tracking on.
    void addBlock(TqKitFieldTracker::Block block, TqKitEventMask events) {
        tracker_.addBlock(std::move(block), events);
        this->setMouseTracking(true);
    }
    void sendActionsForControlEvents(TqKitEventMask mask) { tracker_.sendActions(mask); }
    bool needsTrackingArea() const { return tracker_.isTracking(); }
    void setNeedsTrackingArea(bool needs) { tracker_.setTracking(needs); }

    std::uint32_t state() const { return tracker_.state(); }
    bool isHighlighted() const { return tracker_.isHighlighted(); }
    const TqKitFieldTracker& tracker() const { return tracker_; }

protected:
    // A block may delete the widget: once the tracker says so, nothing of
    // it is touched again.
    void mousePressEvent(QMouseEvent* event) override {
        Widget::mousePressEvent(event);
        if (!isKitButton(*event)) {
            return;
        }
        // Taken while blocks listen, so that the release comes here too; a
        // plain label passes its presses on to the view under it.
        const bool tracking = tracker_.isTracking();
        if (tracking) {
            event->accept();
        }
        if (!syncInside(*event)) {
            return;
        }
        (void)tracker_.press(1);
    }

    // Qt sends the second press of a double click as a press and then as
    // this event: the press already went out, only its count grows.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // QWidget's own handler would send the press a second time.
        if constexpr (std::is_base_of_v<QLineEdit, Widget>) {
            Widget::mouseDoubleClickEvent(event);
        }
        if (!isKitButton(*event)) {
            return;
        }
        if (tracker_.isTracking()) {
            event->accept();
        }
        if (!syncInside(*event)) {
            return;
        }
        tracker_.setClickCount(2);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        Widget::mouseMoveEvent(event);
        (void)syncInside(*event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        Widget::mouseReleaseEvent(event);
        if (!isKitButton(*event) || !syncInside(*event)) {
            return;
        }
        (void)tracker_.release(event->button() == Qt::LeftButton);
    }

    void enterEvent(QEnterEvent* event) override {
        Widget::enterEvent(event);
        (void)tracker_.pointerInside(true);
    }

    void leaveEvent(QEvent* event) override {
        Widget::leaveEvent(event);
        (void)tracker_.pointerInside(false);
    }

    void changeEvent(QEvent* event) override {
        Widget::changeEvent(event);
        if (event->type() == QEvent::EnabledChange) {
            tracker_.setEnabled(this->isEnabled());
        }
    }

    TqKitFieldTracker tracker_;

private:
    static bool isKitButton(const QMouseEvent& event) {
        return event.button() == Qt::LeftButton || event.button() == Qt::RightButton;
    }

    // False: a block deleted the widget.
    bool syncInside(const QMouseEvent& event) {
        return tracker_.pointerInside(this->rect().contains(event.position().toPoint()));
    }
};
