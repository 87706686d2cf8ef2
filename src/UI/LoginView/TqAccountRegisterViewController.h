#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "UI/LoginView/LoginUIProtocol.h"
#include "UI/LoginView/TqLoginErrorStrip.h"
#include "UI/NSUIControl/TqViewController.h"

class QColor;
class QPushButton;
class TqKitButton;
class TqKitLabel;
class TqKitSecureTextField;
class TqKitTextField;
class TqOrganization;
class TqRespRegisterWithCheckCode;
class TqRespUserSendCheckCodeSMS;
class TqTimer;

// The rules of the registration pane that need no widget.
struct TqAccountRegisterRules {
    static constexpr std::size_t kCheckCodeLength = 10;
    static constexpr std::int32_t kCountdownSeconds = 120;
    // The SMS answer for a number the organisation may not send to.
    static constexpr std::int32_t kNoPermissionCode = 13;

    // The code as the field keeps it: its first ten UTF-16 units, whole
    // characters only.
    static std::string cutCheckCode(const std::string& code);
    static bool registerEnabled(const std::string& code, const std::string& first,
                                const std::string& second);
    // What stops a registration, in the order it is checked: the two
    // passwords differ, then the password rule. Nothing when it may go.
    static std::optional<std::string> inputError(const std::string& first,
                                                 const std::string& second);
    // The resend button's countdown title.
    static std::string countdownTitle(std::int32_t seconds);
};

// What the registration pane uses of the business layer and the desktop.
// Completions come on the main thread.
class TqAccountRegisterServices {
public:
    template <class Response>
    using Answer = std::function<void(std::shared_ptr<Response>)>;

    virtual ~TqAccountRegisterServices() = default;

    // The number the password pane entered.
    virtual std::string phoneNumber() = 0;
    virtual void sendCheckCodeSMS(const std::string& mobile,
                                  const std::shared_ptr<TqOrganization>& org,
                                  Answer<TqRespUserSendCheckCodeSMS> cb) = 0;
    virtual void registerWithCheckCode(const std::string& code, const std::string& mobile,
                                       const std::string& password,
                                       const std::shared_ptr<TqOrganization>& org,
                                       Answer<TqRespRegisterWithCheckCode> cb) = 0;
    virtual void showAlert(const std::string& message, const std::string& info) = 0;

    static std::unique_ptr<TqAccountRegisterServices> standard();
};

// The registration pane (pane 3 of the login window), for a number that an
// organisation added but that has no password yet: an SMS code is sent to
// the number, the user chooses a password (twice), the pane registers and
// hands the password to the container, whose password pane logs in with it.
//
// - Each showing resets the fields and asks for an SMS code, unless a
//   countdown runs for the same number and organisation.
// - After a code was sent the resend button counts 120 seconds down in
//   one-second ticks on TqClock ("(119s)" … "(1s)"), then reads "重新获取".
// - The register button is enabled while all three fields hold text; the
//   passwords must agree and pass the password rule before anything is
//   sent. Errors slide in on the red strip.
//
// GUI thread only.
class TqAccountRegisterViewController final : public TqViewController, public TqRegisterPane {
    Q_OBJECT

public:
    explicit TqAccountRegisterViewController(std::shared_ptr<TqAccountRegisterServices> services);
    ~TqAccountRegisterViewController() override;

    // --- TqRegisterPane ---
    QWidget* paneView() override { return view(); }
    void setDelegate(LoginUIProtocol* delegate) override { delegate_ = delegate; }
    void showRegisterView(const std::shared_ptr<TqOrganization>& org) override;

    // --- Actions ---
    void onBtnToPwdLoginViewClick();
    // Asks for an SMS code unless a countdown runs.
    void onBtnRegainCheckCodeClicked();
    void onBtnRegisterClicked();
    void textFiledEnterAction();
    void controlTextDidChange();
    void showErrorView(const std::string& message);

    // --- State, for tests ---
    const std::shared_ptr<TqOrganization>& organization() const { return org_; }
    bool isCountingDown() const { return timer_ != nullptr; }
    std::int32_t timeCount() const { return timeCount_; }
    TqLoginErrorStrip::Phase stripPhase() const { return strip_->phase(); }
    TqKitLabel* lblOrgName() const { return lblOrgName_; }
    TqKitLabel* lblCheckCodeSended() const { return lblCheckCodeSended_; }
    TqKitTextField* editCheckCode() const { return editCheckCode_; }
    TqKitLabel* lblHintPasswordReg() const { return lblHintPasswordReg_; }
    TqKitSecureTextField* editFirstPassword() const { return editFirstPassword_; }
    TqKitSecureTextField* editSecondPassword() const { return editSecondPassword_; }
    TqKitButton* btnRegister() const { return btnRegister_; }
    QPushButton* btnRegainCheckCode() const { return btnRegainCheckCode_; }
    TqKitButton* backButton() const { return backButton_; }
    TqKitLabel* lblError() const { return strip_->label(); }
    QWidget* errorStrip() const { return strip_->strip(); }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void startTimer();
    void stopTimer();
    void onTick();
    void setRegainTitle(const QString& title, const QColor& color);
    void showBtnRegainRefreshText();
    void showBtnRegainTimeText();
    void updateBtnRegainFrame();
    void onSMSAnswer(std::uint64_t request, std::shared_ptr<TqRespUserSendCheckCodeSMS> answer);
    std::pair<std::string, std::string> currentPair() const;

    std::shared_ptr<TqAccountRegisterServices> services_;
    LoginUIProtocol* delegate_ = nullptr;
    std::shared_ptr<TqOrganization> org_;
    std::unique_ptr<TqTimer> timer_;
    std::int32_t timeCount_ = 0;
    // The number and domain whose countdown runs.
    std::pair<std::string, std::string> countdownPair_;
    // Each SMS request has a number; the answer of an older one (or one
    // for another showing) is dropped.
    std::uint64_t smsRequest_ = 0;
    bool registering_ = false;
    std::uint64_t showing_ = 0;
    QSize regainSize_;

    TqKitButton* backButton_ = nullptr;
    TqKitLabel* lblOrgName_ = nullptr;
    TqKitLabel* lblCheckCodeSended_ = nullptr;
    QWidget* checkCodeBox_ = nullptr;
    TqKitTextField* editCheckCode_ = nullptr;
    QPushButton* btnRegainCheckCode_ = nullptr;
    TqKitLabel* lblHintPasswordReg_ = nullptr;
    TqKitSecureTextField* editFirstPassword_ = nullptr;
    QWidget* firstLine_ = nullptr;
    TqKitSecureTextField* editSecondPassword_ = nullptr;
    QWidget* secondLine_ = nullptr;
    TqKitButton* btnRegister_ = nullptr;
    TqLoginErrorStrip* strip_ = nullptr;
};
