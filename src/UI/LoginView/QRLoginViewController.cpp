/*
 * Drives one pane through fetching a login code, drawing it, reacting to pushes about it and
 * logging in once the phone confirms. shownCode_ is the key to the pushes: it is set only when an
 * image has been drawn, and a status or confirmation naming another code is ignored. Requests are
 * answered through callbacks that carry the value of fetch_ or flow_ at the time of asking, and a
 * callback whose number is no longer current does nothing. Changes of look go through applyState,
 * which needs the widgets made by viewDidLoad.
 */
#include "UI/LoginView/QRLoginViewController.h"

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitTypes.h"
#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "UI/LoginView/TqQrCodeRenderer.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Rules/TqUIRules.h"

namespace {

const QColor kQrTextColor(17, 17, 17);
const QColor kQrLoginHintColor(102, 102, 102);
const QColor kQrLinkColor(6, 124, 235);

// Used both when the server list is empty and when the confirmed domain leads to no organisation
// in it.
constexpr const char* kQrNoOrganisationText = "您未加入任何组织，请联系Tuqora管理员";

std::string qrText(const char* key) { return tq::uiText(key).toStdString(); }

// Forwards to the shared business manager and keeps no state of its own, so every instance works
// on the same accounts and organisations.
class QrStandardServices final : public TqQRLoginServices {
public:
    void queryQRCode(Answer<TqRespGetQRCode> cb) override {
        manager().accountBuz().queryQRCodeCallback(std::move(cb));
    }
    void queryRealServerList(const std::string& mobile,
                             Answer<TqRespQueryRealServerList> cb) override {
        manager().accountBuz().queryRealServerList(mobile, std::move(cb));
    }
    void setOrganizations(const std::vector<std::shared_ptr<TqOrganization>>& list) override {
        manager().organizationMgr().setOrganizations(list);
    }
    // The result can be null; onServerList tests it before using the account.
    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        return manager().organizationMgr().getLocalOrganizaton(domain);
    }
    void loginWithQRCode(const std::string& code, const std::string& mobile,
                         const std::shared_ptr<LocalOrganization>& org,
                         Answer<TqRespLoginWithQRCode> cb) override {
        manager().accountBuz().loginWithQRCode(code, mobile, org, std::move(cb));
    }
    void onLoginSuccess(const std::shared_ptr<LocalOrganization>& org) override {
        manager().onLoginSuccess(org, true);
    }
    void onLoginFailed(const std::shared_ptr<LocalOrganization>& org) override {
        manager().onLoginFailed(org);
    }
    void showAlert(const std::string& message, const std::string& info) override {
        TqAlert::alertInfoSheetModal(QString::fromStdString(message), QString::fromStdString(info));
    }

private:
    static TqBuzManager& manager() { return TqBuzManager::share(); }
};

// The label belongs to `parent`, which deletes it; the returned pointer is only for reaching it
// later.
TqKitLabel* makeQrLabel(const char* key, int size, const QColor& color, QWidget* parent) {
    auto* label = new TqKitLabel(tq::uiText(key), parent);
    label->setFont(tq::kitFont(size));
    label->setTextColor(color);
    return label;
}

}  // namespace

std::unique_ptr<TqQRLoginServices> TqQRLoginServices::standard() {
    return std::make_unique<QrStandardServices>();
}

QRLoginViewController::QRLoginViewController(std::shared_ptr<TqQRLoginServices> services)
    : services_(std::move(services)) {}

QRLoginViewController::~QRLoginViewController() = default;

// Builds the widgets as children of the root view, which owns them, so the raw pointers in the
// class are never deleted here. The notify field is made last because viewDidLayout takes it as
// the sign that everything else exists.
void QRLoginViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("QRLoginPane"));
    root->resize(300, 440);

    toPwdLogin_ = new TqKitButton(root);
    toPwdLogin_->setObjectName(QStringLiteral("toPwdLogin"));
    toPwdLogin_->resize(34, 20);
    toPwdLogin_->setBackgroundImage(TqKitImage(tq::images::imgLoginQrcodeToPwd()),
                                    kTqKitStateNormal);
    toPwdLogin_->addBlock([this](TqKitEventMask) { onPwdLoginViewClick(); }, kTqKitEventLeftClick);

    qrImageView_ = new TqKitImageView(root);
    qrImageView_->setObjectName(QStringLiteral("qrImageView"));
    qrImageView_->resize(kQRCodeSide, kQRCodeSide);
    // The code is drawn at whole pixels per module: never scaled again.
    qrImageView_->setContentMode(kTqKitContentCenter);

    statusView_ = new TqKitImageView(TqKitImage(tq::images::imgLoginQrcodeSuccess()), root);
    statusView_->setContentMode(kTqKitContentScaleAspectFit);
    statusView_->resize(72, 72);
    statusView_->hide();

    hintTextField_ = makeQrLabel("正在获取二维码...", 14, kQrTextColor, root);
    scanSuccess_ = makeQrLabel("扫码成功", 16, kQrTextColor, root);
    scanSuccess_->setObjectName(QStringLiteral("scanSuccess"));
    scanSuccess_->hide();
    loginHint_ = makeQrLabel("请在手机Tuqora中点击登录", 12, kQrLoginHintColor, root);

    notifyTextField_ = new TqLinkTextField(root);
    setRefreshNotifyText();
    notifyTextField_->hide();

    // Puts on the fetching look but asks for no code; the first request goes out with showQRLogin.
    // It must follow the creation of all labels and pictures, since the state setters use them
    // without null checks.
    applyState(kFetching);
    viewDidLayout();
}

// Makes the label as wide as its text and centres it on the QR image, while the caller dictates
// the height. With the image at x 70 and 160 wide, a 100 wide label lands at 70 + 30 = 100, and a
// 200 wide one at 70 - 20 = 50, sticking out equally on both sides.
void QRLoginViewController::fitLabel(TqKitLabel* label, int top, int height) {
    label->adjustSize();
    const QRect qr = qrImageView_->geometry();
    label->setGeometry(qr.x() + (qr.width() - label->width()) / 2, top, label->width(), height);
}

void QRLoginViewController::viewDidLayout() {
    // A layout can be asked for before viewDidLoad has made the widgets.
    if (notifyTextField_ == nullptr) {
        return;
    }
    const int width = view()->width();
    toPwdLogin_->move(width - 10 - 34, 10);
    // In a 300 wide pane the image starts at (300 - 160) / 2 = 70 and spans y 80 to 240; the 72
    // pixel status picture is then centred over it at 114, 124.
    qrImageView_->setGeometry((width - kQRCodeSide) / 2, 80, kQRCodeSide, kQRCodeSide);
    const QRect qr = qrImageView_->geometry();
    statusView_->move(qr.x() + (qr.width() - 72) / 2, qr.y() + (qr.height() - 72) / 2);
    // Added up by hand because QRect::bottom() gives y + height - 1, here 239 instead of 240.
    const int qrBottom = qr.y() + qr.height();
    fitLabel(hintTextField_, qrBottom + 20, 21);
    fitLabel(scanSuccess_, qrBottom + 1, 17);
    // Overlaps the row of the hint text, which is possible because kScanned hides the hint
    // whenever it shows this label.
    fitLabel(loginHint_, qrBottom + 24, 21);
    const QSize link = notifyTextField_->sizeHint();
    notifyTextField_->setGeometry(qr.x() + (qr.width() - link.width()) / 2,
                                  hintTextField_->y() + hintTextField_->height() + 20, link.width(),
                                  link.height());
}

void QRLoginViewController::setRefreshNotifyText() {
    notifyTextField_->setFont(tq::kitFont(14));
    // The href is only a marker that onUrlClick compares with kRefreshLink, not an address to
    // open. The text is escaped because a translation holding < or & would otherwise be read as
    // markup. The colour goes in as a hex name, #067ceb for 6, 124, 235.
    notifyTextField_->setHtml(
        QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none\">%3</a>")
            .arg(QString::fromLatin1(kRefreshLink), kQrLinkColor.name(),
                 tq::uiText("点击刷新").toHtmlEscaped()));
    notifyTextField_->setHyperlinkDelegate(this);
    notifyTextField_->resize(notifyTextField_->sizeHint());
}

void QRLoginViewController::setNotifyHidden(bool hidden) { notifyTextField_->setHidden(hidden); }

// --- States -----------------------------------------------------------------

void QRLoginViewController::setRefreshHintTextField(std::uint32_t state,
                                                    const std::optional<std::string>& error) {
    // Called for its effect alone: this setter is public and can run before the pane was shown,
    // when the labels do not exist yet.
    view();
    // Starts from the layout shared by all states but one: hint visible, both scan labels hidden.
    // Only kScanned turns this round, so leaving that state needs no code of its own.
    scanSuccess_->hide();
    loginHint_->hide();
    hintTextField_->show();
    switch (state) {
        case kFetching:
            hintTextField_->setText(tq::uiText("正在获取二维码..."));
            break;
        case kWaitingForScan:
            hintTextField_->setText(tq::uiText("使用手机Tuqora扫一扫登录"));
            break;
        case kScanned:
            hintTextField_->setText(tq::uiText("扫描成功,请在手机Tuqora中点击登录"));
            scanSuccess_->show();
            loginHint_->show();
            hintTextField_->hide();
            break;
        case kExpired:
            hintTextField_->setText(tq::uiText("您的二维码已失效"));
            break;
        case kNetworkDown:
            hintTextField_->setText(tq::uiText("您的网络异常，请检查网络"));
            break;
        case kFetchFailed:
            // Without an error text the hint keeps whatever it said before.
            if (error) {
                hintTextField_->setText(QString::fromStdString(*error));
            }
            break;
        default:
            break;
    }
    // The labels are fitted to their text, so a new text needs a new width and position; the link
    // below is placed again too.
    viewDidLayout();
}

void QRLoginViewController::setRefreshStatusView(std::uint32_t state) {
    view();
    switch (state) {
        case kFetching:
        case kWaitingForScan:
            statusView_->hide();
            break;
        case kScanned:
            statusView_->setImage(TqKitImage(tq::images::imgLoginQrcodeSuccess()));
            statusView_->show();
            break;
        // The three failures share one picture; only the hint text tells them apart.
        case kExpired:
        case kNetworkDown:
        case kFetchFailed:
            statusView_->setImage(TqKitImage(tq::images::imgLoginQrcodeError()));
            statusView_->show();
            break;
        default:
            break;
    }
}

void QRLoginViewController::setRefreshQRCodeView(std::uint32_t state) {
    view();
    switch (state) {
        case kFetching:
            // The fetching picture is scaled to fit, unlike a code, so onQRCode has to set the
            // centred mode again before it draws one.
            qrImageView_->setContentMode(kTqKitContentScaleAspectFit);
            qrImageView_->setImage(TqKitImage(tq::images::imgLoginQrcodeGetting()));
            qrImageView_->show();
            break;
        // Sets no image: onQRCode has already put the code in place when it applies this state.
        case kWaitingForScan:
            qrImageView_->show();
            break;
        // A code that was used, has expired or never arrived is taken off the screen, leaving the
        // status picture in its place.
        case kScanned:
        case kExpired:
        case kNetworkDown:
        case kFetchFailed:
            qrImageView_->hide();
            break;
        default:
            break;
    }
}

// `error` matters only for kFetchFailed; the other states have fixed texts.
void QRLoginViewController::applyState(std::uint32_t state,
                                       const std::optional<std::string>& error) {
    setRefreshHintTextField(state, error);
    setRefreshStatusView(state);
    setRefreshQRCodeView(state);
}

// --- The code -----------------------------------------------------------------

void QRLoginViewController::showQRLogin() {
    view();
    setNotifyHidden(true);
    refreshCode();
}

// Forgetting the old code first makes pushes about it count as foreign while the new one is on its
// way. The fetching look is applied before the request, so it can't cover the state that an answer
// sets.
void QRLoginViewController::refreshCode() {
    shownCode_.reset();
    applyState(kFetching);
    getQRCode();
}

void QRLoginViewController::getQRCode() {
    // If a refresh is clicked twice, giving numbers 4 and 5, only the answer carrying 5 is drawn,
    // whichever arrives first.
    const std::uint64_t fetch = ++fetch_;
    services_->queryQRCode(
        tq::guarded(this, [this, fetch](std::shared_ptr<TqRespGetQRCode> answer) {
            onQRCode(fetch, std::move(answer));
        }));
}

void QRLoginViewController::onQRCode(std::uint64_t fetch, std::shared_ptr<TqRespGetQRCode> answer) {
    if (fetch != fetch_) {
        return;  // a newer fetch replaced it
    }
    // A missing answer is handled as code -14, so it takes the same path as an answer with an
    // error.
    const std::int32_t code = answer ? answer->stateCode : -14;
    QImage image;
    // Code 0 can only come from a real answer, which is why `answer` is used here without another
    // null check.
    if (code == 0 && answer->QrCode) {
        image = TqQrCodeRenderer::generateQRCodeWidth(qrImageView_->width(), *answer->QrCode);
    }
    // A null image covers a failed request, an answer without a code and a code the renderer gave
    // no image for; all of them end in kFetchFailed with the refresh link.
    if (!image.isNull()) {
        qrImageView_->setContentMode(kTqKitContentCenter);
        qrImageView_->setImage(TqKitImage(image));
        statusView_->hide();
        // From here on pushes naming this code are accepted.
        shownCode_ = *answer->QrCode;
        applyState(kWaitingForScan);
        setNotifyHidden(true);
        return;
    }
    const std::string message = TqUIRules::translateErrorCode(
        code, answer ? answer->stateDesc.value_or("") : std::string());
    TQLOG_ERROR("QR code: none to show, code:%d", code);
    qrImageView_->hide();
    statusView_->show();
    applyState(kFetchFailed, message);
    setNotifyHidden(false);
}

// --- Events -------------------------------------------------------------------

void QRLoginViewController::paneDidShow() {
    // The observers hold a QPointer rather than `this`, so an event delivered after the pane was
    // destroyed finds null and is dropped. The notification inside an event can be null as well.
    const auto self = QPointer<QRLoginViewController>(this);
    statusObserver_ =
        TqNotification::observe<TqQRCodeStatusEvent>([self](const TqQRCodeStatusEvent& event) {
            if (self && event.notification) {
                self->notifyQRCodeStatusChanged(event.notification->QrCode.value_or(""),
                                                event.notification->status);
            }
        });
    loginObserver_ = TqNotification::observe<TqLoginWithQRCodeEvent>(
        [self](const TqLoginWithQRCodeEvent& event) {
            if (self && event.notification) {
                self->notifyLoginWithQRCode(*event.notification);
            }
        });
    socketObserver_ =
        TqNotification::observe<TqSocketStateEvent>([self](const TqSocketStateEvent& event) {
            if (self) {
                self->notifySocketStateChanged(event.stateCode);
            }
        });
}

// Dropping the subscriptions does not stop a login under way: its answers come through the service
// callbacks, which go on after the progress pane has replaced this one.
void QRLoginViewController::paneDidHide() {
    statusObserver_.reset();
    loginObserver_.reset();
    socketObserver_.reset();
}

void QRLoginViewController::notifyQRCodeStatusChanged(const std::string& code,
                                                      std::int32_t status) {
    if (!shownCode_ || code != *shownCode_) {
        TQLOG_WARN("QR code status %d for a code not on screen: ignored", status);
        return;
    }
    // shownCode_ stays set after a scan, because the confirmation that follows must still match
    // it. A status other than these two changes nothing.
    if (status == TqPtclNotifyQRCodeStatusChanged::kStatusScanned) {
        applyState(kScanned);
        setNotifyHidden(true);
    } else if (status == TqPtclNotifyQRCodeStatusChanged::kStatusExpired) {
        // A dead code: nothing about it acts any more.
        shownCode_.reset();
        applyState(kExpired);
        setNotifyHidden(false);
    }
}

void QRLoginViewController::notifySocketStateChanged(std::int32_t stateCode) {
    // State 3 drops the code and offers the refresh link; state 2 fetches a fresh code without a
    // click. Other states leave the pane as it is.
    if (stateCode == 3) {
        shownCode_.reset();
        applyState(kNetworkDown);
        setNotifyHidden(false);
    } else if (stateCode == 2) {
        setNotifyHidden(true);
        refreshCode();
    }
}

void QRLoginViewController::onUrlClick(const QString& url) {
    if (url == QLatin1String(kRefreshLink)) {
        setNotifyHidden(true);
        refreshCode();
    }
}

void QRLoginViewController::onPwdLoginViewClick() {
    if (delegate_ != nullptr) {
        delegate_->switchView(LoginUIProtocol::kPanePassword);
    }
}

// --- The login ----------------------------------------------------------------

void QRLoginViewController::notifyLoginWithQRCode(
    const TqPtclNotifyClientLoginWithQRCode& confirmation) {
    // Works on copies, since the answer to the server list comes later, when the notification
    // passed by reference may be gone.
    const std::string code = confirmation.QrCode.value_or("");
    if (!shownCode_ || code != *shownCode_) {
        TQLOG_WARN("QR code login confirmed for a code not on screen: ignored");
        return;
    }
    const std::string mobile = confirmation.loginName.value_or("");
    // Without server information the domain is empty, and onServerList then ends with an alert.
    const std::string domain =
        confirmation.realServerInfo ? confirmation.realServerInfo->domain() : std::string();
    // Taken before anything is started, so a cancel or a second confirmation raises the number and
    // turns the answers of this login stale.
    const std::uint64_t flow = ++flow_;
    if (delegate_ != nullptr) {
        delegate_->switchView(LoginUIProtocol::kPaneProgress);
    }
    services_->queryRealServerList(
        mobile, tq::guarded(this, [this, flow, code, mobile,
                                   domain](std::shared_ptr<TqRespQueryRealServerList> answer) {
            onServerList(flow, code, mobile, domain, std::move(answer));
        }));
}

void QRLoginViewController::onServerList(std::uint64_t flow, const std::string& code,
                                         const std::string& mobile, const std::string& domain,
                                         std::shared_ptr<TqRespQueryRealServerList> answer) {
    if (flow != flow_) {
        return;  // cancelled meanwhile
    }
    if (!answer || answer->stateCode != 0) {
        std::string info;
        // Only a positive code is explained, for example "busy:错误码12" for code 12 with the
        // description "busy"; a missing answer or a negative code leaves the alert with its title
        // alone.
        if (answer && answer->stateCode > 0) {
            info = tq::uiText("%1:错误码%2")
                       .arg(QString::fromStdString(answer->stateDesc.value_or("")))
                       .arg(answer->stateCode)
                       .toStdString();
        }
        services_->showAlert(qrText("组织获取失败"), info);
        return;
    }
    // Must come before the lookup by domain, which asks the same organisation manager. An empty
    // list is handed over too, before the alert.
    services_->setOrganizations(answer->serverList);
    if (answer->serverList.empty()) {
        services_->showAlert(qrText("组织获取失败"), qrText(kQrNoOrganisationText));
        return;
    }
    const std::shared_ptr<LocalOrganization> account = services_->localOrganization(domain);
    // An empty domain is refused even if the lookup found something, and a null account must not
    // get past this point, where it is dereferenced.
    if (!account || domain.empty()) {
        TQLOG_ERROR("QRcode server:%s", domain.c_str());
        services_->showAlert(qrText("组织获取失败"), qrText(kQrNoOrganisationText));
        return;
    }
    account->setFailedCount(0);
    TQLOG_INFO("loginstart q:%s", TqAccountLoginRules::maskedMobile(mobile).c_str());
    // The delegate learns the organisation before the request goes out, and so before its answer
    // can arrive.
    if (delegate_ != nullptr) {
        delegate_->loginDidStart(account);
    }
    services_->loginWithQRCode(
        code, mobile, account,
        tq::guarded(this, [this, flow, account](std::shared_ptr<TqRespLoginWithQRCode> answer) {
            onLoginAnswer(flow, account, std::move(answer));
        }));
}

void QRLoginViewController::onLoginAnswer(std::uint64_t flow,
                                          const std::shared_ptr<LocalOrganization>& org,
                                          std::shared_ptr<TqRespLoginWithQRCode> answer) {
    if (flow != flow_) {
        return;
    }
    // Closes this login: another answer with the same number would fail the test above.
    ++flow_;
    const std::int32_t code = answer ? answer->stateCode : -14;
    if (code == 0) {
        services_->onLoginSuccess(org);
        return;
    }
    // The failure is recorded and the pane switched back first; the alert comes last, over the QR
    // pane.
    services_->onLoginFailed(org);
    if (delegate_ != nullptr) {
        delegate_->switchView(LoginUIProtocol::kPaneQRCode);
    }
    // Codes below 1, including the -14 of a missing answer, show the title alone; positive ones
    // add their translated description.
    services_->showAlert(qrText("登录失败"),
                         code < 1 ? std::string()
                                  : TqUIRules::translateErrorCode(
                                        code, answer ? answer->stateDesc.value_or("") : ""));
}

// Withdraws no request but makes its answer stale: a login running as flow 3 finds flow_ at 4, and
// both onServerList and onLoginAnswer return at once.
void QRLoginViewController::loginWasCancelled() { ++flow_; }

#include "moc_QRLoginViewController.cpp"
