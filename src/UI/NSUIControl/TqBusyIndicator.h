#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "UI/NSUIControl/TqPinnedPlacement.h"

class QVariantAnimation;

// A small spinning busy indicator of the kit's own (16 × 16): a ring of
// twelve strokes whose brightest stroke turns once a second while it
// animates. It is hidden while stopped.
class TqBusyIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 16;

    explicit TqBusyIndicator(QWidget* parent = nullptr);
    ~TqBusyIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* turn_;
    int phase_ = 0;
};

// One indicator at a time in a view, the way the loading panes and table
// models show one: start() makes it in the given view when there is none
// (a start while one exists restarts that one and ignores the view), stop()
// stops and removes it, and does nothing without one.
class TqBusyIndicatorSlot {
public:
    void start(QWidget* view, TqPin pin);
    void stop();
    TqBusyIndicator* indicator() const { return indicator_; }

private:
    QPointer<TqBusyIndicator> indicator_;
};
