#pragma once

#include <QtCore/QObject>

#include "UI/NSUIControl/TqBusyIndicator.h"
#include "UI/NSUIControl/TqViewController.h"

class QWidget;

// The base of the view controllers that show a small busy indicator in the
// middle of a view while something loads (the group-creation panes): a
// view controller like any other (its view, its organisation), with one
// indicator at a time, centred in the view it was started in (its own view
// or any other) and kept centred while that view resizes. GUI thread only.
class TqViewIndicatorController : public TqViewController {
    Q_OBJECT

public:
    explicit TqViewIndicatorController(QObject* parent = nullptr);
    ~TqViewIndicatorController() override;

    // Makes the indicator in `view` unless one exists (then `view` is
    // ignored and that one turns again), and starts it turning.
    void startLoadingIndicator(QWidget* view);
    // Stops and removes the indicator; nothing without one.
    void stopLoadingIndicator();
    // The indicator while one is shown, else null.
    TqBusyIndicator* progressIndicator() const { return indicator_.indicator(); }

private:
    TqBusyIndicatorSlot indicator_;
};
