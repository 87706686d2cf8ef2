#pragma once

#include <QtWidgets/QScrollArea>

// Hears a TqScrollView's wheel scrolling at its ends; every operation is
// optional (the defaults do nothing).
class TqScrollViewDelegate {
public:
    // The view was at its top and the wheel went up.
    virtual void scrollToTop() {}
    // The wheel went down with the view at its bottom, or with content that
    // does not scroll.
    virtual void scrollToBottom() {}
    // Every vertical (horizontal) wheel step; true for up (left).
    virtual void vertScrollChange(bool up) { (void)up; }
    virtual void horzScrollChange(bool left) { (void)left; }

protected:
    ~TqScrollViewDelegate() = default;
};

// A scroll area that reports wheel scrolling to its delegate after it has
// scrolled as every scroll area does: the lists page in older entries when
// their top is reached. The delegate is not owned and clears itself before
// it goes.
class TqScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit TqScrollView(QWidget* parent = nullptr);

    TqScrollViewDelegate* tqdelegate() const { return tqdelegate_; }
    void setTqdelegate(TqScrollViewDelegate* delegate) { tqdelegate_ = delegate; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    TqScrollViewDelegate* tqdelegate_ = nullptr;
};
