#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <optional>

#include "Controls/TqKitFieldSupport.h"
#include "Controls/TqKitFieldTracker.h"

// The kit's static text: not editable, not selectable, no background and
// no focus. Panes make clickable texts of it with block actions, which get
// exactly the masks of the kit's text fields (TqKitFieldTracker.h); 0x4000
// is a left click released inside.
class TqKitLabel : public QLabel {
    Q_OBJECT

public:
    explicit TqKitLabel(QWidget* parent = nullptr);
    explicit TqKitLabel(const QString& text, QWidget* parent = nullptr);
    ~TqKitLabel() override;

    void addBlock(TqKitFieldTracker::Block block, TqKitEventMask events);
    void sendActionsForControlEvents(TqKitEventMask mask) { tracker_.sendActions(mask); }
    bool needsTrackingArea() const { return tracker_.isTracking(); }
    void setNeedsTrackingArea(bool needs) { tracker_.setTracking(needs); }
    std::uint32_t state() const { return tracker_.state(); }
    const TqKitFieldTracker& tracker() const { return tracker_; }

    QColor textColor() const;
    void setTextColor(const QColor& color);
    const std::optional<TqKitShadow>& textShadow() const { return textShadow_; }
    void setTextShadow(std::optional<TqKitShadow> shadow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TqKitFieldTracker tracker_;
    std::optional<TqKitShadow> textShadow_;
};
