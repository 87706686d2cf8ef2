#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

#include "Platform/TqClock.h"

class TqBackgroundColorView;
class TqRectProgressIndicator;
class TqTimer;

// Told when a loading bar begins and finishes.
class TqRectProgressIndicatorDelegate {
public:
    virtual ~TqRectProgressIndicatorDelegate() = default;
    virtual void progressIndicatorDidBeginLoading(TqRectProgressIndicator* /*indicator*/) {}
    virtual void progressIndicatorDidFinishLoading(TqRectProgressIndicator* /*indicator*/) {}
};

// A thin blue bar along the top edge of a view for loading of unknown
// length. Loads nest: the first start shows the view and lets the bar creep
// towards the end (a tenth of the rest every 0.5 s, stopping a little past
// 0.95); the last stop fills it and hides the view 0.25 s later. A start
// during those 0.25 s keeps the view shown. Times run on the clock seam.
class TqRectProgressIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarHeight = 3;
    static constexpr double kCreepInterval = 0.5;
    static constexpr double kHideDelay = 0.25;

    // Starts hidden.
    explicit TqRectProgressIndicator(QWidget* parent = nullptr);
    ~TqRectProgressIndicator() override;

    void startLoading();
    void stopLoading();
    // The bar's share of the width (at most 1).
    float progress() const { return progress_; }
    void setProgress(float progress);
    std::int32_t count() const { return count_; }
    bool isCreeping() const;
    TqBackgroundColorView* progressBar() const { return progressBar_; }
    TqRectProgressIndicatorDelegate* delegate() const { return delegate_; }
    void setDelegate(TqRectProgressIndicatorDelegate* delegate) { delegate_ = delegate; }

    void hideSelf() { hide(); }
    // One step of the creeping bar.
    void timeRefresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TqBackgroundColorView* progressBar_;
    float progress_ = 0;
    std::int32_t count_ = 0;
    std::unique_ptr<TqTimer> timer_;
    TqTimerHandle pendingHide_;
    TqRectProgressIndicatorDelegate* delegate_ = nullptr;
};
