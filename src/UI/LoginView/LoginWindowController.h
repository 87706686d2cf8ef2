#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "UI/LoginView/LoginViewController.h"
#include "UI/Main/TqShellWindows.h"

#include <QtCore/QVariantAnimation>
class TqKitButton;

// The login window itself: fixed size, no system frame, a white-to-grey
// gradient, its own close button only, moved by dragging its background.
class TqLoginWindow final : public QWidget {
    Q_OBJECT

public:
    TqLoginWindow();

    // The white top and grey bottom of the gradient.
    static constexpr QRgb kTopColor = 0xffffffff;
    static constexpr QRgb kBottomColor = 0xfff2f2f6;

    std::function<void()> onClosedByUser;
    std::function<void()> onShown;
    std::function<void()> onHidden;
    // While set, a close is the application's own (never the user's).
    bool dismissing = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The offset of the pointer from the window's corner while dragged by
    // hand (where the window system does not move it).
    std::optional<QPoint> dragOffset_;
};

// Owns the login window and its pane container (LoginViewController). Made
// once by the application delegate and kept: the window and the panes made
// so far survive between showings.
//
// - showLoginWindow / loginSpecificOrg: centred, in front and active; the
//   second also ends on the password pane with that organisation.
// - dismissLoginWindow: the application's own close after a login; it
//   never counts as the user closing the window.
// - The user closing the window (its close button, or the window system)
//   calls `onClosed`, which quits the application when no main window
//   exists (the delegate decides).
// - extendWindow: 60 taller or shorter, the top edge fixed, animated;
//   calls that come while the window still moves count from where it is
//   going, so taller then shorter always comes back to the same frame.
class LoginWindowController final : public QObject, public TqShellLoginWindow {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 440;
    static constexpr int kExtendStep = 60;
    static constexpr int kExtendMilliseconds = 200;

    LoginWindowController(LoginViewController::Environment environment,
                          std::function<void()> onClosed);
    ~LoginWindowController() override;

    // --- TqShellLoginWindow ---
    QWidget* window() override { return window_; }
    void showLoginWindow() override;
    void loginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) override;
    void dismissLoginWindow() override;

    // Centres the window and brings it in front, active.
    void initAndShowWindow();
    // Grows (true) or shrinks (false) the window by kExtendStep at its
    // bottom.
    void extendWindow(bool extend);
    // The height the window has or is moving to.
    int targetHeight() const { return targetHeight_; }
    bool isResizing() const;

    LoginViewController* loginViewController() const { return loginViewController_.get(); }
    TqKitButton* closeButton() const { return closeButton_; }

private:
    QPointer<TqLoginWindow> window_;
    std::unique_ptr<LoginViewController> loginViewController_;
    TqKitButton* closeButton_ = nullptr;
    QPointer<QVariantAnimation> resize_;
    int targetHeight_ = kHeight;
    std::function<void()> onClosed_;
};
