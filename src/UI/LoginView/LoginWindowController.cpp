/*
 * Provides the frameless login window and ties it to the pane container. The window paints its own
 * background, handles its own dragging and reports showing, hiding and closing through callbacks
 * that the controller installs. Closing only hides it, so the same window and panes come back at
 * the next showing; the dismissing flag tells a close made by the program from one made by the
 * user. Requests from the panes for more room arrive at extendWindow, which animates the height.
 */
#include "UI/LoginView/LoginWindowController.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QCloseEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitTypes.h"

namespace {

// The close button's cross, `size` points square.
QImage closeGlyph(const QColor& color, int size) {
    // Two pixels per point: size 14 gives a 28 × 28 pixel image, and the device pixel ratio lets
    // the painter work in points. The strokes then run between 3.5 and 10.5.
    const qreal scale = 2;
    QImage image(QSize(size, size) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels, so it has to be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = size * 0.25;
    painter.drawLine(QPointF(inset, inset), QPointF(size - inset, size - inset));
    painter.drawLine(QPointF(size - inset, inset), QPointF(inset, size - inset));
    return image;
}

}  // namespace

TqLoginWindow::TqLoginWindow() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The controller owns the window and shows it again after a close, so close() must not delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TqLoginWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgba(kTopColor));
    gradient.setColorAt(1, QColor::fromRgba(kBottomColor));
    painter.fillRect(rect(), gradient);
}

void TqLoginWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Runs inside close(), before Qt hides the window, so onClosedByUser comes ahead of onHidden.
    if (!dismissing && onClosedByUser) {
        onClosedByUser();
    }
}

void TqLoginWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt can also send show and hide events when the window system restores or minimises the
    // window; the container's own flag absorbs repeats.
    if (onShown) {
        onShown();
    }
}

void TqLoginWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onHidden) {
        onHidden();
    }
}

void TqLoginWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Where the platform can move the window itself, it takes over the drag and dragOffset_ stays
    // empty, which keeps mouseMoveEvent out of it.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
    // Fallback drag: a press at (500, 300) on a window at (400, 250) stores (100, 50), and a
    // pointer at (520, 310) then moves the window to (420, 260).
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void TqLoginWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *dragOffset_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TqLoginWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragOffset_.reset();
    QWidget::mouseReleaseEvent(event);
}

LoginWindowController::LoginWindowController(LoginViewController::Environment environment,
                                             std::function<void()> onClosed)
    : onClosed_(std::move(onClosed)) {
    window_ = new TqLoginWindow;
    window_->setObjectName(QStringLiteral("LoginWindow"));
    window_->setWindowTitle(tq::uiText("登录"));
    window_->setFixedSize(kWidth, kHeight);
    window_->onClosedByUser = [this] {
        if (onClosed_) {
            onClosed_();
        }
    };

    // Set before the environment is moved into the container, and replaces whatever the caller had
    // put there.
    environment.extendWindow = [this](bool extend) { extendWindow(extend); };
    loginViewController_ = std::make_unique<LoginViewController>(std::move(environment));
    auto* layout = new QGridLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    // Asking for view() loads the container and shows its first pane; the layout then makes the
    // window the owner of that view.
    layout->addWidget(loginViewController_->view(), 0, 0);

    window_->onShown = [this] { loginViewController_->containerDidAppear(); };
    window_->onHidden = [this] { loginViewController_->containerDidDisappear(); };

    closeButton_ = new TqKitButton(window_);
    closeButton_->setGeometry(10, 10, 14, 14);
    closeButton_->setBackgroundColor(Qt::transparent);
    closeButton_->setImage(closeGlyph(QColor(136, 136, 136), 14), kTqKitStateNormal);
    closeButton_->setImage(closeGlyph(QColor(17, 17, 17), 14), kTqKitStateHover);
    closeButton_->setImage(closeGlyph(QColor(17, 17, 17), 14), kTqKitStateHighlighted);
    closeButton_->setToolTip(tq::uiText("关闭"));
    // Closes without setting dismissing, so this counts as the user's close and onClosed_ runs.
    closeButton_->addBlock([this](TqKitEventMask) { window_->close(); }, kTqKitEventLeftClick);
    // The container's view fills the whole window, so the button has to lie above it to be seen
    // and clicked.
    closeButton_->raise();
}

LoginWindowController::~LoginWindowController() {
    // The callbacks capture `this`, so they are cleared before the window goes. Deleting it here,
    // in the destructor's body, means loginViewController_ still exists while its view is
    // destroyed.
    if (window_) {
        window_->onClosedByUser = nullptr;
        window_->onShown = nullptr;
        window_->onHidden = nullptr;
    }
    // The window owns the container's view.
    delete window_.data();
}

void LoginWindowController::initAndShowWindow() {
    if (!window_) {
        return;
    }
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = window_->frameGeometry();
        // Centres on the area left free by taskbars and the like. This happens at every call, even
        // when the window is already visible and the user has moved it.
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LoginWindowController::showLoginWindow() { initAndShowWindow(); }

void LoginWindowController::loginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) {
    // Showing first lets the previous pane hear that it is back before the switch to the password
    // pane hides it, which keeps its notices paired.
    initAndShowWindow();
    loginViewController_->loginSpecificOrg(org);
}

void LoginWindowController::dismissLoginWindow() {
    if (!window_) {
        return;
    }
    // close() delivers its event before returning, so the flag needs to cover just this one call.
    window_->dismissing = true;
    window_->close();
    window_->dismissing = false;
}

bool LoginWindowController::isResizing() const {
    return resize_ && resize_->state() == QAbstractAnimation::Running;
}

void LoginWindowController::extendWindow(bool extend) {
    if (!window_) {
        return;
    }
    // Steps add up on the target, not on the current height. With a step of 60, a shrink asked for
    // when a growth has covered only 25 returns to the starting height; counting from the window
    // would end 35 below it.
    targetHeight_ += extend ? kExtendStep : -kExtendStep;
    if (resize_ == nullptr) {
        resize_ = new QVariantAnimation(window_);
        resize_->setDuration(kExtendMilliseconds);
        resize_->setEasingCurve(QEasingCurve::InOutQuad);
        QObject::connect(resize_, &QVariantAnimation::valueChanged, window_,
                         [window = window_.data()](const QVariant& value) {
                             // Qt keeps the top-left corner: the top edge
                             // stays where it is.
                             window->setFixedHeight(value.toInt());
                         });
    }
    // start() has no effect on a running animation, so it is stopped first. Beginning at the
    // present height lets a change of direction continue without a jump.
    resize_->stop();
    resize_->setStartValue(window_->height());
    resize_->setEndValue(targetHeight_);
    resize_->start();
}

#include "moc_LoginWindowController.cpp"
