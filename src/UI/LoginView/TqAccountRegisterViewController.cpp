/*
 * Registers an account in one organisation with an SMS code and a password typed twice. Showing
 * the pane resets the form and asks for a code at once; a successful answer starts a countdown,
 * and while timer_ exists no further code is requested. The register button opens when all three
 * fields have text, and the passwords are compared and checked only on the click. smsRequest_ and
 * showing_ number the SMS requests and the showings, so that late answers are dropped. A
 * successful registration hands the password to the delegate.
 */
#include "UI/LoginView/TqAccountRegisterViewController.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>

#include "Business/TqAccountBus.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Catalog/TqUtf16.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitSecureTextField.h"
#include "Controls/TqKitTextField.h"
#include "Controls/TqKitTypes.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "UI/LoginView/TqLoginPaneStyle.h"
#include "UI/NSUIControl/ButtonCategory.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Rules/TqUIRules.h"

namespace {

const QColor kRegTextColor(17, 17, 17);
const QColor kRegBorderColor(231, 231, 236);
const QColor kRegLineColor(232, 232, 236);
const QColor kRegHintColor(136, 136, 136);
const QColor kRegRefreshColor(35, 117, 236);
const QColor kRegCountdownColor(153, 153, 153);

// Left and right margin of each row: a 300 wide pane leaves 300 - 2 * 40 = 220 for the fields.
constexpr int kRegInset = 40;
constexpr int kRegFieldHeight = 36;

std::string regText(const char* key) { return tq::uiText(key).toStdString(); }

// Takes the base type so that both the SMS and the registration answers fit. A null answer is
// translated as code -14 with an empty description.
std::string regTranslated(const std::shared_ptr<TqRespDataBase>& answer) {
    return TqUIRules::translateErrorCode(answer ? answer->stateCode : -14,
                                         answer ? answer->stateDesc.value_or("") : std::string());
}

class RegisterStandardServices final : public TqAccountRegisterServices {
public:
    // Read from the settings on each call, which lets currentPair notice that the number has
    // changed since a countdown began.
    std::string phoneNumber() override {
        return TqBuzManager::share().globalSettingsBuz().phoneNumber();
    }
    void sendCheckCodeSMS(const std::string& mobile, const std::shared_ptr<TqOrganization>& org,
                          Answer<TqRespUserSendCheckCodeSMS> cb) override {
        TqBuzManager::share().accountBuz().userSendCheckCodeSMSWithMobile(mobile, org,
                                                                          std::move(cb));
    }
    void registerWithCheckCode(const std::string& code, const std::string& mobile,
                               const std::string& password,
                               const std::shared_ptr<TqOrganization>& org,
                               Answer<TqRespRegisterWithCheckCode> cb) override {
        // No name: the organisation that added the number has it.
        TqBuzManager::share().accountBuz().registerWithCheckCode(code, mobile, password, "", org,
                                                                 std::move(cb));
    }
    void showAlert(const std::string& message, const std::string& info) override {
        TqAlert::alertInfoSheetModal(QString::fromStdString(message), QString::fromStdString(info));
    }
};

// The code field's frame: a white box with a thin rounded border.
class RegBorderedBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kRegBorderColor, 1));
        painter.setBrush(Qt::white);
        // A 1 pixel pen is centred on its path, so the path is moved in by half a pixel. In a 220
        // wide box it runs from 0.5 to 219.5 and the stroke fills exactly 0 to 220, with nothing
        // cut off at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Rules

std::string TqAccountRegisterRules::cutCheckCode(const std::string& code) {
    // The limit goes to utf16Prefix instead of substr, which would count the bytes of the UTF-8
    // text and could split a character.
    return std::string(tq::utf16Prefix(code, kCheckCodeLength));
}

bool TqAccountRegisterRules::registerEnabled(const std::string& code, const std::string& first,
                                             const std::string& second) {
    // Asks only for text in all three fields; whether the passwords agree and are acceptable is
    // left to inputError.
    return !code.empty() && !first.empty() && !second.empty();
}

// Returns the message to show, or nullopt when the passwords may be sent. The comparison comes
// first, so checking `first` alone is enough for both.
std::optional<std::string> TqAccountRegisterRules::inputError(const std::string& first,
                                                              const std::string& second) {
    if (first != second) {
        return regText("两次输入密码不一致");
    }
    std::string reason;
    if (!TqUIRules::isValidPassword(first, &reason)) {
        return reason;
    }
    return std::nullopt;
}

// For example 59 gives "(59s)".
std::string TqAccountRegisterRules::countdownTitle(std::int32_t seconds) {
    return "(" + std::to_string(seconds) + "s)";
}

std::unique_ptr<TqAccountRegisterServices> TqAccountRegisterServices::standard() {
    return std::make_unique<RegisterStandardServices>();
}

// ---------------------------------------------------------------------------
// The pane

TqAccountRegisterViewController::TqAccountRegisterViewController(
    std::shared_ptr<TqAccountRegisterServices> services)
    : services_(std::move(services)) {}

TqAccountRegisterViewController::~TqAccountRegisterViewController() = default;

// Creates the widgets as children of the root view, which owns them. The error strip is made last:
// as the newest sibling it lies above the fields, and viewDidLayout uses it to tell that the rest
// exists.
void TqAccountRegisterViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("RegisterPane"));
    root->resize(300, 440);

    backButton_ = new TqKitButton(root);
    backButton_->resize(34, 20);
    backButton_->setBackgroundImage(TqKitImage(tq::images::imgLoginQrcodeToPwd()),
                                    kTqKitStateNormal);
    backButton_->addBlock([this](TqKitEventMask) { onBtnToPwdLoginViewClick(); },
                          kTqKitEventLeftClick);

    lblOrgName_ = new TqKitLabel(root);
    lblOrgName_->setObjectName(QStringLiteral("lblOrgName"));
    lblOrgName_->setFont(tq::kitFont(18));
    lblOrgName_->setTextColor(kRegTextColor);
    lblOrgName_->setAlignment(Qt::AlignCenter);

    lblCheckCodeSended_ = new TqKitLabel(root);
    lblCheckCodeSended_->setFont(tq::kitFont(12));
    lblCheckCodeSended_->setTextColor(kRegHintColor);
    lblCheckCodeSended_->setAlignment(Qt::AlignCenter);
    lblCheckCodeSended_->hide();

    // The code field and the resend button are children of this box, so their positions count from
    // its corner and not from the pane's.
    checkCodeBox_ = new RegBorderedBox(root);
    editCheckCode_ = new TqKitTextField(checkCodeBox_);
    editCheckCode_->setObjectName(QStringLiteral("editCheckCode"));
    tq::styleLoginField(editCheckCode_, "输入短信验证码");

    btnRegainCheckCode_ = new QPushButton(checkCodeBox_);
    btnRegainCheckCode_->setObjectName(QStringLiteral("btnRegainCheckCode"));
    btnRegainCheckCode_->setFlat(true);
    // Clicking the button leaves the keyboard focus where it is, normally in the code field.
    btnRegainCheckCode_->setFocusPolicy(Qt::NoFocus);
    btnRegainCheckCode_->setCursor(Qt::PointingHandCursor);
    QObject::connect(btnRegainCheckCode_, &QPushButton::clicked, this,
                     [this] { onBtnRegainCheckCodeClicked(); });

    lblHintPasswordReg_ = new TqKitLabel(tq::uiText("设置登录密码"), root);
    lblHintPasswordReg_->setFont(tq::kitFont(12));
    lblHintPasswordReg_->setTextColor(kRegHintColor);
    lblHintPasswordReg_->adjustSize();

    editFirstPassword_ = new TqKitSecureTextField(root);
    editFirstPassword_->setObjectName(QStringLiteral("editFirstPassword"));
    tq::styleLoginField(editFirstPassword_, "输入密码");
    auto* firstLine = new TqBackgroundColorView(root);
    firstLine->setBackgroundColor(kRegLineColor);
    firstLine_ = firstLine;
    editSecondPassword_ = new TqKitSecureTextField(root);
    editSecondPassword_->setObjectName(QStringLiteral("editSecondPassword"));
    tq::styleLoginField(editSecondPassword_, "确认密码");
    auto* secondLine = new TqBackgroundColorView(root);
    secondLine->setBackgroundColor(kRegLineColor);
    secondLine_ = secondLine;

    btnRegister_ = new TqKitButton(root);
    btnRegister_->setObjectName(QStringLiteral("btnRegister"));
    tq::styleLoginButton(btnRegister_, "注册");
    btnRegister_->setEnabled(false);
    btnRegister_->addBlock([this](TqKitEventMask) { onBtnRegisterClicked(); },
                           kTqKitEventLeftClick);

    strip_ = new TqLoginErrorStrip(root);

    // The casts give the braced list a single element type, which a list of different pointer
    // types would not have.
    for (TqKitLineEdit* field : {static_cast<TqKitLineEdit*>(editCheckCode_),
                                 static_cast<TqKitLineEdit*>(editFirstPassword_),
                                 static_cast<TqKitLineEdit*>(editSecondPassword_)}) {
        // textChanged covers typing and pasting alike.
        QObject::connect(field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
        QObject::connect(field, &QLineEdit::returnPressed, this,
                         [this] { textFiledEnterAction(); });
    }
    // Measuring the button sets its title, and setting a title also shows it. It therefore has to
    // be hidden afterwards, until an answer or a tick gives it something to say.
    updateBtnRegainFrame();
    btnRegainCheckCode_->hide();
    viewDidLayout();
}

void TqAccountRegisterViewController::viewDidLayout() {
    // Before viewDidLoad has finished there is nothing to place.
    if (strip_ == nullptr) {
        return;
    }
    const int width = view()->width();
    const int rowWidth = width - 2 * kRegInset;
    backButton_->move(width - 10 - 34, 10);
    lblOrgName_->setGeometry(kRegInset, 60, rowWidth, 26);
    lblCheckCodeSended_->setGeometry(kRegInset, 100, rowWidth, 17);
    checkCodeBox_->setGeometry(kRegInset, 128, rowWidth, kRegFieldHeight);
    // Centred in the 36 high box: (36 - 21) / 2 rounds down to 7.
    editCheckCode_->setGeometry(10, (kRegFieldHeight - 21) / 2, rowWidth - 20, 21);
    // Reads the size of the code box, so the box must have its new geometry first.
    updateBtnRegainFrame();
    lblHintPasswordReg_->move(kRegInset, 186);
    editFirstPassword_->setGeometry(kRegInset, 206, rowWidth, kRegFieldHeight);
    // The line lies directly under its field, at 206 + 36 = 242; the second one follows the same
    // rule at 284.
    firstLine_->setGeometry(kRegInset, 206 + kRegFieldHeight, rowWidth, 1);
    editSecondPassword_->setGeometry(kRegInset, 248, rowWidth, kRegFieldHeight);
    secondLine_->setGeometry(kRegInset, 248 + kRegFieldHeight, rowWidth, 1);
    btnRegister_->move(kRegInset, 314);
    strip_->layout();
}

// --- Showing --------------------------------------------------------------------

std::pair<std::string, std::string> TqAccountRegisterViewController::currentPair() const {
    // Identifies what a countdown belongs to. Without an organisation the domain is empty.
    return {services_->phoneNumber(), org_ ? org_->domain() : std::string()};
}

// Prepares the pane for a new registration. org_ has to be set before the countdown is compared
// and the code requested, because both read it.
void TqAccountRegisterViewController::showRegisterView(const std::shared_ptr<TqOrganization>& org) {
    view();
    org_ = org;
    const std::string name = org ? org->info()->orgName.value_or("") : std::string();
    lblOrgName_->setText(tq::uiText("注册“%1”").arg(QString::fromStdString(name)));
    lblCheckCodeSended_->hide();
    btnRegainCheckCode_->hide();
    for (QLineEdit* field :
         {static_cast<QLineEdit*>(editCheckCode_), static_cast<QLineEdit*>(editFirstPassword_),
          static_cast<QLineEdit*>(editSecondPassword_)}) {
        // Clearing a field that had text runs controlTextDidChange through textChanged.
        field->clear();
    }
    btnRegister_->setEnabled(false);
    strip_->hide();
    // Makes the answer to a registration from an earlier showing stale. Since that answer will no
    // longer reset registering_, the flag is cleared here, or the register button would do nothing
    // in the new showing.
    ++showing_;
    registering_ = false;
    // A countdown runs on only for the number and organisation it was
    // started for.
    if (timer_ && countdownPair_ != currentPair()) {
        stopTimer();
    }
    // Asks for a code without a click. If a countdown for the same number and organisation
    // survived the check above, this returns at once and no second SMS is requested; the next tick
    // brings the button back.
    onBtnRegainCheckCodeClicked();
    editCheckCode_->setFocus();
}

void TqAccountRegisterViewController::onBtnToPwdLoginViewClick() {
    if (delegate_ != nullptr) {
        delegate_->switchView(LoginUIProtocol::kPanePassword);
    }
}

// --- SMS code and countdown ---------------------------------------------------------

void TqAccountRegisterViewController::onBtnRegainCheckCodeClicked() {
    // The existence of timer_ is what blocks a resend, so a click during the countdown has no
    // effect although the button stays enabled.
    if (timer_ || !org_) {
        return;
    }
    const auto [mobile, domain] = currentPair();
    // Only the newest request counts: with requests 2 and 3 outstanding, the answer to 2 is
    // ignored.
    const std::uint64_t request = ++smsRequest_;
    TQLOG_INFO("register: SMS code asked for %s in %s",
               TqAccountLoginRules::maskedMobile(mobile).c_str(), domain.c_str());
    services_->sendCheckCodeSMS(
        mobile, org_,
        tq::guarded(this, [this, request](std::shared_ptr<TqRespUserSendCheckCodeSMS> answer) {
            onSMSAnswer(request, std::move(answer));
        }));
}

void TqAccountRegisterViewController::onSMSAnswer(
    std::uint64_t request, std::shared_ptr<TqRespUserSendCheckCodeSMS> answer) {
    if (request != smsRequest_) {
        return;
    }
    const std::int32_t code = answer ? answer->stateCode : -14;
    // This code gets an alert and leaves the resend button untouched, whereas the failures below
    // use the error strip and offer another try.
    if (code == TqAccountRegisterRules::kNoPermissionCode) {
        // No code was sent: nothing to count down.
        services_->showAlert(regText("无操作权限"), regTranslated(answer));
        return;
    }
    if (code != 0) {
        showErrorView(regTranslated(answer));
        // No timer was started, so a click on this title sends a new request immediately.
        showBtnRegainRefreshText();
        return;
    }
    lblCheckCodeSended_->setText(
        tq::uiText("已向手机号%1发送验证码").arg(QString::fromStdString(services_->phoneNumber())));
    lblCheckCodeSended_->show();
    // Kept for showRegisterView, which stops the countdown if the pane is next shown for another
    // number or organisation.
    countdownPair_ = currentPair();
    startTimer();
}

// Restarts the count and reuses a timer that is still there. The title is left alone until the
// first tick: starting from 60, the first one shown would be "(59s)". Ticks run on the main
// thread's executor because they change widgets.
void TqAccountRegisterViewController::startTimer() {
    timeCount_ = TqAccountRegisterRules::kCountdownSeconds;
    if (!timer_) {
        timer_ = std::make_unique<TqTimer>(1.0, true, tq::guarded(this, [this] { onTick(); }),
                                           TqMainThread::executor());
    }
    timer_->start();
}

void TqAccountRegisterViewController::onTick() {
    // A tick that was already queued can arrive after stopTimer.
    if (!timer_) {
        return;
    }
    // Counts down before showing: at 2 the tick shows "(1s)", and the next one reaches 0, brings
    // back the refresh title and ends the countdown.
    --timeCount_;
    if (timeCount_ > 0) {
        showBtnRegainTimeText();
        return;
    }
    showBtnRegainRefreshText();
    stopTimer();
}

// Resetting the pointer, not just invalidating the timer, is what allows the next SMS request.
// Without a timer the call changes nothing.
void TqAccountRegisterViewController::stopTimer() {
    if (timer_) {
        timer_->invalidate();
    }
    timer_.reset();
}

void TqAccountRegisterViewController::setRegainTitle(const QString& title, const QColor& color) {
    tq::setTitle(btnRegainCheckCode_, title, tq::kitFont(12), color,
                 Qt::AlignRight | Qt::AlignVCenter);
    // A link-like button: no frame, and the colour in the style sheet too,
    // which a push button with one reads instead of its palette.
    btnRegainCheckCode_->setStyleSheet(
        btnRegainCheckCode_->styleSheet() +
        QStringLiteral(" border: none; background: transparent; padding: 0; color: %1;")
            .arg(color.name()));
    // Every change of title makes the button visible, so a caller that wants it hidden must hide
    // it afterwards.
    btnRegainCheckCode_->show();
}

void TqAccountRegisterViewController::showBtnRegainRefreshText() {
    setRegainTitle(tq::uiText("重新获取"), kRegRefreshColor);
}

void TqAccountRegisterViewController::showBtnRegainTimeText() {
    setRegainTitle(QString::fromStdString(TqAccountRegisterRules::countdownTitle(timeCount_)),
                   kRegCountdownColor);
}

void TqAccountRegisterViewController::updateBtnRegainFrame() {
    // Sized for the refresh title; the countdown titles are right aligned
    // in the same frame.
    if (!regainSize_.isValid()) {
        showBtnRegainRefreshText();
        btnRegainCheckCode_->adjustSize();
        regainSize_ = btnRegainCheckCode_->size();
    }
    // Puts the button 10 pixels from the right edge and centres it vertically: a 50 by 20 button
    // in a 220 by 36 box goes to 160, 8.
    btnRegainCheckCode_->setGeometry(checkCodeBox_->width() - regainSize_.width() - 10,
                                     (checkCodeBox_->height() - regainSize_.height()) / 2,
                                     regainSize_.width(), regainSize_.height());
}

// --- Typing and registering ----------------------------------------------------------

void TqAccountRegisterViewController::controlTextDidChange() {
    const std::string code = editCheckCode_->text().toStdString();
    const std::string cut = TqAccountRegisterRules::cutCheckCode(code);
    // setText fires textChanged again, and that nested call, seeing the shortened code, updates
    // the register button. Returning here avoids doing so a second time with the old text.
    if (cut != code) {
        editCheckCode_->setText(QString::fromStdString(cut));  // comes back here once
        return;
    }
    btnRegister_->setEnabled(TqAccountRegisterRules::registerEnabled(
        code, editFirstPassword_->text().toStdString(), editSecondPassword_->text().toStdString()));
}

void TqAccountRegisterViewController::textFiledEnterAction() {
    // Enter obeys the same condition as the mouse, so it does nothing while a field is empty.
    if (btnRegister_->isEnabled()) {
        onBtnRegisterClicked();
    }
}

void TqAccountRegisterViewController::onBtnRegisterClicked() {
    // The button stays enabled during a request; this flag is what stops a second click or Enter
    // from registering twice.
    if (registering_ || !org_) {
        return;
    }
    const std::string first = editFirstPassword_->text().toStdString();
    // A rejected input sends nothing and leaves registering_ false, so the user can correct it and
    // try again.
    if (auto error =
            TqAccountRegisterRules::inputError(first, editSecondPassword_->text().toStdString())) {
        showErrorView(*error);
        return;
    }
    const std::string mobile = services_->phoneNumber();
    TQLOG_INFO("register: %s in %s", TqAccountLoginRules::maskedMobile(mobile).c_str(),
               org_->domain().c_str());
    // Set before the call: if the answer came during it, setting the flag afterwards would leave
    // it on for good.
    registering_ = true;
    // The password is captured by value, so the delegate receives the one that was registered even
    // if the field was edited while waiting.
    services_->registerWithCheckCode(
        editCheckCode_->text().toStdString(), mobile, first, org_,
        tq::guarded(this, [this, first, showing = showing_](
                              std::shared_ptr<TqRespRegisterWithCheckCode> answer) {
            // Returns before touching registering_, which by now belongs to the newer showing and
            // may stand for its own request.
            if (showing != showing_) {
                return;  // the pane was left and shown again meanwhile
            }
            // Cleared for success and failure alike, so a failed registration can be repeated.
            registering_ = false;
            if (!answer || answer->stateCode != 0) {
                showErrorView(regTranslated(answer));
                return;
            }
            if (delegate_ != nullptr) {
                delegate_->loginRegisteredWithPassword(first);
            }
        }));
}

void TqAccountRegisterViewController::showErrorView(const std::string& message) {
    // Called for its effect: strip_ exists only once the view has been loaded.
    view();
    strip_->showError(message);
}

#include "moc_TqAccountRegisterViewController.cpp"
