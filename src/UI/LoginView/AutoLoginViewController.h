#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>

#include "UI/LoginView/LoginUIProtocol.h"
#include "UI/NSUIControl/TqViewController.h"

#include <QtCore/QVariantAnimation>
class TqKitButton;
class TqKitLabel;

// A picture turned about its centre by `angle` degrees, clockwise on
// screen: the ring behind the logo.
class TqTurningImageView final : public QWidget {
    Q_OBJECT

public:
    explicit TqTurningImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    qreal angle() const { return angle_; }
    void setAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    qreal angle_ = 0;
};

// The pane shown while a login runs (pane 2 of the login window): the logo
// with a ring turning clockwise behind it at 4.5 radians a second, the text
// "正在登录..." and a cancel button that tells the container. It does no
// login work itself.
class AutoLoginViewController final : public TqViewController, public TqAutoLoginPane {
    Q_OBJECT

public:
    // The ring's speed: 4.5 radians a second, one turn in about 1.4 s.
    static constexpr double kRadiansPerSecond = 4.5;

    AutoLoginViewController();
    ~AutoLoginViewController() override;

    // --- TqAutoLoginPane ---
    QWidget* paneView() override { return view(); }
    void setDelegate(LoginUIProtocol* delegate) override { delegate_ = delegate; }
    // Queues showLoginingAnim on the main queue (after this pass of the
    // loop); dropped when the pane is hidden before it runs.
    void startAutoLogin() override;
    // The ring turns only while the pane is on screen: shown (again), it
    // starts; hidden (another pane, or the window closed after the
    // login), it stops.
    void paneDidShow() override;
    void paneDidHide() override;

    // Shows the ring and (re)starts its turn: one rotation however often
    // it is called.
    void showLoginingAnim();
    void onCancelClick();

    // A 1 × 1 picture of the colour (stretched by the button).
    static QImage createImageWithColor(const QColor& color);

    QWidget* logoImageView() const { return logoImageView_; }
    TqTurningImageView* logoAnimBgView() const { return logoAnimBgView_; }
    TqKitLabel* hintTextField() const { return hintTextField_; }
    TqKitButton* loginButton() const { return loginButton_; }
    // The ring's rotation (null until first started).
    QVariantAnimation* ringAnimation() const { return ring_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    LoginUIProtocol* delegate_ = nullptr;
    QWidget* logoImageView_ = nullptr;
    TqTurningImageView* logoAnimBgView_ = nullptr;
    TqKitLabel* hintTextField_ = nullptr;
    TqKitButton* loginButton_ = nullptr;
    QPointer<QVariantAnimation> ring_;
    // Counts the hidings, so that a start queued before one is dropped.
    std::uint64_t hidings_ = 0;
};
