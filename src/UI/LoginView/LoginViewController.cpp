/*
 * Keeps the login panes in one grid cell and decides which of them is visible. Every switch passes
 * through showPane, which takes leave of the old pane, makes the new one if needed and announces
 * it; the caller then makes the call particular to that pane. current_ and currentNotified_ are
 * shared with the window's appear and disappear calls, so that a pane's show and hide notices
 * alternate. runningLogin_ carries a reported login from loginDidStart to onLoginCancel.
 */
#include "UI/LoginView/LoginViewController.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QWidget>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "UI/LoginView/AutoLoginViewController.h"
#include "UI/LoginView/QRLoginViewController.h"
#include "UI/LoginView/TqAccountRegisterViewController.h"

// Leaves extendWindow empty: LoginWindowController fills it in, and until then onMoreWindowExtend
// does nothing.
LoginViewController::Environment LoginViewController::Environment::standard() {
    Environment env;
    env.loginType = [] { return TqBuzManager::share().globalSettingsBuz().loginType(); };
    env.cancelLogin = [](const std::shared_ptr<LocalOrganization>& org) {
        TqBuzManager::share().accountBuz().cancelLogin(org);
    };
    env.makeAccountPane = [] {
        return std::make_unique<AccountLoginViewController>(TqAccountLoginServices::standard());
    };
    env.makeQRPane = [] {
        return std::make_unique<QRLoginViewController>(TqQRLoginServices::standard());
    };
    env.makeAutoPane = [] { return std::make_unique<AutoLoginViewController>(); };
    env.makeRegisterPane = [] {
        return std::make_unique<TqAccountRegisterViewController>(
            TqAccountRegisterServices::standard());
    };
    return env;
}

LoginViewController::LoginViewController(Environment environment) : env_(std::move(environment)) {}

LoginViewController::~LoginViewController() = default;

void LoginViewController::viewDidLoad() {
    // Must be in place before switchView below, because showPane puts each new pane's view into
    // this layout.
    auto* layout = new QGridLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a loginType function the type counts as 0, which leads to the password pane.
    const std::int64_t type = env_.loginType ? env_.loginType() : 0;
    switchView(type == 1 ? kPaneQRCode : kPanePassword);
}

// Null means either that the pane hasn't been made yet or that the number names none, such as the
// initial -1; callers have to check.
TqLoginPane* LoginViewController::paneAt(std::int64_t number) const {
    switch (number) {
        case kPanePassword:
            return account_.get();
        case kPaneQRCode:
            return qr_.get();
        case kPaneProgress:
            return auto_.get();
        case kPaneRegister:
            return register_.get();
        default:
            return nullptr;
    }
}

void LoginViewController::hiddenAll() {
    // The flag is cleared before the call, so a nested hide can't notify the pane twice. If the
    // window had already disappeared, the flag is false and the pane isn't told again.
    if (TqLoginPane* shown = paneAt(current_); shown != nullptr && currentNotified_) {
        currentNotified_ = false;
        shown->paneDidHide();
    }
    for (TqLoginPane* pane :
         {static_cast<TqLoginPane*>(account_.get()), static_cast<TqLoginPane*>(qr_.get()),
          static_cast<TqLoginPane*>(auto_.get()), static_cast<TqLoginPane*>(register_.get())}) {
        if (pane != nullptr) {
            pane->paneView()->hide();
        }
    }
}

template <class PaneType>
PaneType* LoginViewController::showPane(std::unique_ptr<PaneType>& slot,
                                        const std::function<std::unique_ptr<PaneType>()>& make,
                                        std::int64_t number) {
    // Comes before hiddenAll because the first call can load the view, and viewDidLoad itself
    // shows a first pane, which then has to be hidden again. Showing the pane that is already
    // current gives it a hide followed by a show.
    QWidget* container = view();
    hiddenAll();
    if (!slot) {
        if (!make) {
            TQLOG_ERROR("LoginViewController: no pane %lld to make",
                        static_cast<long long>(number));
            // The old pane is hidden by now, so no pane is current and later window notices reach
            // nobody.
            current_ = -1;
            return nullptr;
        }
        slot = make();
        // The pane gets its container before paneView() builds its view.
        slot->setDelegate(this);
        QWidget* paneView = slot->paneView();
        // All panes share cell (0, 0), so each fills the container. The cast relies on viewDidLoad
        // having installed a QGridLayout.
        static_cast<QGridLayout*>(container->layout())->addWidget(paneView, 0, 0);
    }
    if (number != kPaneProgress) {
        // A pane other than the progress pane means the login is over.
        runningLogin_.reset();
    }
    QWidget* paneView = slot->paneView();
    paneView->show();
    paneView->raise();
    // Both are set before paneDidShow, so that a pane switching away from inside that call is
    // already known as the one to hide.
    current_ = number;
    currentNotified_ = true;
    slot->paneDidShow();
    return slot.get();
}

void LoginViewController::showAccountView() {
    showPane(account_, env_.makeAccountPane, kPanePassword);
}

void LoginViewController::showQRLoginView() {
    if (TqQRLoginPane* pane = showPane(qr_, env_.makeQRPane, kPaneQRCode)) {
        pane->showQRLogin();
    }
}

void LoginViewController::showAutoLoginView() {
    if (TqAutoLoginPane* pane = showPane(auto_, env_.makeAutoPane, kPaneProgress)) {
        pane->startAutoLogin();
    }
}

void LoginViewController::showRegisterView() {
    // Null when the password pane was never made or has no choice; the registration pane is handed
    // that null as it is.
    std::shared_ptr<TqOrganization> org = account_ ? account_->selectedOrg() : nullptr;
    if (TqRegisterPane* pane = showPane(register_, env_.makeRegisterPane, kPaneRegister)) {
        pane->showRegisterView(org);
    }
}

void LoginViewController::switchView(std::int64_t pane) {
    switch (pane) {
        case kPanePassword:
            showAccountView();
            break;
        case kPaneQRCode:
            showQRLoginView();
            break;
        case kPaneProgress:
            showAutoLoginView();
            break;
        case kPaneRegister:
            // Showing it again would reset the pane and ask for another SMS code.
            if (current_ != kPaneRegister) {
                showRegisterView();
            }
            break;
        default:
            TQLOG_WARN("LoginViewController: no pane %lld", static_cast<long long>(pane));
            break;
    }
}

void LoginViewController::loginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) {
    showAccountView();
    if (account_) {
        account_->showLoginSpecificOrg(org);
    }
}

void LoginViewController::loginRegisteredWithPassword(const std::string& password) {
    if (account_) {
        account_->loginCurrentOrgWithPassword(password);
    }
}

void LoginViewController::onLoginCancel() {
    // Taken out first because switchView below resets runningLogin_ in showPane, which would leave
    // nothing to cancel.
    std::shared_ptr<LocalOrganization> running = std::move(runningLogin_);
    runningLogin_.reset();
    // The panes hear of the cancel before the switch and before cancelLogin, so they already know
    // to drop a late answer. The progress pane is left out, as it runs no login.
    for (TqLoginPane* pane :
         {static_cast<TqLoginPane*>(account_.get()), static_cast<TqLoginPane*>(qr_.get()),
          static_cast<TqLoginPane*>(register_.get())}) {
        if (pane != nullptr) {
            pane->loginWasCancelled();
        }
    }
    switchView(kPanePassword);
    // With no reported login the user still returns to the password pane, but nothing is
    // cancelled.
    if (running && env_.cancelLogin) {
        env_.cancelLogin(running);
    }
}

void LoginViewController::onMoreWindowExtend(bool extend) {
    if (env_.extendWindow) {
        env_.extendWindow(extend);
    }
}

// A newer report replaces the older one without cancelling it.
void LoginViewController::loginDidStart(const std::shared_ptr<LocalOrganization>& org) {
    runningLogin_ = org;
}

void LoginViewController::containerDidAppear() {
    // The first pane is announced while the view loads, so the window's first showing finds the
    // flag set and doesn't announce it twice. After a disappearance the flag is false and the same
    // pane is told again.
    if (TqLoginPane* shown = paneAt(current_); shown != nullptr && !currentNotified_) {
        currentNotified_ = true;
        shown->paneDidShow();
    }
}

void LoginViewController::containerDidDisappear() {
    if (TqLoginPane* shown = paneAt(current_); shown != nullptr && currentNotified_) {
        currentNotified_ = false;
        shown->paneDidHide();
    }
}

#include "moc_LoginViewController.cpp"
