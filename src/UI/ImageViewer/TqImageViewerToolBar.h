#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>

class TqKitButton;
class TqKitLabel;
class TqBackgroundColorView;

// What the tool bar's buttons ask of its owner.
class TqImageViewerToolBarDelegate {
public:
    virtual ~TqImageViewerToolBarDelegate() = default;
    // `code`: TqImageViewerToolBar's codes; `state` YES for every button
    // but the fit / actual-size one, which passes its new state.
    virtual void onToolBarButtonClick(std::uint64_t code, bool state) = 0;
};

// The bar at the bottom of the image viewer (400 × 45): save as, rotate,
// zoom out, the zoom percentage, zoom in, and the button that offers actual
// size (state NO) or the fit to the window (state YES), on a dark
// translucent background whose two top corners are rounded.
class TqImageViewerToolBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 45;
    static constexpr int kCornerRadius = 8;

    enum Code : std::uint64_t {
        kCodeDownload = 0,
        kCodeRotate = 1,
        kCodeEnlarge = 2,
        kCodeShrink = 3,
        kCodeFunction = 4,
    };

    explicit TqImageViewerToolBar(QWidget* parent = nullptr);
    ~TqImageViewerToolBar() override;

    TqImageViewerToolBarDelegate* delegate() const { return delegate_; }
    void setDelegate(TqImageViewerToolBarDelegate* delegate) { delegate_ = delegate; }

    bool functionState() const { return functionState_; }
    bool isFunctionEnable() const { return functionEnable_; }
    // The images of that state on the fit / actual-size button; the state
    // itself stays.
    void setFunctionState(bool state);
    // State NO, images untouched.
    void clear() { functionState_ = false; }
    // The five buttons enabled or not; the percentage at full or a fifth of
    // its opacity.
    void setFunctionEnable(bool enable);
    void setScaleText(const QString& text);
    QString scaleText() const;
    // The percentage label's opacity.
    qreal scaleOpacity() const { return scaleOpacity_; }

    void onDownLoadClick();
    void onRotateClick();
    void onEnlargeClick();
    void onShinkClick();
    void onFunctionClick();

    TqKitButton* downLoad() const { return downLoad_; }
    TqKitButton* turnRound() const { return turnRound_; }
    TqKitButton* smaller() const { return smaller_; }
    TqKitButton* bigger() const { return bigger_; }
    TqKitButton* function() const { return function_; }
    TqKitLabel* scalePercentLabel() const { return scalePercentLabel_; }
    TqBackgroundColorView* downLoadSplitTurnRound() const { return downLoadSplitTurnRound_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tell(std::uint64_t code, bool state);

    bool functionState_ = false;
    bool functionEnable_ = true;
    qreal scaleOpacity_ = 1.0;
    TqImageViewerToolBarDelegate* delegate_ = nullptr;
    TqKitButton* downLoad_;
    TqKitButton* turnRound_;
    TqKitButton* smaller_;
    TqKitButton* bigger_;
    TqKitButton* function_;
    TqKitLabel* scalePercentLabel_;
    TqBackgroundColorView* downLoadSplitTurnRound_;
};
