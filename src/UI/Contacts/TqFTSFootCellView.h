#pragma once

#include <memory>

#include "UI/NSUIControl/TqTableCellView.h"

class QLabel;
class TqTimer;

// The last row of an opened section of the search popup while its next
// page loads: "加载中" with none to three dots, the next every 0.5 s on the
// clock seam, grey, centred, filling the cell. The text moves only while
// the row is on screen: its timer starts when the cell shows and stops
// when it is hidden, reused (prepareForReuse) or taken out of its table.
class TqFTSFootCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqFTSFootCellView";

    explicit TqFTSFootCellView(QWidget* parent = nullptr);
    ~TqFTSFootCellView() override;

    QLabel* loadingTextField() const { return loadingTextField_; }
    bool isAnimating() const;
    // The cell is taken for another row: the old schedule ends and the
    // text starts over (at once when the cell is on screen, else when it
    // shows).
    void prepareForReuse();
    // One step of the text: the current one shown, the next one chosen.
    void timerRefresh();

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void startAnimation();
    void stopAnimation();

    QLabel* loadingTextField_ = nullptr;
    std::unique_ptr<TqTimer> timer_;
    int step_ = 0;
};
