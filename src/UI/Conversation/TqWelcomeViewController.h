#pragma once

#include "UI/Conversation/TqBaseChatViewController.h"

class QLabel;

// The right side while no conversation is chosen: the welcome picture with
// a title and a tip under it, the block 40 % of the free height below the
// top. The tip is chosen once, when the view is made.
class TqWelcomeViewController final : public TqBaseChatViewController {
    Q_OBJECT

public:
    static constexpr int kImageTextGap = 6;
    static constexpr qreal kTitleFontSize = 18;
    static constexpr qreal kTipFontSize = 12;

    explicit TqWelcomeViewController(std::shared_ptr<TqChatPaneServices> services = {});

    QLabel* lblWelcomeTip() const { return lblWelcomeTip_; }
    QLabel* imageView() const { return imageView_; }
    QLabel* lblWelcome() const { return lblWelcome_; }
    // The distance above the picture, and how often it changed.
    qreal imageTopGap() const { return imageTopGap_; }
    int imageTopGapChanges() const { return imageTopGapChanges_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void place();

    QLabel* lblWelcomeTip_ = nullptr;
    QLabel* imageView_ = nullptr;
    QLabel* lblWelcome_ = nullptr;
    qreal imageTopGap_ = -1;
    int imageTopGapChanges_ = 0;
};
