/*
 * Runs the login by phone number and password. A complete number yields a list of organisations,
 * the selected one decides the check boxes and the password field, and a login click first asks
 * whether the number is registered there and then sends the login. The pane reaches the rest of
 * the program through its services and its delegate, while the decisions that need no widget are
 * static rules. Answers arrive later, so handlers compare the number, the selection or shownCount_
 * with what held when they asked. Filling a field from code runs no edit handler, so such code
 * must refresh the login button itself where its state matters.
 */
#include "UI/LoginView/AccountLoginViewController.h"

#include <QtCore/QEvent>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitSecureTextField.h"
#include "Controls/TqKitTextField.h"
#include "Controls/TqKitTypes.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/LoginView/TqLoginPaneStyle.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqNumberFormatter.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Rules/TqUIRules.h"

namespace {

const QColor kTextColor(17, 17, 17);
const QColor kLineColor(232, 232, 236);
const QColor kHintColor(136, 136, 136);

constexpr const char* kWrongPasswordText = "账号或密码错误，请重新输入";
// rowTitle appends this to the name of an organisation where the number is not registered.
constexpr const char* kUnregisteredMark = "[未注册]";

TqClock::Duration millis(int count) { return std::chrono::milliseconds(count); }

// Changes the picture only. The tick itself is the button's selected flag, so the two must be set
// together, as checkRemPWD and checkAutoLogin do.
void setBoxImage(TqKitButton* box, bool ticked) {
    box->setBackgroundImage(
        TqKitImage(ticked ? tq::images::imgLoginCheck() : tq::images::imgLoginUncheck()),
        kTqKitStateNormal);
}

TqKitLabel* makeSmallLabel(const char* text, QWidget* parent) {
    auto* label = new TqKitLabel(tq::uiText(text), parent);
    label->setFont(tq::kitFont(12));
    label->setTextColor(kTextColor);
    return label;
}

// The standard services: the business manager's objects and the desktop.
class StandardAccountLoginServices final : public TqAccountLoginServices {
public:
    std::string phoneNumber() override { return settings().phoneNumber(); }
    void setPhoneNumber(const std::string& mobile) override { settings().setPhoneNumber(mobile); }
    std::optional<std::string> lastDomain() override { return settings().lastDomain(); }
    std::vector<std::shared_ptr<TqOrganization>> serverListByMobile(
        const std::string& mobile) override {
        // A missing list becomes an empty one, so the caller has a single case to handle for
        // "nothing saved".
        return settings().serverListByMobile(mobile).value_or(
            std::vector<std::shared_ptr<TqOrganization>>{});
    }
    bool isRememberPassword(const std::string& mobile, const std::string& domain) override {
        return settings().isRememberPasswordForMobile(mobile, domain);
    }
    bool isAutoLogin(const std::string& mobile, const std::string& domain) override {
        return settings().isAutoLoginForMobile(mobile, domain);
    }
    void setAutoLogin(const std::string& mobile, bool autoLogin,
                      const std::string& domain) override {
        settings().setAutoLoginForMobile(mobile, autoLogin, domain);
    }
    std::optional<std::string> storedPassword(const std::string& mobile,
                                              const std::string& domain) override {
        return settings().passwordForMobile(mobile, domain);
    }
    // Reading the mark uses it up: a nonzero value is removed and the defaults synchronized before
    // the answer, so a second call gives false until the mark is set again. A missing key and a
    // zero both count as no mark.
    bool takeLoginAfterExit() override {
        TqUserDefaults& defaults = TqUserDefaults::standard();
        if (!defaults.hasKey(TqAppShell::kLoginAfterExitKey) ||
            defaults.integerForKey(TqAppShell::kLoginAfterExitKey) == 0) {
            return false;
        }
        defaults.removeObjectForKey(TqAppShell::kLoginAfterExitKey);
        defaults.synchronize();
        return true;
    }

    std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() override {
        return manager().organizationMgr().allOrganizations();
    }
    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        return manager().organizationMgr().getLocalOrganizaton(domain);
    }
    void setOrganizations(const std::vector<std::shared_ptr<TqOrganization>>& list) override {
        manager().organizationMgr().setOrganizations(list);
    }
    void removeAllOrgs() override { manager().organizationMgr().removeAllOrgs(); }

    void queryRealServerList(const std::string& mobile,
                             Answer<TqRespQueryRealServerList> cb) override {
        manager().accountBuz().queryRealServerList(mobile, std::move(cb));
    }
    void isMobileRegistered(const std::string& mobile, const std::shared_ptr<TqOrganization>& org,
                            Answer<TqRespIsMobileRegistered> cb) override {
        manager().accountBuz().isMobileRegistered(mobile, org, std::move(cb));
    }
    void login(const std::string& mobile, const std::string& password, bool remember,
               bool autoLogin, const std::shared_ptr<LocalOrganization>& org,
               Answer<TqRespLoginMobilePassword> cb) override {
        manager().accountBuz().login(mobile, password, std::nullopt, std::nullopt, remember,
                                     autoLogin, org, std::move(cb));
    }
    void cancelLogin(const std::shared_ptr<LocalOrganization>& org) override {
        manager().accountBuz().cancelLogin(org);
    }
    void onLoginSuccess(const std::shared_ptr<LocalOrganization>& org,
                        bool isRefreshMainWindow) override {
        manager().onLoginSuccess(org, isRefreshMainWindow);
    }
    void onLoginFailed(const std::shared_ptr<LocalOrganization>& org) override {
        manager().onLoginFailed(org);
    }
    void logoutAllOrganizations() override { manager().logoutAllOrganizations(); }
    // Also false when no shell is installed, in which case phoneTextDidChange treats the number as
    // one typed before any login.
    bool hasMainWindow() override {
        const TqAppShell* shell = TqAppShell::installed();
        return shell != nullptr && shell->mainWindowController() != nullptr;
    }

    // Both flags are static, so they are shared by every object that standard() makes: a new login
    // pane does not get a second automatic login in the same process.
    bool spendAutoLoginOnce() override { return spend(autoLoginSpent()); }
    bool spendBackgroundLoginOnce() override { return spend(backgroundSpent()); }

    void showAlert(const std::string& message, const std::string& info) override {
        TqAlert::alertInfoSheetModal(QString::fromStdString(message), QString::fromStdString(info));
    }
    void openForgotPassword(const std::string& address,
                            const std::shared_ptr<LocalOrganization>& org) override {
        TqUIUtils::openLinkByBrowser(address, org, 0, std::nullopt);
    }
    std::optional<std::string> outsideWebAddress() override {
        // A deployment names its one outside page here; none by default.
        if (const char* value = std::getenv("TQ_OUTSIDE_WEB_ADDRESS");
            value != nullptr && *value != '\0') {
            return std::string(value);
        }
        return std::nullopt;
    }
    void openInSystemBrowser(const std::string& address) override {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    }

private:
    static TqBuzManager& manager() { return TqBuzManager::share(); }
    static TqGlobalSettingsBus& settings() { return manager().globalSettingsBuz(); }
    static std::atomic<bool>& autoLoginSpent() {
        static std::atomic<bool> spent{false};
        return spent;
    }
    static std::atomic<bool>& backgroundSpent() {
        static std::atomic<bool> spent{false};
        return spent;
    }
    // exchange sets the flag and returns its old value in one step, so the first caller gets true
    // and later ones false, even if two threads ask at once.
    static bool spend(std::atomic<bool>& flag) { return !flag.exchange(true); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Rules

const std::string& TqAccountLoginRules::storedPasswordPlaceholder() {
    // Twelve spaces stand in the password field for a stored password. The field then looks filled
    // without holding the password or showing its real length, and loginEnabled sees text that is
    // not empty.
    static const std::string placeholder(12, ' ');
    return placeholder;
}

bool TqAccountLoginRules::isCompleteMobile(const std::string& mobile) {
    return mobile.size() == static_cast<std::size_t>(kMobileLength);
}

std::string TqAccountLoginRules::passwordToSend(const std::string& field,
                                                const std::optional<std::string>& stored) {
    // An untouched placeholder is exchanged for the stored password just before sending. Any other
    // text goes out as it stands, and so does the placeholder when no password is stored.
    if (field == storedPasswordPlaceholder() && stored && !stored->empty()) {
        return *stored;
    }
    return field;
}

// A selection is asked for besides a list that is not empty, because the two can differ: an index
// out of range or a closing window clears the selection while the list stays.
bool TqAccountLoginRules::loginEnabled(const std::string& mobile, const std::string& password,
                                       std::size_t orgCount, bool hasSelection) {
    return isCompleteMobile(mobile) && !password.empty() && orgCount > 0 && hasSelection;
}

std::optional<std::int64_t> TqAccountLoginRules::indexOfDomain(
    const std::vector<std::shared_ptr<TqOrganization>>& list, const std::string& domain) {
    // Null entries are skipped, and with two entries of the same domain the first one wins.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] && list[i]->domain() == domain) {
            return static_cast<std::int64_t>(i);
        }
    }
    return std::nullopt;
}

// Gives -1 for an empty list, which changeOrgSelectedIndex takes as "no selection". Otherwise the
// last used domain decides, and the first row steps in when there is none or it is no longer
// listed: with the last domain in the third row the answer is 2, with an unlisted one 0.
std::int64_t TqAccountLoginRules::preselectedIndex(
    const std::vector<std::shared_ptr<TqOrganization>>& list,
    const std::optional<std::string>& lastDomain) {
    if (list.empty()) {
        return -1;
    }
    return (lastDomain ? indexOfDomain(list, *lastDomain) : std::nullopt).value_or(0);
}

std::string TqAccountLoginRules::rowTitle(const TqOrganization& org) {
    const auto info = org.info();
    std::string title = info->orgName.value_or("");
    // The mark is added for exactly 0, the value checkIsRegistered writes when the directory does
    // not know the number. Any other value leaves the bare name, and a missing name counts as
    // empty.
    if (info->userRegistered == 0) {
        title += tq::uiText(kUnregisteredMark).toStdString();
    }
    return title;
}

std::string TqAccountLoginRules::maskedMobile(const std::string& mobile) {
    // The form below shows three characters in front and two at the end, so with 5 it would hide
    // nothing; up to that length everything becomes stars. A number of 11 characters keeps 3,
    // hides 6 and keeps 2.
    if (mobile.size() <= 5) {
        return std::string(mobile.size(), '*');
    }
    return mobile.substr(0, 3) + std::string(mobile.size() - 5, '*') +
           mobile.substr(mobile.size() - 2);
}

std::optional<std::string> TqAccountLoginRules::forgotPasswordAddress(const TqOrganization& org) {
    const auto info = org.info();
    if (!info->serverAttr.tuqoraWebServer || info->serverAttr.tuqoraWebServer->empty()) {
        return std::nullopt;
    }
    // The path brings its own leading slash and the server value is put in front of it unchanged.
    return *info->serverAttr.tuqoraWebServer +
           "/pc/forgetPasswd.do?orgid=" + std::to_string(org.orgId());
}

bool TqAccountLoginRules::isOpenableOutsideLink(const std::string& link,
                                                const std::optional<std::string>& outsideAddress) {
    // Only the one configured address can pass, compared character by character. Without a
    // configured address no link is openable.
    if (!outsideAddress || outsideAddress->empty() || link != *outsideAddress) {
        return false;
    }
    // The configured address must still be a web address itself: strict parsing rejects malformed
    // text instead of repairing it, and a file path or a link without a host is refused even when
    // it matches.
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

std::unique_ptr<TqAccountLoginServices> TqAccountLoginServices::standard() {
    return std::make_unique<StandardAccountLoginServices>();
}

// ---------------------------------------------------------------------------
// The pane

AccountLoginViewController::AccountLoginViewController(
    std::shared_ptr<TqAccountLoginServices> services)
    : services_(std::move(services)) {}

AccountLoginViewController::~AccountLoginViewController() {
    // The window can go on living after the pane, so the filter is taken off before the pane's own
    // parts are destroyed.
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
}

QImage AccountLoginViewController::createImageWithColor(const QColor& color) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Gives an empty string while the field does not exist yet, so it can be asked before initViews
// has run. The password and check box getters below follow the same rule.
std::string AccountLoginViewController::mobile() const {
    return userNameTextField_ != nullptr ? userNameTextField_->text().toStdString() : std::string();
}

std::string AccountLoginViewController::password() const {
    return passwordTextField_ != nullptr ? passwordTextField_->text().toStdString() : std::string();
}

bool AccountLoginViewController::isRememberTicked() const {
    return checkRememberPWD_ != nullptr && checkRememberPWD_->isSelected();
}

bool AccountLoginViewController::isAutoLoginTicked() const {
    return checkAutoLogin_ != nullptr && checkAutoLogin_->isSelected();
}

void AccountLoginViewController::viewDidLoad() {
    initViews();
    // The argument means "hidden": the extra options start folded, matching the arrow button,
    // which starts unselected.
    setMoreButtonsVisible(true);

    userNameTextField_->setValidator(new TqNumberFormatter(userNameTextField_));
    // textEdited is emitted for the user's edits and not for setText. The fills from code in this
    // class therefore do not log anybody out or start another directory query.
    QObject::connect(userNameTextField_, &QLineEdit::textEdited, this,
                     [this] { phoneTextDidChange(); });
    QObject::connect(passwordTextField_, &QLineEdit::textEdited, this,
                     [this] { passwordTextDidChange(); });
    QObject::connect(userNameTextField_, &QLineEdit::returnPressed, this,
                     [this] { textFiledEnterAction(); });
    QObject::connect(passwordTextField_, &QLineEdit::returnPressed, this,
                     [this] { textFiledEnterAction(); });

    // The observer holds the pane through a QPointer and tests it first, since an event may come
    // when the pane is gone. With organisations already known there is nothing to fetch.
    socketState_ = TqNotification::observe<TqSocketStateEvent>(
        [self = QPointer<AccountLoginViewController>(this)](const TqSocketStateEvent& event) {
            // A directory connection came back: try the list again.
            if (self && event.stateCode == 2 && self->services_->allOrganizations().empty()) {
                self->loadOrganizationByMobileNumber();
            }
        });

    // The saved number must be in the field before the load below, which reads it from there.
    // setText does not trigger phoneTextDidChange, so the load is called explicitly.
    userNameTextField_->setText(QString::fromStdString(services_->phoneNumber()));
    userNameTextField_->installEventFilter(this);
    loadOrganizationByMobileNumber();
}

// Creates the controls, wires their clicks and lays them out. Everything is a child of the root
// view or of a row container, so the parents own the widgets and the members merely point to them.
// The size is set first because the layout at the end works from the root's width and height.
void AccountLoginViewController::initViews() {
    QWidget* root = view();
    root->resize(300, 440);

    strip_ = new TqLoginErrorStrip(root);
    root->setObjectName(QStringLiteral("AccountLoginPane"));

    btnSwitchQrCode_ = new TqKitButton(root);
    btnSwitchQrCode_->setObjectName(QStringLiteral("btnSwitchQrCode"));
    btnSwitchQrCode_->resize(20, 20);
    btnSwitchQrCode_->setBackgroundImage(TqKitImage(tq::images::imgLoginQrcode()),
                                         kTqKitStateNormal);

    logoImageView_ = new TqKitImageView(TqKitImage(tq::images::imgLoginLogo()), root);
    logoImageView_->resize(90, 90);

    userNameContainer_ = new QWidget(root);
    // No member keeps the icon: its container owns it, and viewDidLayout finds it again as a
    // direct child of the row. A row without such a child would give a null pointer there.
    new TqKitImageView(TqKitImage(tq::images::imgLoginMobileLogo()), userNameContainer_);
    userNameTextField_ = new TqKitTextField(userNameContainer_);
    userNameTextField_->setObjectName(QStringLiteral("userNameTextField"));
    tq::styleLoginField(userNameTextField_, "请输入手机号");
    // The cap equals the length isCompleteMobile asks for, so the number is complete exactly when
    // the field is full.
    userNameTextField_->setMaxInputLength(TqAccountLoginRules::kMobileLength);
    userNameLine_ = new TqBackgroundColorView(root);
    userNameLine_->setBackgroundColor(kLineColor);

    passwordContainer_ = new QWidget(root);
    new TqKitImageView(TqKitImage(tq::images::imgLoginPasswordLogo()), passwordContainer_);
    passwordTextField_ = new TqKitSecureTextField(passwordContainer_);
    passwordTextField_->setObjectName(QStringLiteral("passwordTextField"));
    tq::styleLoginField(passwordTextField_, "请输入密码");
    passwordLine_ = new TqBackgroundColorView(root);
    passwordLine_->setBackgroundColor(kLineColor);

    orgContainer_ = new QWidget(root);
    new TqKitImageView(TqKitImage(tq::images::imgLoginOrgLogo()), orgContainer_);
    orgComboBox_ = new TqComboBoxView(QRect(), orgContainer_, orgContainer_);
    orgComboBox_->setObjectName(QStringLiteral("orgComboBox"));
    orgComboBox_->setDelegate(this);
    orgComboBox_->enablePullDown(true);
    // The row and its line stay hidden until refreshServerList has at least one organisation to
    // show; the two are shown and hidden together.
    orgContainer_->hide();
    auto* orgLine = new TqBackgroundColorView(root);
    orgLine->setBackgroundColor(kLineColor);
    orgLine_ = orgLine;
    orgLine_->hide();

    orgHint_ = makeSmallLabel("正在获取组织...", root);
    orgHint_->setTextColor(kHintColor);
    orgHint_->adjustSize();
    orgHint_->hide();

    loginButton_ = new TqKitButton(root);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    tq::styleLoginButton(loginButton_, "登录");

    moreButton_ = new TqKitButton(root);
    moreButton_->setObjectName(QStringLiteral("moreButton"));
    moreButton_->resize(16, 16);
    moreButton_->setBackgroundImage(TqKitImage(tq::images::imgLoginBottomArrowDown()),
                                    kTqKitStateNormal);

    checkRememberPWD_ = new TqKitButton(root);
    checkRememberPWD_->setObjectName(QStringLiteral("checkRememberPWD"));
    checkRememberPWD_->resize(16, 16);
    setBoxImage(checkRememberPWD_, false);
    labelRemembrePWD_ = makeSmallLabel("记住密码", root);
    labelRemembrePWD_->resize(52, 17);
    checkAutoLogin_ = new TqKitButton(root);
    checkAutoLogin_->setObjectName(QStringLiteral("checkAutoLogin"));
    checkAutoLogin_->resize(16, 16);
    setBoxImage(checkAutoLogin_, false);
    labelAutoLogin_ = makeSmallLabel("自动登录", root);
    labelAutoLogin_->resize(52, 17);
    forgetPassword_ = makeSmallLabel("忘记密码", root);
    forgetPassword_->adjustSize();

    btnSwitchQrCode_->addBlock([this](TqKitEventMask) { onQRViewClick(); }, kTqKitEventLeftClick);
    loginButton_->addBlock([this](TqKitEventMask) { onLoginClick(); }, kTqKitEventLeftClick);
    moreButton_->addBlock([this](TqKitEventMask) { onMoreButtonClick(); }, kTqKitEventLeftClick);
    checkRememberPWD_->addBlock([this](TqKitEventMask) { onCheckRemPWDClick(); },
                                kTqKitEventLeftClick);
    labelRemembrePWD_->addBlock([this](TqKitEventMask) { onCheckRemPWDClick(); },
                                kTqKitEventLeftClick);
    checkAutoLogin_->addBlock([this](TqKitEventMask) { onCheckAutoLoginClick(); },
                              kTqKitEventLeftClick);
    labelAutoLogin_->addBlock([this](TqKitEventMask) { onCheckAutoLoginClick(); },
                              kTqKitEventLeftClick);
    forgetPassword_->addBlock([this](TqKitEventMask) { forgetPasswordClicked(); },
                              kTqKitEventLeftClick);

    // Has to come last, since the layout touches every control created above.
    viewDidLayout();
}

void AccountLoginViewController::viewDidLayout() {
    // A layout that comes before the controls are built does nothing; initViews calls again once
    // they exist.
    if (loginButton_ == nullptr) {
        return;
    }
    QWidget* root = view();
    const int width = root->width();
    const int rowWidth = width - 2 * kRowInset;

    btnSwitchQrCode_->move(width - 10 - 20, 10);
    logoImageView_->move((width - 90) / 2, btnSwitchQrCode_->y() + 20 + 24);

    // The three rows: icon on the left edge, the control after it.
    const auto placeRow = [&](QWidget* row, int top, QWidget* control, int gap) {
        row->setGeometry(kRowInset, top, rowWidth, kRowHeight);
        QWidget* icon = row->findChild<TqKitImageView*>(QString(), Qt::FindDirectChildrenOnly);
        icon->setGeometry(0, (kRowHeight - 16) / 2, 16, 16);
        // With a gap of 20 the control starts at 36, with 15 at 31, and takes the rest of the row
        // up to its right edge.
        const int left = 16 + gap;
        control->setGeometry(left, (kRowHeight - 21) / 2, rowWidth - left, 21);
    };
    // The column is built from the top down, each position derived from the one above: the logo
    // lands at 10 + 20 + 24 = 54 and the phone row at 54 + 90 + 28 = 172. Changing one height
    // moves everything below it except the arrow button, which hangs from the bottom edge.
    const int phoneTop = logoImageView_->y() + 90 + 28;
    placeRow(userNameContainer_, phoneTop, userNameTextField_, 20);
    userNameLine_->setGeometry(kRowInset, phoneTop + kRowHeight, rowWidth, 1);
    const int passwordTop = phoneTop + kRowHeight;
    placeRow(passwordContainer_, passwordTop, passwordTextField_, 15);
    passwordLine_->setGeometry(kRowInset, passwordTop + kRowHeight, rowWidth, 1);
    const int orgTop = passwordTop + kRowHeight;
    placeRow(orgContainer_, orgTop, orgComboBox_, 20);
    orgLine_->setGeometry(kRowInset, orgTop + kRowHeight, rowWidth, 1);
    // The hint uses the space of the organisation row, which is hidden when the hint is put up.
    orgHint_->move(kRowInset + (rowWidth - orgHint_->width()) / 2, passwordTop + kRowHeight + 30);

    // Measured from the organisation line even while that line is hidden, so the button does not
    // jump when the row appears.
    loginButton_->move((width - 220) / 2, orgLine_->y() + 1 + 19);
    moreButton_->move((width - 16) / 2, root->height() - 10 - 16);

    const int rememberTop = loginButton_->y() + 32 + 21;
    checkRememberPWD_->move(41, rememberTop);
    // 17 / 2 is 8 in integers, so the offset is 0 and the label starts level with its box.
    labelRemembrePWD_->move(41 + 16 + 7, rememberTop + 8 - 17 / 2);
    const int autoTop = rememberTop + 16 + 10;
    checkAutoLogin_->move(41, autoTop);
    labelAutoLogin_->move(41 + 16 + 7, autoTop + 8 - 17 / 2);
    forgetPassword_->move(width - 40 - forgetPassword_->width(),
                          rememberTop + 8 - forgetPassword_->height() / 2);
    strip_->layout();
}

bool AccountLoginViewController::eventFilter(QObject* watched, QEvent* event) {
    // The close event is only observed here: it goes on to the base class below, and this method
    // does not itself stop the window from closing.
    if (watched == watchedWindow_ && event->type() == QEvent::Close) {
        windowWillClose();
    }
    if (watched == userNameTextField_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)) {
        // A filter sees the event before the field does, so this is the number as it was before
        // the key or input method text took effect. phoneTextDidChange compares it with the
        // result.
        numberBeforeKey_ = mobile();
    }
    return TqViewController::eventFilter(watched, event);
}

void AccountLoginViewController::paneDidShow() {
    // Back on screen: a login whose registration check still runs was
    // cancelled (or failed) and must not go on by itself.
    ++shownCount_;
    // The extra options are folded whenever the pane shows again.
    collapseMoreOptions();
    QWidget* window = view()->window();
    // A widget that is not yet inside a window returns itself from window(), and that one is not
    // watched. When the pane has moved to another window, the filter moves along, so the closing
    // of the old one no longer cancels a login here.
    if (window != view() && window != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = window;
        window->installEventFilter(this);
    }
}

// --- Organisations ----------------------------------------------------------

void AccountLoginViewController::loadOrganizationByMobileNumber() {
    view();
    orgContainer_->hide();
    orgLine_->hide();
    const std::string number = mobile();
    // Nothing belonging to another number may stay in view, so the list, the password and the
    // remember tick go. Clearing fieldsShow_ makes the next selection read the stored choices
    // again, even when the same number is typed back. With no list the login button ends up
    // disabled.
    if (!TqAccountLoginRules::isCompleteMobile(number)) {
        orgList_.reset();
        fieldsShow_.reset();
        passwordTextField_->clear();
        checkRemPWD(false);
        refreshLoginButtonStatus();
        return;
    }
    // Accounts the organisation manager already holds are shown as they are, and the directory is
    // not asked.
    const auto accounts = services_->allOrganizations();
    if (!accounts.empty()) {
        std::vector<std::shared_ptr<TqOrganization>> list;
        for (const auto& account : accounts) {
            list.push_back(account->organization());
        }
        refreshServerList(list);
        return;
    }
    // The saved list is shown at once so that the user need not wait, and the directory is asked
    // in any case. The hint appears only when there was nothing saved to show.
    if (!refreshServerList(services_->serverListByMobile(number))) {
        orgHint_->show();
    }
    services_->queryRealServerList(
        number,
        tq::guarded(this, [this, number](std::shared_ptr<TqRespQueryRealServerList> answer) {
            onServerList(number, std::move(answer));
        }));
}

void AccountLoginViewController::onServerList(const std::string& asked,
                                              std::shared_ptr<TqRespQueryRealServerList> answer) {
    // The number was edited while the query ran; its answer would put another number's
    // organisations in the list.
    if (mobile() != asked) {
        return;
    }
    orgHint_->hide();
    if (!answer || answer->stateCode != 0) {
        // Without any answer the code becomes -14 and the description empty, so the log line and
        // the alert below need no separate case.
        const std::int32_t code = answer ? answer->stateCode : -14;
        const std::string desc = answer ? answer->stateDesc.value_or("") : std::string();
        TQLOG_ERROR("queryRealServerList:%s, code:%d, desc:%s",
                    TqAccountLoginRules::maskedMobile(asked).c_str(), code, desc.c_str());
        // With a saved list on screen the user can still log in, so the failure is only logged.
        // The alert is for an empty pane.
        if (!orgList_ || orgList_->empty()) {
            services_->showAlert(tq::uiText("组织获取失败").toStdString(),
                                 TqUIRules::translateErrorCode(code, desc));
        }
        return;
    }
    // The answer goes to the organisation manager first and the list is then read back from its
    // accounts, so the rows are the organisations those accounts hold.
    services_->setOrganizations(answer->serverList);
    std::vector<std::shared_ptr<TqOrganization>> list;
    for (const auto& account : services_->allOrganizations()) {
        list.push_back(account->organization());
    }
    if (!refreshServerList(list)) {
        services_->showAlert(tq::uiText("组织获取失败").toStdString(),
                             tq::uiText("您未加入任何组织，请联系Tuqora管理员").toStdString());
    }
}

// Replaces the list, reloads the combo box and picks a row, in that order, because the selection
// is an index into the new list. Returns whether any organisation is left after dropping null
// entries, and callers use that to decide on the hint or an alert.
bool AccountLoginViewController::refreshServerList(
    const std::vector<std::shared_ptr<TqOrganization>>& list) {
    view();
    // Starts a fresh empty list, which differs from no list at all. The loop leaves out null
    // entries, and dataForTableColumn relies on this when it dereferences a row.
    orgList_.emplace();
    for (const auto& org : list) {
        if (org) {
            orgList_->push_back(org);
        }
    }
    orgComboBox_->reloadData();
    if (orgList_->empty()) {
        orgContainer_->hide();
        orgLine_->hide();
    } else {
        orgContainer_->show();
        orgLine_->show();
        changeOrgSelectedIndex(keptOrPreselectedIndex());
        // The one automatic login of the process is used up by the first list that is not empty,
        // whether or not a login follows. The directory's answer arriving after the saved list
        // therefore does not schedule a second one.
        if (services_->spendAutoLoginOnce()) {
            autoLoginTimer_ = TqClock::shared().scheduleAfter(
                millis(kAutoLoginDelayMilliseconds), TqMainThread::executor(),
                tq::guarded(this, [this] { runAutoLogin(); }));
        }
    }
    refreshLoginButtonStatus();
    return !orgList_->empty();
}

std::int64_t AccountLoginViewController::keptOrPreselectedIndex() const {
    // The directory's answer replaces the saved list shown at a start; a
    // user who chose and typed meanwhile (or clicked login) keeps both.
    if (selectedOrg_ && fieldsShow_ && fieldsShow_->first == mobile()) {
        if (const auto kept =
                TqAccountLoginRules::indexOfDomain(*orgList_, selectedOrg_->domain())) {
            return *kept;
        }
    }
    return TqAccountLoginRules::preselectedIndex(*orgList_, services_->lastDomain());
}

void AccountLoginViewController::runAutoLogin() {
    // Asked before the other conditions, so that the mark is used up at the first chance even when
    // no automatic login would have followed.
    if (services_->takeLoginAfterExit()) {
        return;
    }
    // Checked when the timer fires and not when it was set, so whatever the user unticked or
    // edited during the delay counts. A stored password is required; typed text alone does not
    // start a login.
    if (isAutoLoginTicked() && realPWD_ && loginButton_->isEnabled()) {
        onLoginClick();
    }
}

// The one way to change the selection together with what depends on it: the stored choices, the
// login button, the forgotten password link and the registration check. An index out of range,
// such as -1, clears the selection and stops there.
void AccountLoginViewController::changeOrgSelectedIndex(std::int64_t index) {
    view();
    orgComboBox_->selectItemAtIndex(index);
    if (index < 0 || !orgList_ || index >= static_cast<std::int64_t>(orgList_->size())) {
        selectedOrg_.reset();
        refreshLoginButtonStatus();
        return;
    }
    selectedOrg_ = (*orgList_)[static_cast<std::size_t>(index)];
    // Fields already filled for this number and domain are left alone, so a list refresh does not
    // wipe a password the user is typing. An empty fieldsShow_ differs from every pair, so the
    // first selection loads them.
    if (fieldsShow_ != std::pair(mobile(), selectedOrg_->domain())) {
        refreshPWDStatus(selectedOrg_->domain());
    }
    refreshLoginButtonStatus();
    updateForgetPasswordTextField(*selectedOrg_);
    // Without a block nothing continues afterwards, but the shared effects remain: the
    // organisation is updated, an unregistered number leads to the register pane and a failure
    // shows in the error strip.
    checkIsRegistered({});
}

void AccountLoginViewController::refreshPWDStatus(const std::string& domain) {
    const std::string number = mobile();
    // Recorded before the fields are filled, so a later refresh for the same pair is recognised
    // and changes nothing.
    fieldsShow_.emplace(number, domain);
    checkRemPWD(services_->isRememberPassword(number, domain));
    checkAutoLogin(services_->isAutoLogin(number, domain));
    realPWD_ = services_->storedPassword(number, domain);
    // An empty stored password counts as none. runAutoLogin tests only whether realPWD_ is there,
    // so an empty one would let it through.
    if (realPWD_ && realPWD_->empty()) {
        realPWD_.reset();
    }
    passwordTextField_->setText(
        realPWD_ ? QString::fromStdString(TqAccountLoginRules::storedPasswordPlaceholder())
                 : QString());
    // With a stored password nothing needs typing, so the cursor goes to the number; otherwise it
    // goes to the password that is still missing.
    if (realPWD_) {
        userNameTextField_->setFocus();
    } else {
        passwordTextField_->setFocus();
    }
}

void AccountLoginViewController::updateForgetPasswordTextField(const TqOrganization& org) {
    if (auto address = TqAccountLoginRules::forgotPasswordAddress(org)) {
        forgotPasswordLink_ = *address;
    }
}

std::shared_ptr<LocalOrganization> AccountLoginViewController::selectedLocalOrg() {
    if (!selectedOrg_) {
        return nullptr;
    }
    auto account = services_->localOrganization(selectedOrg_->domain());
    // The manager may not know an organisation that came from the saved list. The list on screen
    // is then handed over and the lookup repeated once. The result can still be null, so callers
    // must test it.
    if (!account && orgList_) {
        services_->setOrganizations(*orgList_);
        account = services_->localOrganization(selectedOrg_->domain());
    }
    return account;
}

// Asks whether the number is registered with the selected organisation. The block runs with 0 when
// the request failed and with the nonzero result when the number is registered. It does not run
// when nothing is selected, when the number or selection changed meanwhile, or when the number is
// unregistered, since the register pane then takes over.
void AccountLoginViewController::checkIsRegistered(std::function<void(std::uint32_t)> block) {
    if (!selectedOrg_) {
        return;
    }
    const std::string number = mobile();
    const std::shared_ptr<TqOrganization> org = selectedOrg_;
    // Every check also saves the number, and viewDidLoad puts the saved one back into the field.
    services_->setPhoneNumber(number);
    services_->isMobileRegistered(
        number, org,
        tq::guarded(this, [this, number, org, block = std::move(block)](
                              std::shared_ptr<TqRespIsMobileRegistered> answer) {
            // The answer belongs to the number and organisation it was asked for. If either has
            // changed it is dropped whole, block included.
            if (mobile() != number || !selectedOrg_ || selectedOrg_->domain() != org->domain()) {
                return;
            }
            if (!answer || answer->stateCode != 0) {
                // The block comes before the message: for a login click it switches from the
                // progress pane back to the password pane, where the error strip is.
                if (block) {
                    block(0);
                }
                const std::int32_t code = answer ? answer->stateCode : -14;
                showErrorView(TqUIRules::translateErrorCode(
                    code, answer ? answer->stateDesc.value_or("") : std::string()));
                return;
            }
            // Written into the organisation itself, so rowTitle adds or drops its mark the next
            // time the row is read.
            org->updateInfo([&](TqOrgServerInfo& info) {
                info.userRegistered = static_cast<std::int32_t>(answer->result);
            });
            if (answer->result != 0) {
                if (block) {
                    block(answer->result);
                }
                return;
            }
            if (delegate_ != nullptr) {
                delegate_->switchView(LoginUIProtocol::kPaneRegister);
            }
            // onMoreButtonClick is a toggle; without this test, options already open would be
            // folded.
            if (!moreButton_->isSelected()) {
                onMoreButtonClick();
            }
        }));
}

// --- Enabling, check boxes, extra options -------------------------------------

void AccountLoginViewController::refreshLoginButtonStatus() {
    const std::size_t count = orgList_ ? orgList_->size() : 0;
    checkRememberPWD_->setEnabled(count > 0);
    checkAutoLogin_->setEnabled(count > 0);
    loginButton_->setEnabled(
        TqAccountLoginRules::loginEnabled(mobile(), password(), count, selectedOrg_ != nullptr));
}

void AccountLoginViewController::checkRemPWD(bool ticked) {
    checkRememberPWD_->setSelected(ticked);
    setBoxImage(checkRememberPWD_, ticked);
}

void AccountLoginViewController::checkAutoLogin(bool ticked) {
    checkAutoLogin_->setSelected(ticked);
    setBoxImage(checkAutoLogin_, ticked);
}

void AccountLoginViewController::onCheckRemPWDClick() {
    const bool ticked = !isRememberTicked();
    checkRemPWD(ticked);
    // Automatic login needs a remembered password, so the second tick cannot outlive the first.
    // onCheckAutoLoginClick keeps the same rule from the other side by ticking both.
    if (!ticked) {
        checkAutoLogin(false);
    }
}

void AccountLoginViewController::onCheckAutoLoginClick() {
    const bool ticked = !isAutoLoginTicked();
    checkAutoLogin(ticked);
    if (ticked) {
        checkRemPWD(true);
    } else if (selectedOrg_) {
        // Switching automatic login off is saved at once, while switching it on is handed over
        // with the next login.
        services_->setAutoLogin(mobile(), false, selectedOrg_->domain());
    }
}

// Flips the selected flag, which is the one record of whether the options are open; the arrow
// picture, the options and the delegate all follow it. Callers that want a definite state must
// look at the flag first, as collapseMoreOptions does.
void AccountLoginViewController::onMoreButtonClick() {
    const bool selected = !moreButton_->isSelected();
    moreButton_->setSelected(selected);
    if (delegate_ != nullptr) {
        delegate_->onMoreWindowExtend(selected);
    }
    moreButton_->setBackgroundImage(TqKitImage(selected ? tq::images::imgLoginBottomArrowUp()
                                                        : tq::images::imgLoginBottomArrowDown()),
                                    kTqKitStateNormal);
    setMoreButtonsVisible(!selected);
}

void AccountLoginViewController::collapseMoreOptions() {
    // The null test matters because the pane may be shown before its controls are built.
    if (moreButton_ != nullptr && moreButton_->isSelected()) {
        onMoreButtonClick();
    }
}

// Despite the method's name, true hides the options and false shows them; onMoreButtonClick
// therefore passes the negated state. The casts give the list one common element type.
void AccountLoginViewController::setMoreButtonsVisible(bool hidden) {
    for (QWidget* widget :
         {static_cast<QWidget*>(checkAutoLogin_), static_cast<QWidget*>(checkRememberPWD_),
          static_cast<QWidget*>(labelAutoLogin_), static_cast<QWidget*>(labelRemembrePWD_),
          static_cast<QWidget*>(forgetPassword_)}) {
        widget->setHidden(hidden);
    }
}

// --- Login ------------------------------------------------------------------

void AccountLoginViewController::startLoginProgress() {
    // The number goes into the log in masked form only.
    TQLOG_INFO("loginstart m:%s", TqAccountLoginRules::maskedMobile(mobile()).c_str());
    collapseMoreOptions();
    if (delegate_ != nullptr) {
        delegate_->switchView(LoginUIProtocol::kPaneProgress);
    }
}

// Shows the progress pane, asks for the registration and logs in only when the answer is positive.
// Each way out must leave the progress pane: through the login's own answer, through the block
// below or through the register pane.
void AccountLoginViewController::onLoginClick() {
    if (!selectedOrg_) {
        return;
    }
    startLoginProgress();
    // paneDidShow raises shownCount_ each time the pane comes back. If the user cancelled during
    // the check, the numbers differ and the answer no longer starts a login.
    const std::uint64_t attempt = shownCount_;
    checkIsRegistered([this, attempt](std::uint32_t registered) {
        if (attempt != shownCount_) {
            return;
        }
        // A zero here means the check failed, as an unregistered number does not reach the block.
        if (registered != 0) {
            loginCurrentOrg();
        } else if (delegate_ != nullptr) {
            delegate_->switchView(LoginUIProtocol::kPanePassword);
        }
    });
}

void AccountLoginViewController::loginCurrentOrg() {
    if (!selectedOrg_) {
        return;
    }
    // After a login click this repeats what is already on screen, but loginCurrentOrgWithPassword
    // comes here directly and needs it.
    startLoginProgress();
    const std::shared_ptr<LocalOrganization> account = selectedLocalOrg();
    if (!account) {
        TQLOG_ERROR("AccountLogin: no account for the selected organisation");
        // The progress pane is already showing, so giving up has to switch back or the user would
        // be left there.
        if (delegate_ != nullptr) {
            delegate_->switchView(LoginUIProtocol::kPanePassword);
        }
        return;
    }
    account->setFailedCount(0);
    // The delegate gets the account before the request goes out, so it knows about the login
    // before any answer can come.
    if (delegate_ != nullptr) {
        delegate_->loginDidStart(account);
    }
    // The fields and boxes are read now, at the moment of sending. The account travels with the
    // callback, so the answer is credited to the right organisation even if the selection changes
    // or is cleared meanwhile.
    services_->login(
        mobile(), TqAccountLoginRules::passwordToSend(password(), realPWD_), isRememberTicked(),
        isAutoLoginTicked(), account,
        tq::guarded(this, [this, account](std::shared_ptr<TqRespLoginMobilePassword> answer) {
            onLoginAnswer(account, std::move(answer));
        }));
}

void AccountLoginViewController::setControlsEnabled(bool enabled) {
    for (QWidget* widget :
         {static_cast<QWidget*>(userNameTextField_), static_cast<QWidget*>(passwordTextField_),
          static_cast<QWidget*>(forgetPassword_)}) {
        widget->setEnabled(enabled);
    }
    checkRememberPWD_->setEnabled(enabled);
    checkAutoLogin_->setEnabled(enabled);
    loginButton_->setEnabled(enabled);
}

void AccountLoginViewController::onLoginAnswer(const std::shared_ptr<LocalOrganization>& org,
                                               std::shared_ptr<TqRespLoginMobilePassword> answer) {
    setControlsEnabled(true);
    const std::int32_t code = answer ? answer->stateCode : -14;
    if (code != 0) {
        // The failure is reported first, then the password pane comes back, and only then is the
        // message shown, so that the strip and the focus land on the pane in view. A wrong
        // password gets the strip with the cursor in the field; other codes get an alert with the
        // translated reason.
        services_->onLoginFailed(org);
        if (delegate_ != nullptr) {
            delegate_->switchView(LoginUIProtocol::kPanePassword);
        }
        if (code == kWrongPasswordCode) {
            showErrorView(tq::uiText(kWrongPasswordText).toStdString());
            passwordTextField_->setFocus();
        } else {
            services_->showAlert(
                tq::uiText("登录失败").toStdString(),
                TqUIRules::translateErrorCode(code, answer ? answer->stateDesc.value_or("") : ""));
        }
        return;
    }
    // An open modal window keeps input from the windows it blocks, so it is closed before the
    // success is passed on.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
    }
    // True asks for the main window to be refreshed for the organisation the user chose. The
    // logins in the background below pass false.
    services_->onLoginSuccess(org, true);
    autoLoginAllOrgs();
}

// Logs in the user's other organisations some time after the first success, once per process. The
// number is read now and captured, because the field may no longer exist when the timer fires.
void AccountLoginViewController::autoLoginAllOrgs() {
    const std::string number = mobile();
    if (!services_->spendBackgroundLoginOnce()) {
        return;
    }
    // The services are the process's own; the pane may be gone by then.
    backgroundTimer_ = TqClock::shared().scheduleAfter(
        millis(kBackgroundLoginDelayMilliseconds), TqMainThread::executor(),
        [services = services_, number] {
            if (number.empty()) {
                return;
            }
            for (const auto& account : services->allOrganizations()) {
                const std::string domain = account->domain();
                // Both choices must be stored for this number and domain, and an account that is
                // already logged in is passed over, so the one the user has just entered is not
                // sent again.
                if (!services->isRememberPassword(number, domain) ||
                    !services->isAutoLogin(number, domain) || account->isLogined()) {
                    continue;
                }
                const auto stored = services->storedPassword(number, domain);
                if (!stored || stored->empty()) {
                    continue;
                }
                // The callback holds the services weakly, so a login still waiting does not keep
                // them alive. If they are gone by then, the answer is dropped.
                const std::weak_ptr<TqAccountLoginServices> weak = services;
                services->login(number, *stored, true, true, account,
                                [weak, account](std::shared_ptr<TqRespLoginMobilePassword> r) {
                                    const auto services = weak.lock();
                                    if (!services) {
                                        return;
                                    }
                                    if (!r || r->stateCode != 0) {
                                        services->onLoginFailed(account);
                                    } else {
                                        services->onLoginSuccess(account, false);
                                    }
                                });
            }
        });
    // Lets go of the handle, unlike autoLoginTimer_, because this run is meant to take place even
    // when the pane is gone.
    backgroundTimer_.release();
}

// Turns the pane into a login for one given organisation with the number fixed: no QR switch, a
// read-only number and no pull-down. specificOrg_ also makes phoneTextDidChange return at once. If
// the organisation is null or not in the list, the usual preselected row stays.
void AccountLoginViewController::showLoginSpecificOrg(
    const std::shared_ptr<LocalOrganization>& org) {
    view();
    specificOrg_ = true;
    btnSwitchQrCode_->hide();
    userNameTextField_->setReadOnly(true);
    userNameTextField_->setFocusPolicy(Qt::NoFocus);
    orgComboBox_->enablePullDown(false);
    // Fills the list from known accounts or the saved one before it returns, which is what lets
    // the search below find the organisation right away.
    loadOrganizationByMobileNumber();
    if (!org || !orgList_) {
        return;
    }
    if (const auto found = TqAccountLoginRules::indexOfDomain(*orgList_, org->domain())) {
        // The remember and auto-login choices in force (those the user
        // logged in with) carry over to an organisation that has none of its
        // own yet, as the login window's do for every organisation at the
        // next start: with its own empty ones, an organisation added from the
        // switch window would not log in again then.
        const bool remember = isRememberTicked();
        const bool autoLogin = isAutoLoginTicked();
        // May overwrite both boxes with the organisation's stored choices, which is why they were
        // read before this call.
        changeOrgSelectedIndex(*found);
        if (!services_->isRememberPassword(mobile(), org->domain())) {
            checkRemPWD(remember);
            // Keeps automatic login from being ticked without remember: with remember off and
            // automatic login on, both end up off.
            checkAutoLogin(remember && autoLogin);
        }
    }
}

// Logs in with a password supplied by the caller and skips the registration check. The
// organisation is marked as registered first, so its row loses the mark when the list is reloaded.
void AccountLoginViewController::loginCurrentOrgWithPassword(const std::string& newPassword) {
    view();
    if (selectedOrg_) {
        selectedOrg_->updateInfo([](TqOrgServerInfo& info) { info.userRegistered = 1; });
    }
    orgComboBox_->reloadData();
    // Selects the same row on the combo box directly. Going through changeOrgSelectedIndex would
    // start another registration check.
    orgComboBox_->selectItemAtIndex(orgComboBox_->selectedItem());
    // Must come before the login, which reads the password from the field.
    passwordTextField_->setText(QString::fromStdString(newPassword));
    loginCurrentOrg();
}

void AccountLoginViewController::cancelCurrentLogin() {
    if (selectedOrg_) {
        // Looks the account up directly and not through selectedLocalOrg, so a cancel does not add
        // organisations to the manager. Without a selection or an account there is nothing to
        // cancel.
        if (auto account = services_->localOrganization(selectedOrg_->domain())) {
            services_->cancelLogin(account);
        }
    }
}

void AccountLoginViewController::windowWillClose() {
    // The cancel needs the selection, so it comes before the reset. Clearing the selection also
    // makes a registration answer still under way be dropped.
    if (selectedOrg_) {
        cancelCurrentLogin();
    }
    selectedOrg_.reset();
}

// --- Combo box --------------------------------------------------------------

std::int64_t AccountLoginViewController::numberOfRowsInTableView() {
    return orgList_ ? static_cast<std::int64_t>(orgList_->size()) : 0;
}

std::optional<TqComboBoxTableViewDelegate::Row> AccountLoginViewController::dataForTableColumn(
    std::int64_t row) {
    // A row outside the list gives no data. Entries inside it are not null, since
    // refreshServerList left those out.
    if (!orgList_ || row < 0 || row >= static_cast<std::int64_t>(orgList_->size())) {
        return std::nullopt;
    }
    return Row{{"orgName", TqAccountLoginRules::rowTitle(*(*orgList_)[row])}};
}

void AccountLoginViewController::selectedSectionChanged(std::int64_t row) {
    // A pick by the user takes the same path as a preselection, so stored choices and the
    // registration check follow it too.
    changeOrgSelectedIndex(row);
    orgComboBox_->hidePopupWindow();
}

// --- Other actions ----------------------------------------------------------

void AccountLoginViewController::onQRViewClick() {
    collapseMoreOptions();
    if (delegate_ != nullptr) {
        delegate_->switchView(LoginUIProtocol::kPaneQRCode);
    }
}

void AccountLoginViewController::forgetPasswordClicked() {
    // The link stays empty until a selected organisation has given an address; until then a click
    // does nothing. The account passed along may be null when the manager does not know the
    // organisation.
    if (forgotPasswordLink_.empty()) {
        return;
    }
    services_->openForgotPassword(
        forgotPasswordLink_,
        selectedOrg_ ? services_->localOrganization(selectedOrg_->domain()) : nullptr);
}

void AccountLoginViewController::textFiledEnterAction() {
    // Enter in either field obeys the same conditions as the button, so it cannot start a login
    // the button would refuse.
    if (loginButton_->isEnabled()) {
        onLoginClick();
    }
}

void AccountLoginViewController::onUrlClick(const std::string& link) {
    // This one link is a command inside the program and leads to the QR pane. Any other must equal
    // the configured outside address before it reaches the browser.
    if (link == "qrlogin") {
        if (delegate_ != nullptr) {
            delegate_->switchView(LoginUIProtocol::kPaneQRCode);
        }
        return;
    }
    if (TqAccountLoginRules::isOpenableOutsideLink(link, services_->outsideWebAddress())) {
        services_->openInSystemBrowser(link);
    }
}

void AccountLoginViewController::phoneTextDidChange() {
    if (specificOrg_) {
        return;
    }
    // A key the length cap took back leaves the number as it was: nothing
    // to log out or to ask the directory again.
    if (const auto before = std::exchange(numberBeforeKey_, std::nullopt);
        before && *before == mobile()) {
        return;
    }
    // Without a main window the old number's accounts are logged out and removed first. Otherwise
    // the load below would find them in allOrganizations and show them for the new number without
    // asking the directory. With a main window they stay.
    if (!services_->hasMainWindow()) {
        services_->logoutAllOrganizations();
        services_->removeAllOrgs();
    }
    loadOrganizationByMobileNumber();
}

void AccountLoginViewController::passwordTextDidChange() { refreshLoginButtonStatus(); }

// --- Error strip ------------------------------------------------------------

void AccountLoginViewController::showErrorView(const std::string& message) {
    view();
    strip_->showError(message);
}

#include "moc_AccountLoginViewController.cpp"
