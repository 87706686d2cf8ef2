#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqSubscription.h"
#include "UI/LoginView/LoginUIProtocol.h"
#include "UI/LoginView/TqComboBoxView.h"
#include "UI/LoginView/TqLoginErrorStrip.h"
#include "UI/NSUIControl/TqViewController.h"

class LocalOrganization;
class TqBackgroundColorView;
class TqKitButton;
class TqKitImageView;
class TqKitLabel;
class TqKitSecureTextField;
class TqKitTextField;
class TqOrganization;
class TqRespIsMobileRegistered;
class TqRespLoginMobilePassword;
class TqRespQueryRealServerList;

// The rules of the password pane that need no widget.
struct TqAccountLoginRules {
    static constexpr int kMobileLength = 11;
    // What the password field shows while a credential is stored.
    static const std::string& storedPasswordPlaceholder();

    static bool isCompleteMobile(const std::string& mobile);
    // The stored credential when the field holds exactly the placeholder
    // and one is stored; else what the field holds.
    static std::string passwordToSend(const std::string& field,
                                      const std::optional<std::string>& stored);
    static bool loginEnabled(const std::string& mobile, const std::string& password,
                             std::size_t orgCount, bool hasSelection);
    // The first organisation of the domain in the list, if any.
    static std::optional<std::int64_t> indexOfDomain(
        const std::vector<std::shared_ptr<TqOrganization>>& list, const std::string& domain);
    // The first organisation of the last domain, else the first; -1 for an
    // empty list.
    static std::int64_t preselectedIndex(const std::vector<std::shared_ptr<TqOrganization>>& list,
                                         const std::optional<std::string>& lastDomain);
    // The name shown in the list: "[未注册]" follows while the number is not
    // registered there.
    static std::string rowTitle(const TqOrganization& org);
    // A number as log lines show it: its first three and last two digits.
    static std::string maskedMobile(const std::string& mobile);
    // The organisation's forgot-password page; nothing without a web server.
    static std::optional<std::string> forgotPasswordAddress(const TqOrganization& org);
    // A link opens in the system browser only when it is the deployment's
    // one outside address, and that is an http or https address.
    static bool isOpenableOutsideLink(const std::string& link,
                                      const std::optional<std::string>& outsideAddress);
};

// What the pane uses of the business layer and of the desktop, in one seam
// so that tests drive the pane with fakes. Every completion is called on the
// main thread.
class TqAccountLoginServices {
public:
    template <class Response>
    using Answer = std::function<void(std::shared_ptr<Response>)>;

    virtual ~TqAccountLoginServices() = default;

    // --- Settings ---
    virtual std::string phoneNumber() = 0;
    virtual void setPhoneNumber(const std::string& mobile) = 0;
    virtual std::optional<std::string> lastDomain() = 0;
    virtual std::vector<std::shared_ptr<TqOrganization>> serverListByMobile(
        const std::string& mobile) = 0;
    virtual bool isRememberPassword(const std::string& mobile, const std::string& domain) = 0;
    virtual bool isAutoLogin(const std::string& mobile, const std::string& domain) = 0;
    virtual void setAutoLogin(const std::string& mobile, bool autoLogin,
                              const std::string& domain) = 0;
    // The credential stored for the number and domain (nothing when none).
    virtual std::optional<std::string> storedPassword(const std::string& mobile,
                                                      const std::string& domain) = 0;
    // True, and the mark removed, when the application was restarted for a
    // new login.
    virtual bool takeLoginAfterExit() = 0;

    // --- Organisation accounts ---
    virtual std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() = 0;
    virtual std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) = 0;
    virtual void setOrganizations(const std::vector<std::shared_ptr<TqOrganization>>& list) = 0;
    virtual void removeAllOrgs() = 0;

    // --- Account bus and business manager ---
    virtual void queryRealServerList(const std::string& mobile,
                                     Answer<TqRespQueryRealServerList> cb) = 0;
    virtual void isMobileRegistered(const std::string& mobile,
                                    const std::shared_ptr<TqOrganization>& org,
                                    Answer<TqRespIsMobileRegistered> cb) = 0;
    virtual void login(const std::string& mobile, const std::string& password, bool remember,
                       bool autoLogin, const std::shared_ptr<LocalOrganization>& org,
                       Answer<TqRespLoginMobilePassword> cb) = 0;
    virtual void cancelLogin(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void onLoginSuccess(const std::shared_ptr<LocalOrganization>& org,
                                bool isRefreshMainWindow) = 0;
    virtual void onLoginFailed(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void logoutAllOrganizations() = 0;
    virtual bool hasMainWindow() = 0;

    // --- Once per process ---
    // Each is true exactly once in the life of the process.
    virtual bool spendAutoLoginOnce() = 0;
    virtual bool spendBackgroundLoginOnce() = 0;

    // --- Desktop ---
    virtual void showAlert(const std::string& message, const std::string& info) = 0;
    virtual void openForgotPassword(const std::string& address,
                                    const std::shared_ptr<LocalOrganization>& org) = 0;
    // The one outside web address of the deployment (none by default).
    virtual std::optional<std::string> outsideWebAddress() = 0;
    virtual void openInSystemBrowser(const std::string& address) = 0;

    // The business manager's objects, the process's once-guards and the
    // desktop.
    static std::unique_ptr<TqAccountLoginServices> standard();
};

// The password pane of the login window (pane 0): the mobile number, the
// password and the organisation, the login button, the extra options
// (remember password, automatic login, forgot password) behind the arrow
// at the bottom, and the red error strip at the top.
//
// - A complete number (eleven digits) lists its organisations: the
//   accounts held, else the list saved for the number while the directory
//   is asked; an answer for a number changed meanwhile is dropped.
// - Each selection loads the stored flags and credential (shown as twelve
//   spaces) and checks the registration; a number not registered there
//   opens the registration pane with the extra options shown.
// - A login runs on the progress pane: the registration check first, then
//   the login; a wrong password (code 2) comes back with the error strip,
//   another failure with an alert. The first successful login starts the
//   background logins of the other remembered accounts 1.5 s later (once a
//   process); the first non-empty list may log in by itself 0.5 s later
//   (once a process, not after a restart for a new login).
// - Closing the window cancels a running login.
//
// GUI thread only; timers on TqClock.
class AccountLoginViewController final : public TqViewController,
                                         public TqAccountLoginPane,
                                         public TqComboBoxTableViewDelegate {
    Q_OBJECT

public:
    static constexpr std::int32_t kWrongPasswordCode = 2;
    static constexpr int kAutoLoginDelayMilliseconds = 500;
    static constexpr int kBackgroundLoginDelayMilliseconds = 1500;
    static constexpr int kRowInset = 40;
    static constexpr int kRowHeight = 42;

    // Where the error strip is in its cycle.
    using StripPhase = TqLoginErrorStrip::Phase;

    explicit AccountLoginViewController(std::shared_ptr<TqAccountLoginServices> services);
    ~AccountLoginViewController() override;

    // --- TqAccountLoginPane ---
    QWidget* paneView() override { return view(); }
    void setDelegate(LoginUIProtocol* delegate) override { delegate_ = delegate; }
    void paneDidShow() override;
    void showLoginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) override;
    void loginCurrentOrgWithPassword(const std::string& password) override;
    std::shared_ptr<TqOrganization> selectedOrg() const override { return selectedOrg_; }

    // --- TqComboBoxTableViewDelegate ---
    std::int64_t numberOfRowsInTableView() override;
    std::optional<Row> dataForTableColumn(std::int64_t row) override;
    void selectedSectionChanged(std::int64_t row) override;

    // --- Actions (the controls' left clicks, Return, the link fields) ---
    void onLoginClick();
    void onQRViewClick();
    void onMoreButtonClick();
    void onCheckRemPWDClick();
    void onCheckAutoLoginClick();
    void forgetPasswordClicked();
    void textFiledEnterAction();
    void onUrlClick(const std::string& link);
    void phoneTextDidChange();
    void passwordTextDidChange();
    // The pane's window is closing.
    void windowWillClose();
    void cancelCurrentLogin();

    // --- Operations ---
    void loadOrganizationByMobileNumber();
    // Accounts contribute their profiles; true when the list is not empty.
    bool refreshServerList(const std::vector<std::shared_ptr<TqOrganization>>& list);
    void changeOrgSelectedIndex(std::int64_t index);
    // The chosen organisation's row in a refreshed list, else the preselection.
    std::int64_t keptOrPreselectedIndex() const;
    void loginCurrentOrg();
    void autoLoginAllOrgs();
    void showErrorView(const std::string& message);

    // The login button's background of each state.
    static QImage createImageWithColor(const QColor& color);

    // --- State, for the container and tests ---
    const std::vector<std::shared_ptr<TqOrganization>>* orgList() const {
        return orgList_ ? &*orgList_ : nullptr;
    }
    const std::optional<std::string>& realPWD() const { return realPWD_; }
    StripPhase stripPhase() const { return strip_->phase(); }
    bool isRememberTicked() const;
    bool isAutoLoginTicked() const;

    TqKitTextField* userNameTextField() const { return userNameTextField_; }
    TqKitSecureTextField* passwordTextField() const { return passwordTextField_; }
    TqComboBoxView* orgComboBox() const { return orgComboBox_; }
    QWidget* orgContainer() const { return orgContainer_; }
    QWidget* orgLine() const { return orgLine_; }
    TqKitLabel* orgHint() const { return orgHint_; }
    TqKitButton* loginButton() const { return loginButton_; }
    TqKitButton* moreButton() const { return moreButton_; }
    TqKitButton* checkRememberPWD() const { return checkRememberPWD_; }
    TqKitButton* checkAutoLogin() const { return checkAutoLogin_; }
    TqKitLabel* labelRemembrePWD() const { return labelRemembrePWD_; }
    TqKitLabel* labelAutoLogin() const { return labelAutoLogin_; }
    TqKitLabel* forgetPassword() const { return forgetPassword_; }
    TqKitButton* btnSwitchQrCode() const { return btnSwitchQrCode_; }
    QWidget* errorTitle() const { return strip_->strip(); }
    TqKitLabel* errorLabel() const { return strip_->label(); }
    TqKitImageView* logoImageView() const { return logoImageView_; }
    QWidget* userNameContainer() const { return userNameContainer_; }
    QWidget* passwordContainer() const { return passwordContainer_; }
    const std::string& forgotPasswordLink() const { return forgotPasswordLink_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initViews();
    std::string mobile() const;
    std::string password() const;
    std::shared_ptr<LocalOrganization> selectedLocalOrg();
    void refreshLoginButtonStatus();
    void refreshPWDStatus(const std::string& domain);
    void updateForgetPasswordTextField(const TqOrganization& org);
    void checkIsRegistered(std::function<void(std::uint32_t)> block);
    void onServerList(const std::string& asked, std::shared_ptr<TqRespQueryRealServerList> answer);
    void onLoginAnswer(const std::shared_ptr<LocalOrganization>& org,
                       std::shared_ptr<TqRespLoginMobilePassword> answer);
    void startLoginProgress();
    void collapseMoreOptions();
    void setMoreButtonsVisible(bool hidden);
    void checkRemPWD(bool ticked);
    void checkAutoLogin(bool ticked);
    void setControlsEnabled(bool enabled);
    void runAutoLogin();

    std::shared_ptr<TqAccountLoginServices> services_;
    LoginUIProtocol* delegate_ = nullptr;
    std::shared_ptr<TqOrganization> selectedOrg_;
    std::optional<std::vector<std::shared_ptr<TqOrganization>>> orgList_;
    std::optional<std::string> realPWD_;
    // The number and domain whose stored credential and ticks the fields
    // were last set from; what the user typed over them stays while the
    // selection does not move away from them.
    std::optional<std::pair<std::string, std::string>> fieldsShow_;
    // The phone field's number before the key it is handling.
    std::optional<std::string> numberBeforeKey_;
    std::string forgotPasswordLink_;
    bool specificOrg_ = false;
    // How often the pane came on screen: a login's registration check goes
    // on to the login only while the pane has not come back meanwhile.
    std::uint64_t shownCount_ = 0;
    QPointer<QWidget> watchedWindow_;
    TqSubscription socketState_;

    TqTimerHandle autoLoginTimer_;
    TqTimerHandle backgroundTimer_;

    TqLoginErrorStrip* strip_ = nullptr;
    TqKitButton* btnSwitchQrCode_ = nullptr;
    TqKitImageView* logoImageView_ = nullptr;
    QWidget* userNameContainer_ = nullptr;
    TqKitTextField* userNameTextField_ = nullptr;
    TqBackgroundColorView* userNameLine_ = nullptr;
    QWidget* passwordContainer_ = nullptr;
    TqKitSecureTextField* passwordTextField_ = nullptr;
    TqBackgroundColorView* passwordLine_ = nullptr;
    QWidget* orgContainer_ = nullptr;
    TqComboBoxView* orgComboBox_ = nullptr;
    QWidget* orgLine_ = nullptr;
    TqKitLabel* orgHint_ = nullptr;
    TqKitButton* loginButton_ = nullptr;
    TqKitButton* moreButton_ = nullptr;
    TqKitButton* checkRememberPWD_ = nullptr;
    TqKitLabel* labelRemembrePWD_ = nullptr;
    TqKitButton* checkAutoLogin_ = nullptr;
    TqKitLabel* labelAutoLogin_ = nullptr;
    TqKitLabel* forgetPassword_ = nullptr;
};
