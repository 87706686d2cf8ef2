#pragma once

#include <QtWidgets/QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "UI/ScreenCapture/TqCaptureTypes.h"

class TqKitButton;
class TqKitControl;

// The tool bar of a capture: a dark rounded strip 374 x 42 with the five
// drawing tools, a thin separator and the four commands. It marks the
// drawing tool last chosen, enables undo only while there is something to
// undo, and reports every click by button number (TqCaptureToolType)
// through `toolClick`. Presses and drags on its background go no further,
// so they never start or move a selection behind it. GUI thread.
class TqCaptureToolBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtonSize = 24;
    // From the bar's bottom edge to the buttons' bottom edge.
    static constexpr int kButtonBottom = 8;
    static constexpr std::array<int, 9> kButtonX{20, 57, 94, 131, 168, 219, 256, 293, 330};
    static constexpr int kSeparatorX = 205;

    explicit TqCaptureToolBar(QWidget* parent = nullptr);

    // 374 x 42, whatever the frame.
    static QSize toolbarContentSize();

    // The drawing tool shown as selected: kTqCaptureToolNone until one is
    // chosen, never again after.
    std::int64_t selectedType() const { return selectedType_; }
    // Receives every click, by button number; may be unset.
    std::function<void(std::int32_t)> toolClick;

    // Enables or disables undo; disabling also clears its hover state.
    void setUndobuttonEnable(bool enable);

    // The button of a number (0 to 8), or none.
    TqKitButton* button(std::int32_t type) const;
    QWidget* separator() const { return vlLine_; }

    // A click by its sender: a tool already selected does nothing; another
    // moves the mark and is reported; commands are reported and leave the
    // mark.
    void onButtonClicked(TqKitControl* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layoutButtons();

    std::array<TqKitButton*, 9> buttons_{};
    QWidget* vlLine_ = nullptr;
    std::int64_t selectedType_ = kTqCaptureToolNone;
};
