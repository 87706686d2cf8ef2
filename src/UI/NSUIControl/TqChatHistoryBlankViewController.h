#pragma once

#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqImageViewAnimation;

// The empty state of a list: the shared "no messages" picture with a tip
// under it that the owner sets, placed a little above the middle of the
// view (nearer the top for tall pictures).
class TqChatHistoryBlankViewController : public TqViewController {
    Q_OBJECT

public:
    explicit TqChatHistoryBlankViewController(QObject* parent = nullptr);

    // The tip under the picture (made with the view).
    QLabel* lblWelcomeTip();
    // The picture view; owners may show another picture in it.
    TqImageViewAnimation* imageView();
    // The distance of the picture from the view's top.
    qreal topGap() const { return topGap_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    QLabel* lblWelcomeTip_ = nullptr;
    TqImageViewAnimation* imageView_ = nullptr;
    qreal topGap_ = 0;
};
