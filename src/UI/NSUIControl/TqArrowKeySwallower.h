#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

// While it lives, swallows the up- and down-arrow keys aimed at one window
// (any widget in it) and lets every other key pass: a drop-down list keeps
// its selection where the host put it. Destroying it removes the watch.
// The GUI thread only.
class TqArrowKeySwallower final : public QObject {
public:
    explicit TqArrowKeySwallower(QWidget* window);
    ~TqArrowKeySwallower() override;

    TqArrowKeySwallower(const TqArrowKeySwallower&) = delete;
    TqArrowKeySwallower& operator=(const TqArrowKeySwallower&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};
