#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controls/TqLinkTextField.h"
#include "Platform/TqSubscription.h"
#include "UI/LoginView/LoginUIProtocol.h"
#include "UI/NSUIControl/TqViewController.h"

class LocalOrganization;
class TqKitButton;
class TqKitImageView;
class TqKitLabel;
class TqOrganization;
class TqPtclNotifyClientLoginWithQRCode;
class TqRespGetQRCode;
class TqRespLoginWithQRCode;
class TqRespQueryRealServerList;

// What the QR-code pane uses of the business layer and the desktop, in one
// seam so that tests drive the pane with fakes. Completions come on the
// main thread.
class TqQRLoginServices {
public:
    template <class Response>
    using Answer = std::function<void(std::shared_ptr<Response>)>;

    virtual ~TqQRLoginServices() = default;

    virtual void queryQRCode(Answer<TqRespGetQRCode> cb) = 0;
    virtual void queryRealServerList(const std::string& mobile,
                                     Answer<TqRespQueryRealServerList> cb) = 0;
    virtual void setOrganizations(const std::vector<std::shared_ptr<TqOrganization>>& list) = 0;
    virtual std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) = 0;
    virtual void loginWithQRCode(const std::string& code, const std::string& mobile,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 Answer<TqRespLoginWithQRCode> cb) = 0;
    virtual void onLoginSuccess(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void onLoginFailed(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void showAlert(const std::string& message, const std::string& info) = 0;

    // The business manager's objects and the application's alerts.
    static std::unique_ptr<TqQRLoginServices> standard();
};

// The QR-code login pane (pane 1 of the login window): a one-time code from
// the directory server drawn as a QR image, what the phone did with it
// (scanned, expired), the refresh link, and the login once the phone
// confirmed it.
//
// - Display states 0 to 5 (DisplayState), applied by three setters that
//   take the same number: the status text, the status picture and the QR
//   image.
// - The pane hears the code's pushes and the directory connection's state
//   only while it is on screen (paneDidShow to paneDidHide), and a push
//   about a code acts only when it names the code on screen.
// - A confirmed login runs on the progress pane: the organisations of the
//   login name, then the login with the code into the organisation the
//   phone chose, reported to the container so that a cancel stops it. A
//   failed login comes back here with a new code and the alert "登录失败".
//
// GUI thread only.
class QRLoginViewController final : public TqViewController,
                                    public TqQRLoginPane,
                                    public TqLinkTextFieldDelegate {
    Q_OBJECT

public:
    enum DisplayState : std::uint32_t {
        kFetching = 0,
        kWaitingForScan = 1,
        kScanned = 2,
        kExpired = 3,
        kNetworkDown = 4,
        kFetchFailed = 5,
    };
    static constexpr int kQRCodeSide = 160;
    static constexpr const char* kRefreshLink = "click";

    explicit QRLoginViewController(std::shared_ptr<TqQRLoginServices> services);
    ~QRLoginViewController() override;

    // --- TqQRLoginPane ---
    QWidget* paneView() override { return view(); }
    void setDelegate(LoginUIProtocol* delegate) override { delegate_ = delegate; }
    void paneDidShow() override;
    void paneDidHide() override;
    void loginWasCancelled() override;
    void showQRLogin() override;

    // --- The three state setters ---
    void setRefreshHintTextField(std::uint32_t state, const std::optional<std::string>& error);
    void setRefreshStatusView(std::uint32_t state);
    void setRefreshQRCodeView(std::uint32_t state);

    void getQRCode();
    // The events (the observers call these).
    void notifyQRCodeStatusChanged(const std::string& code, std::int32_t status);
    void notifyLoginWithQRCode(const TqPtclNotifyClientLoginWithQRCode& confirmation);
    void notifySocketStateChanged(std::int32_t stateCode);
    // --- TqLinkTextFieldDelegate (the refresh link) ---
    void onUrlClick(const QString& url) override;
    void onPwdLoginViewClick();

    // --- State, for tests ---
    // The code drawn on screen (none while fetching or after a failure or
    // an expiry).
    const std::optional<std::string>& shownCode() const { return shownCode_; }
    bool isObserving() const { return static_cast<bool>(statusObserver_); }
    TqKitButton* toPwdLogin() const { return toPwdLogin_; }
    TqKitImageView* qrImageView() const { return qrImageView_; }
    TqKitImageView* statusView() const { return statusView_; }
    TqKitLabel* hintTextField() const { return hintTextField_; }
    TqKitLabel* scanSuccess() const { return scanSuccess_; }
    TqKitLabel* loginHint() const { return loginHint_; }
    TqLinkTextField* notifyTextField() const { return notifyTextField_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void setRefreshNotifyText();
    void setNotifyHidden(bool hidden);
    void applyState(std::uint32_t state, const std::optional<std::string>& error = std::nullopt);
    // Shows the fetching picture and fetches a new code.
    void refreshCode();
    void onQRCode(std::uint64_t fetch, std::shared_ptr<TqRespGetQRCode> answer);
    void onServerList(std::uint64_t flow, const std::string& code, const std::string& mobile,
                      const std::string& domain, std::shared_ptr<TqRespQueryRealServerList> answer);
    void onLoginAnswer(std::uint64_t flow, const std::shared_ptr<LocalOrganization>& org,
                       std::shared_ptr<TqRespLoginWithQRCode> answer);
    void fitLabel(TqKitLabel* label, int top, int height);

    std::shared_ptr<TqQRLoginServices> services_;
    LoginUIProtocol* delegate_ = nullptr;
    std::optional<std::string> shownCode_;
    // Each fetch and each confirmed login has a number; an answer for an
    // older one is dropped.
    std::uint64_t fetch_ = 0;
    std::uint64_t flow_ = 0;
    TqSubscription statusObserver_;
    TqSubscription loginObserver_;
    TqSubscription socketObserver_;

    TqKitButton* toPwdLogin_ = nullptr;
    TqKitImageView* qrImageView_ = nullptr;
    TqKitImageView* statusView_ = nullptr;
    TqKitLabel* hintTextField_ = nullptr;
    TqKitLabel* scanSuccess_ = nullptr;
    TqKitLabel* loginHint_ = nullptr;
    TqLinkTextField* notifyTextField_ = nullptr;
};
