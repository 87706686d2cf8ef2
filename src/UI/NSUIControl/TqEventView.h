#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

class QMouseEvent;

// Hears the left presses on a TqEventView.
class TqEventViewDelegate {
public:
    virtual void viewMouseDown(QMouseEvent* event) = 0;

protected:
    ~TqEventViewDelegate() = default;
};

// A view that reports left presses to its delegate instead of passing them
// on, swallows right presses, and fills itself with a colour when given
// one. The delegate is not owned and clears itself before it goes.
class TqEventView : public QWidget {
    Q_OBJECT

public:
    explicit TqEventView(QWidget* parent = nullptr);

    const std::optional<QColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<QColor> color);

    TqEventViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TqEventViewDelegate* delegate) { delegate_ = delegate; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<QColor> backgroundColor_;
    TqEventViewDelegate* delegate_ = nullptr;
};
