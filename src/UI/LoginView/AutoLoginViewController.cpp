/*
 * Builds the progress pane and keeps its ring turning while the pane is on screen. Every start
 * goes through startAutoLogin, which queues showLoginingAnim on the event loop, and paneDidHide
 * both stops the ring and makes starts still queued void through the hidings_ count. One looping
 * animation feeds angles to TqTurningImageView, which repaints itself for each one. The cancel
 * button only passes the click on to the delegate.
 */
#include "UI/LoginView/AutoLoginViewController.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

#include <numbers>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitTypes.h"
#include "UI/NSUIControl/TqBorderOverlay.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

const QColor kPaneTextColor(17, 17, 17);

// One whole turn, at the pane's speed.
constexpr int kTurnMilliseconds = static_cast<int>(
    2 * std::numbers::pi / AutoLoginViewController::kRadiansPerSecond * 1000 + 0.5);

}  // namespace

TqTurningImageView::TqTurningImageView(QWidget* parent) : QWidget(parent) {
    // Mouse events over the ring go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TqTurningImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void TqTurningImageView::setAngle(qreal degrees) {
    angle_ = degrees;
    update();
}

void TqTurningImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // QRectF gives the true middle. For a 92 × 92 widget that is (46, 46), while the integer
    // QRect::center() would give (45, 45) and make the ring wobble as it turns.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    // Positive degrees turn clockwise in Qt's y-down coordinates.
    painter.rotate(angle_);
    // The transforms apply to the drawing in reverse order: centre to origin, turn, then back.
    // Without this step the picture would swing about its own top-left corner.
    painter.translate(-centre);
    painter.drawImage(QRectF(rect()), image_);
}

AutoLoginViewController::AutoLoginViewController() = default;

AutoLoginViewController::~AutoLoginViewController() = default;

QImage AutoLoginViewController::createImageWithColor(const QColor& color) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

void AutoLoginViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("AutoLoginPane"));

    auto* logo = new TqKitImageView(TqKitImage(tq::images::imgLoginLogo()), root);
    logo->resize(90, 90);
    logoImageView_ = logo;

    logoAnimBgView_ = new TqTurningImageView(root);
    logoAnimBgView_->setImage(tq::images::imgLoginLogoAnimBg());
    logoAnimBgView_->resize(92, 92);
    // A later sibling stacks above an earlier one, so without this the ring would cover the logo.
    logoAnimBgView_->lower();

    hintTextField_ = new TqKitLabel(tq::uiText("正在登录..."), root);
    hintTextField_->setFont(tq::kitFont(14));
    hintTextField_->setTextColor(kPaneTextColor);
    // Needs the text and font set before it; viewDidLayout centres the label by the width found
    // here.
    hintTextField_->adjustSize();

    loginButton_ = new TqKitButton(root);
    loginButton_->resize(220, 34);
    loginButton_->setBackgroundImage(createImageWithColor(Qt::white), kTqKitStateNormal);
    loginButton_->setBackgroundImage(createImageWithColor(QColor(216, 216, 216)),
                                     kTqKitStateHighlighted);
    loginButton_->setBackgroundImage(createImageWithColor(QColor(255, 255, 255, 128)),
                                     kTqKitStateDisabled);
    loginButton_->setTitleFont(tq::kitFont(15), kTqKitStateNormal);
    loginButton_->setTitle(tq::uiText("取消"), kTqKitStateNormal);
    loginButton_->setTitleColor(kPaneTextColor, kTqKitStateNormal);
    loginButton_->setTitleColor(kPaneTextColor, kTqKitStateHighlighted);
    loginButton_->setTitleColor(QColor(17, 17, 17, 128), kTqKitStateDisabled);
    loginButton_->setCornerRadius(3);
    tq::addBorder(loginButton_, QColor(215, 215, 219), 1, 3);
    loginButton_->addBlock([this](TqKitEventMask) { onCancelClick(); }, kTqKitEventLeftClick);

    viewDidLayout();
}

void AutoLoginViewController::viewDidLayout() {
    if (logoImageView_ == nullptr) {
        return;
    }
    // In a view 280 wide, centreX is 140: the logo goes to x 95, the ring to (94, 98), one pixel
    // out on each side, and the button to x 30. The text's top is at 99 + 90 + 55 = 244.
    const int centreX = view()->width() / 2;
    logoImageView_->move(centreX - 45, 99);
    logoAnimBgView_->move(logoImageView_->x() - 1, logoImageView_->y() - 1);
    hintTextField_->move(centreX - hintTextField_->width() / 2, logoImageView_->y() + 90 + 55);
    loginButton_->move(centreX - 110, 316);
}

void AutoLoginViewController::startAutoLogin() {
    // The lambda keeps the count as it was when queued. If it was 2 and a hide makes it 3, the
    // start does nothing, while a start queued by the next showing carries 3 and runs. Passing
    // `this` as context drops the call if the controller is destroyed first.
    QTimer::singleShot(0, this, [this, hidings = hidings_] {
        if (hidings == hidings_) {
            showLoginingAnim();
        }
    });
}

// When the window reappears on this pane, the container calls only paneDidShow, so the start has
// to be made here too.
void AutoLoginViewController::paneDidShow() { startAutoLogin(); }

void AutoLoginViewController::paneDidHide() {
    ++hidings_;
    if (ring_ != nullptr) {
        ring_->stop();
    }
}

void AutoLoginViewController::showLoginingAnim() {
    view();
    logoAnimBgView_->show();
    if (ring_ == nullptr) {
        // The ring view owns the animation, so the pointer captured below can't outlive its
        // target, and the QPointer ring_ becomes null when both are gone.
        ring_ = new QVariantAnimation(logoAnimBgView_);
        ring_->setStartValue(0.0);
        ring_->setEndValue(360.0);
        // 2π / 4.5 × 1000 is about 1396.26; adding 0.5 before the cut to int rounds it to 1396 ms.
        ring_->setDuration(kTurnMilliseconds);
        // Loops until stopped; 0 and 360 degrees draw the same picture, so the seam doesn't show.
        ring_->setLoopCount(-1);
        QObject::connect(
            ring_, &QVariantAnimation::valueChanged, logoAnimBgView_,
            [view = logoAnimBgView_](const QVariant& value) { view->setAngle(value.toReal()); });
    }
    // Starting again replaces the running turn: there is only ever one.
    ring_->stop();
    ring_->start();
}

void AutoLoginViewController::onCancelClick() {
    if (delegate_ != nullptr) {
        delegate_->onLoginCancel();
    }
}

#include "moc_AutoLoginViewController.cpp"
