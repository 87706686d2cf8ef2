#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "UI/LoginView/LoginUIProtocol.h"
#include "UI/NSUIControl/TqViewController.h"

class LocalOrganization;

// The pane container of the login window: it shows exactly one of the four
// panes of LoginUIProtocol::Pane at a time and switches when a pane asks.
//
// - The first pane is decided once, when the view loads: the QR-code pane
//   after a last login by code (login type 1), else the password pane.
// - A pane is made (by its factory in Environment) the first time it is
//   shown and kept; switching away only hides its view. Every time a pane
//   is shown its own call runs: showQRLogin, startAutoLogin or
//   showRegisterView with the password pane's organisation.
// - paneDidShow/paneDidHide reach the pane on screen at every switch and
//   when the window hides and shows again (containerDidAppear/Disappear).
// - A cancel cancels the login that a pane reported by loginDidStart,
//   whichever pane started it, and returns to the password pane.
//
// The panes' views fill the container's view. GUI thread only.
class LoginViewController final : public TqViewController, public LoginUIProtocol {
    Q_OBJECT

public:
    struct Environment {
        // The type of the last successful login: 1 QR code, else password.
        std::function<std::int64_t()> loginType;
        // Drops the pending answer of the organisation's running login.
        std::function<void(const std::shared_ptr<LocalOrganization>&)> cancelLogin;
        // The window grows (true) or shrinks (false) by 60 at its bottom.
        std::function<void(bool)> extendWindow;
        // The panes, made at their first showing.
        std::function<std::unique_ptr<TqAccountLoginPane>()> makeAccountPane;
        std::function<std::unique_ptr<TqQRLoginPane>()> makeQRPane;
        std::function<std::unique_ptr<TqAutoLoginPane>()> makeAutoPane;
        std::function<std::unique_ptr<TqRegisterPane>()> makeRegisterPane;

        // The business layer's settings and account bus, and the four panes.
        static Environment standard();
    };

    explicit LoginViewController(Environment environment);
    ~LoginViewController() override;

    // --- LoginUIProtocol ---
    void switchView(std::int64_t pane) override;
    void loginRegisteredWithPassword(const std::string& password) override;
    void onLoginCancel() override;
    void onMoreWindowExtend(bool extend) override;
    void loginDidStart(const std::shared_ptr<LocalOrganization>& org) override;

    // The password pane, showing that organisation.
    void loginSpecificOrg(const std::shared_ptr<LocalOrganization>& org);

    void showAccountView();
    void showQRLoginView();
    void showAutoLoginView();
    void showRegisterView();
    // Hides every pane made so far.
    void hiddenAll();

    // The window was shown again / closed: the pane on screen hears of it.
    void containerDidAppear();
    void containerDidDisappear();

    // The pane on screen (-1 before the view loaded).
    std::int64_t currentPane() const { return current_; }
    // The organisation of the running login, if a pane reported one.
    const std::shared_ptr<LocalOrganization>& runningLogin() const { return runningLogin_; }

    // The panes made so far (null until first shown).
    TqAccountLoginPane* accountViewController() const { return account_.get(); }
    TqQRLoginPane* qrViewController() const { return qr_.get(); }
    TqAutoLoginPane* autoViewController() const { return auto_.get(); }
    TqRegisterPane* registerViewController() const { return register_.get(); }

protected:
    void viewDidLoad() override;

private:
    // Hides the others, makes the pane when needed and shows it.
    template <class PaneType>
    PaneType* showPane(std::unique_ptr<PaneType>& slot,
                       const std::function<std::unique_ptr<PaneType>()>& make, std::int64_t number);
    TqLoginPane* paneAt(std::int64_t number) const;

    Environment env_;
    std::unique_ptr<TqAccountLoginPane> account_;
    std::unique_ptr<TqQRLoginPane> qr_;
    std::unique_ptr<TqAutoLoginPane> auto_;
    std::unique_ptr<TqRegisterPane> register_;
    std::int64_t current_ = -1;
    bool currentNotified_ = false;
    std::shared_ptr<LocalOrganization> runningLogin_;
};
