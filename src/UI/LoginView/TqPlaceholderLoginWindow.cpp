#include "UI/LoginView/TqPlaceholderLoginWindow.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "Controls/TqKit.h"

namespace {

// Tells its owner when the user closes it.
class ClosingWindow final : public QWidget {
public:
    explicit ClosingWindow(std::function<void()> closed) : closed_(std::move(closed)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (closed_) {
            closed_();
        }
    }

private:
    std::function<void()> closed_;
};

}  // namespace

TqPlaceholderLoginWindow::TqPlaceholderLoginWindow(std::function<void()> onClosed)
    : onClosed_(std::move(onClosed)) {
    auto* window = new ClosingWindow([this] {
        if (!dismissing_ && onClosed_) {
            onClosed_();
        }
    });
    window->setWindowTitle(tq::uiText("登录"));
    window->setFixedSize(300, 400);
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(tq::uiText("登录"), window);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(tq::kitFont(18));
    layout->addWidget(label);
    window_ = window;
}

TqPlaceholderLoginWindow::~TqPlaceholderLoginWindow() { delete window_.data(); }

QWidget* TqPlaceholderLoginWindow::window() { return window_; }

void TqPlaceholderLoginWindow::showLoginWindow() {
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
}

void TqPlaceholderLoginWindow::loginSpecificOrg(const std::shared_ptr<LocalOrganization>&) {
    showLoginWindow();
}

void TqPlaceholderLoginWindow::dismissLoginWindow() {
    if (window_) {
        dismissing_ = true;
        window_->close();
        dismissing_ = false;
    }
}
