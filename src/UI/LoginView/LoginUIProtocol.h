#pragma once

#include <cstdint>
#include <memory>
#include <string>

class LocalOrganization;
class QWidget;
class TqOrganization;

// How the login panes talk to their container (LoginViewController). The
// panes never talk to each other: each holds the container as its delegate
// and asks it for the next pane, a login with a new password, a cancel or
// a taller window. Everything runs on the GUI thread.
class LoginUIProtocol {
public:
    // The pane numbers of switchView().
    enum Pane : std::int64_t {
        kPanePassword = 0,
        kPaneQRCode = 1,
        kPaneProgress = 2,
        kPaneRegister = 3,
    };

    virtual ~LoginUIProtocol() = default;

    // Shows pane `pane`; a number outside 0…3 is ignored, as is the
    // registration pane asked for while it shows.
    virtual void switchView(std::int64_t pane) = 0;
    // The registration succeeded: the password pane logs in with it.
    virtual void loginRegisteredWithPassword(const std::string& password) = 0;
    // The user cancelled on the progress pane: back to the password pane,
    // and the login that is running (see loginDidStart) is cancelled.
    virtual void onLoginCancel() = 0;
    // The window grows (true) or shrinks (false) by 60 at its bottom.
    virtual void onMoreWindowExtend(bool extend) = 0;
    // A pane started a login of `org` (password or QR code), so that a
    // cancel reaches the right organisation. The record ends when a pane
    // other than the progress pane is shown or the cancel was made.
    virtual void loginDidStart(const std::shared_ptr<LocalOrganization>& org) = 0;
};

// What the container asks of every pane. A pane is made the first time it
// is shown and kept as long as the container; the container owns it.
class TqLoginPane {
public:
    virtual ~TqLoginPane() = default;

    // The pane's view, made on the first call; the container puts it in
    // its own view, which then owns it.
    virtual QWidget* paneView() = 0;
    // The container, set once when the pane is made (never null).
    virtual void setDelegate(LoginUIProtocol* delegate) = 0;
    // Each time the pane becomes the one on screen (also when the window is
    // shown again on it), and each time it stops being on screen (another
    // pane, or the window closed). Calls come in pairs: show, hide, show…
    virtual void paneDidShow() {}
    virtual void paneDidHide() {}
    // The user cancelled the running login on the progress pane: a pane
    // whose login is still on its way drops what comes back for it.
    virtual void loginWasCancelled() {}
};

// Pane 0: phone number, password and organisation.
class TqAccountLoginPane : public TqLoginPane {
public:
    // Shows the organisation in the list and prepares its login.
    virtual void showLoginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) = 0;
    // The registration pane registered this password: mark the organisation
    // registered, fill the password and log in.
    virtual void loginCurrentOrgWithPassword(const std::string& password) = 0;
    // The organisation chosen in the pane (null when none).
    virtual std::shared_ptr<TqOrganization> selectedOrg() const = 0;
};

// Pane 1: login by a code scanned on the phone. It observes the code's
// server events between paneDidShow() and paneDidHide().
class TqQRLoginPane : public TqLoginPane {
public:
    // Resets the pane and fetches a new code; called every time it is shown.
    virtual void showQRLogin() = 0;
};

// Pane 2: the turning logo while a login runs.
class TqAutoLoginPane : public TqLoginPane {
public:
    // (Re)starts the turning ring; called every time it is shown.
    virtual void startAutoLogin() = 0;
};

// Pane 3: registration by SMS code.
class TqRegisterPane : public TqLoginPane {
public:
    // Resets the pane and asks an SMS code for the organisation.
    virtual void showRegisterView(const std::shared_ptr<TqOrganization>& org) = 0;
};
