/*
 * Drives the account registration pane on a virtual clock, with fake services and a fake container
 * around it. A test shows the pane for an organisation; the pane then asks the services for a
 * check code or a registration, and the fake stores the request with its callback. The test calls
 * that callback with a result code of its choice and looks at the labels, buttons, error strip and
 * what reached the container. Time moves only when a test advances the clock, so the 120-second
 * countdown needs no real waiting.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitSecureTextField.h"
#include "Controls/TqKitTextField.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/LoginView/TqAccountRegisterViewController.h"
#include "support/TqServiceAnswer.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

const std::string kRegisterNumber = "13800000009";

std::shared_ptr<TqOrganization> makeRegisterOrg(const std::string& domain,
                                                const std::string& name) {
    auto org = TqOrganization::organizationWithDomain(domain);
    org->updateInfo([&](TqOrgServerInfo& info) { info.orgName = name; });
    return org;
}

// Answers nothing by itself. Each request waits with its callback, so a test can act while it is
// pending, answer it late or leave it open.
class FakeRegisterServices final : public TqAccountRegisterServices {
public:
    std::string phone = kRegisterNumber;
    struct Sms {
        std::string mobile, domain;
        Answer<TqRespUserSendCheckCodeSMS> cb;
    };
    std::vector<Sms> sms;
    struct Registration {
        std::string code, mobile, password, domain;
        Answer<TqRespRegisterWithCheckCode> cb;
    };
    std::vector<Registration> registrations;
    std::vector<std::string> alerts;

    std::string phoneNumber() override { return phone; }
    void sendCheckCodeSMS(const std::string& mobile, const std::shared_ptr<TqOrganization>& org,
                          Answer<TqRespUserSendCheckCodeSMS> cb) override {
        sms.push_back({mobile, org->domain(), std::move(cb)});
    }
    void registerWithCheckCode(const std::string& code, const std::string& mobile,
                               const std::string& password,
                               const std::shared_ptr<TqOrganization>& org,
                               Answer<TqRespRegisterWithCheckCode> cb) override {
        registrations.push_back({code, mobile, password, org->domain(), std::move(cb)});
    }
    void showAlert(const std::string& message, const std::string& info) override {
        alerts.push_back(message + "|" + info);
    }
    // Answers the newest request, so at least one must have been recorded: back() on an empty
    // vector is undefined.
    void answerSms(std::int32_t code) {
        sms.back().cb(tqAnswerOf<TqRespUserSendCheckCodeSMS>(code, "denied"));
    }
};

class RegisterContainer final : public LoginUIProtocol {
public:
    std::vector<std::string> passwords;
    std::vector<std::int64_t> panes;
    void switchView(std::int64_t pane) override { panes.push_back(pane); }
    void loginRegisteredWithPassword(const std::string& password) override {
        passwords.push_back(password);
    }
    void onLoginCancel() override {}
    void onMoreWindowExtend(bool) override {}
    void loginDidStart(const std::shared_ptr<LocalOrganization>&) override {}
};

// Types `text` as keys, one character (one or two UTF-16 units) a key.
void typeCharacters(QWidget* field, const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text[i].isHighSurrogate() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, units));
        QCoreApplication::sendEvent(field, &press);
        i += units;
    }
}

// Members are destroyed in reverse order of declaration, so the pane goes before the container it
// points to and before the virtual clock. Keep `pane` below them.
class AccountRegisterPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        services = std::make_shared<FakeRegisterServices>();
        pane = std::make_unique<TqAccountRegisterViewController>(services);
        pane->setDelegate(&container);
        pane->view()->resize(300, 500);
    }
    // Advances one second at a time and drains the event loop after each, so the pane's per-second
    // work keeps in step with the clock.
    void tick(std::chrono::seconds span) {
        for (auto left = span; left > 0s; left -= 1s) {
            clock->advance(1s);
            tqUiDrain();
        }
    }
    // A hidden button gives an empty string. isHidden() reads the button's own state; isVisible()
    // would be false in a test that never puts the pane in a window on screen.
    std::string regainTitle() const {
        return pane->btnRegainCheckCode()->isHidden()
                   ? std::string()
                   : pane->btnRegainCheckCode()->text().toStdString();
    }
    void fill(const QString& code, const QString& first, const QString& second) {
        pane->editCheckCode()->setText(code);
        pane->editFirstPassword()->setText(first);
        pane->editSecondPassword()->setText(second);
    }

    TqScopedVirtualClock clock;
    std::shared_ptr<FakeRegisterServices> services;
    RegisterContainer container;
    std::unique_ptr<TqAccountRegisterViewController> pane;
    const std::shared_ptr<TqOrganization> alpha = makeRegisterOrg("alpha.test", "阿尔法科技");
    const std::shared_ptr<TqOrganization> beta = makeRegisterOrg("beta.test", "贝塔贸易");
};

// The first second turns the empty title into (119s), 118 more bring it to (1s), and the 120th
// ends the countdown and offers 重新获取.
TEST_F(AccountRegisterPaneTest, TheCountdownAfterACodeWasSent) {
    pane->showRegisterView(alpha);
    EXPECT_EQ(pane->lblOrgName()->text(), QStringLiteral("注册“阿尔法科技”"));
    ASSERT_EQ(services->sms.size(), 1u);
    EXPECT_EQ(services->sms[0].mobile, kRegisterNumber);
    EXPECT_EQ(services->sms[0].domain, "alpha.test");
    services->answerSms(0);
    // Right after the answer: the line, and no title yet.
    EXPECT_FALSE(pane->lblCheckCodeSended()->isHidden());
    EXPECT_EQ(pane->lblCheckCodeSended()->text(),
              QStringLiteral("已向手机号13800000009发送验证码"));
    EXPECT_EQ(regainTitle(), "");
    tick(1s);
    EXPECT_EQ(regainTitle(), "(119s)");
    pane->btnRegainCheckCode()->click();  // ignored while it counts
    EXPECT_EQ(services->sms.size(), 1u);
    tick(118s);
    EXPECT_EQ(regainTitle(), "(1s)");
    EXPECT_TRUE(pane->isCountingDown());
    tick(1s);
    EXPECT_EQ(regainTitle(), "重新获取");
    EXPECT_FALSE(pane->isCountingDown());
    tick(5s);  // no more ticks
    EXPECT_EQ(regainTitle(), "重新获取");
    pane->btnRegainCheckCode()->click();
    EXPECT_EQ(services->sms.size(), 2u);
}

// A countdown belongs to one pair of phone number and organisation. Showing the pane again for
// that pair sends nothing while it runs; changing either half sends a new code at once.
TEST_F(AccountRegisterPaneTest, ACountdownHoldsBackTheSMSOnlyForItsNumberAndOrganisation) {
    pane->showRegisterView(alpha);
    services->answerSms(0);
    tick(10s);
    struct Step {
        std::string phone;
        std::shared_ptr<TqOrganization> org;
        std::size_t smsAfter;
    } steps[] = {
        {kRegisterNumber, alpha, 1},  // back and forth: held back
        {kRegisterNumber, alpha, 1},  // again
        {kRegisterNumber, beta, 2},   // another organisation
        {"13800000008", beta, 3},     // another number
    };
    for (const auto& step : steps) {
        services->phone = step.phone;
        pane->showRegisterView(step.org);
        EXPECT_EQ(services->sms.size(), step.smsAfter) << step.phone << " " << step.org->domain();
        // The first two rows send nothing and their request is already answered, so they must not
        // answer again. The size check keeps a failed row from answering the wrong request.
        if (services->sms.size() == step.smsAfter && step.smsAfter > 1) {
            services->answerSms(0);
        }
        tick(1s);
        EXPECT_TRUE(pane->isCountingDown());
    }
    // The answer of a request for an earlier showing starts nothing.
    services->phone = kRegisterNumber;
    // The last step's countdown has run one second and has 119 left, so 120 seconds outlast it and
    // the next showing is free to send.
    tick(120s);
    pane->showRegisterView(alpha);
    // Taken out now because showing beta stores a newer request, and back() would then mean that
    // one. The newer one stays unanswered, so a countdown could come only from the early answer.
    auto early = std::move(services->sms.back().cb);
    pane->showRegisterView(beta);
    early(tqAnswerOf<TqRespUserSendCheckCodeSMS>(0));
    EXPECT_FALSE(pane->isCountingDown());
}

// Code 13 raises an alert and leaves the strip hidden, while 7 and -12 slide the strip in. None of
// them starts a countdown.
TEST_F(AccountRegisterPaneTest, RefusedAndFailedSMSRequests) {
    pane->showRegisterView(alpha);
    services->answerSms(13);
    EXPECT_EQ(services->alerts, std::vector<std::string>{"无操作权限|错误码13, denied"});
    EXPECT_TRUE(pane->lblCheckCodeSended()->isHidden());
    EXPECT_FALSE(pane->isCountingDown());
    EXPECT_EQ(pane->stripPhase(), TqLoginErrorStrip::Phase::Hidden);

    for (const std::int32_t code : {7, -12}) {
        pane->showRegisterView(alpha);
        // Counted after the showing, so the request that the showing sends is not taken for the
        // click's.
        const std::size_t before = services->sms.size();
        services->answerSms(code);
        EXPECT_EQ(pane->stripPhase(), TqLoginErrorStrip::Phase::SlidingIn);
        EXPECT_EQ(pane->lblError()->text().toStdString(),
                  code > 0 ? "错误码7, denied" : "网络异常，请检查您的网络设置");
        EXPECT_FALSE(pane->isCountingDown());
        EXPECT_EQ(regainTitle(), "重新获取");
        pane->btnRegainCheckCode()->click();  // at once
        EXPECT_EQ(services->sms.size(), before + 1);
    }
}

// The limit counts UTF-16 units, so twelve digits and twelve Chinese characters are both cut to
// ten. Typing and pasting reach the field in different ways, hence both are tried.
TEST_F(AccountRegisterPaneTest, TheCodeFieldKeepsTenUnitsTypedOrPasted) {
    pane->showRegisterView(alpha);
    struct Case {
        QString input;
        QString kept;
    } cases[] = {
        {QStringLiteral("123456789012"), QStringLiteral("1234567890")},
        {QStringLiteral("一二三四五六七八九十百千"), QStringLiteral("一二三四五六七八九十")},
        // A character of two units that the tenth unit would cut goes whole.
        {QStringLiteral("123456789\U0001F600"), QStringLiteral("123456789")},
    };
    for (const auto& c : cases) {
        pane->editCheckCode()->clear();
        typeCharacters(pane->editCheckCode(), c.input);
        EXPECT_EQ(pane->editCheckCode()->text(), c.kept) << c.input.toStdString();
        pane->editCheckCode()->clear();
        QGuiApplication::clipboard()->setText(c.input);
        pane->editCheckCode()->paste();
        EXPECT_EQ(pane->editCheckCode()->text(), c.kept) << "pasted " << c.input.toStdString();
    }
}

// The button depends only on whether the fields are filled. The last row enables it with abc12345
// against x, because a mismatch is reported on pressing the button, not before.
TEST_F(AccountRegisterPaneTest, TheRegisterButtonNeedsAllThreeFields) {
    pane->showRegisterView(alpha);
    struct Case {
        QString code, first, second;
        bool enabled;
    } cases[] = {
        {"", "", "", false},
        {"123456", "", "", false},
        {"123456", "abc12345", "", false},
        {"", "abc12345", "abc12345", false},
        {"123456", "", "abc12345", false},
        {"123456", "abc12345", "x", true},
    };
    for (const auto& c : cases) {
        fill(c.code, c.first, c.second);
        EXPECT_EQ(pane->btnRegister()->isEnabled(), c.enabled)
            << c.code.toStdString() << "/" << c.first.toStdString();
        if (!c.enabled) {
            pane->textFiledEnterAction();  // Return does nothing
            EXPECT_EQ(pane->stripPhase(), TqLoginErrorStrip::Phase::Hidden);
        }
    }
    // Each showing starts empty and disabled.
    pane->showRegisterView(alpha);
    EXPECT_TRUE(pane->editFirstPassword()->text().isEmpty());
    EXPECT_FALSE(pane->btnRegister()->isEnabled());
}

// A mismatch is reported first, then the password rules, and each failure stops before a request.
// The later rows break one rule each: abc 12345 has nine characters with letters and digits, so
// only its space is wrong, and 12345678 is long enough but has digits only.
TEST_F(AccountRegisterPaneTest, ChecksInOrderBeforeAnythingIsSent) {
    pane->showRegisterView(alpha);
    struct Case {
        QString first, second;
        std::string error;
    } cases[] = {
        {"abc", "abcd", "两次输入密码不一致"},  // checked before the rule
        {"abc 12345", "abc 12345", "密码中不能含有字符'   '"},
        {"ab12", "ab12", "密码长度必须介于8~20个字符之间"},
        {"12345678", "12345678", "密码过于简单，需为数字+字母或符号组合"},
    };
    for (const auto& c : cases) {
        fill("123456", c.first, c.second);
        pane->onBtnRegisterClicked();
        EXPECT_EQ(pane->lblError()->text().toStdString(), c.error);
        EXPECT_EQ(pane->stripPhase(), TqLoginErrorStrip::Phase::SlidingIn);
        EXPECT_TRUE(services->registrations.empty()) << c.error;
    }
}

// Takes a registration through pending, refused and accepted. A second press is ignored while a
// request is pending; a refusal ends that state, so the same input can be sent again. Only success
// passes the password to the container.
TEST_F(AccountRegisterPaneTest, ARegistrationHandsThePasswordOnOnce) {
    pane->showRegisterView(alpha);
    fill("654321", "demo1234", "demo1234");
    pane->textFiledEnterAction();
    pane->onBtnRegisterClicked();  // a second click while it runs
    ASSERT_EQ(services->registrations.size(), 1u);
    // Refers into the vector, so it must not be used once the second registration is stored, which
    // may move the elements.
    const auto& sent = services->registrations[0];
    EXPECT_EQ(sent.code, "654321");
    EXPECT_EQ(sent.mobile, kRegisterNumber);
    EXPECT_EQ(sent.password, "demo1234");
    EXPECT_EQ(sent.domain, "alpha.test");

    // Refused: the strip, the input kept, and another try possible.
    services->registrations[0].cb(tqAnswerOf<TqRespRegisterWithCheckCode>(5, "bad code"));
    EXPECT_EQ(pane->lblError()->text().toStdString(), "错误码5, bad code");
    EXPECT_EQ(pane->editCheckCode()->text(), QStringLiteral("654321"));
    EXPECT_TRUE(container.passwords.empty());
    pane->onBtnRegisterClicked();
    ASSERT_EQ(services->registrations.size(), 2u);
    services->registrations[1].cb(tqAnswerOf<TqRespRegisterWithCheckCode>(0));
    EXPECT_EQ(container.passwords, std::vector<std::string>{"demo1234"});
}

TEST_F(AccountRegisterPaneTest, BackButtonAndScreenshots) {
    QWidget window;
    ASSERT_TRUE(tqUiShowPane(window, pane->view(), QSize(300, 500)));
    pane->showRegisterView(alpha);
    services->answerSms(0);
    tick(3s);
    EXPECT_EQ(pane->backButton()->geometry(), QRect(256, 10, 34, 20));
    // The resend button sits inside the code field's right end.
    const QRect box = pane->editCheckCode()->parentWidget()->geometry();
    const QRect regain = pane->btnRegainCheckCode()->geometry();
    EXPECT_EQ(regain.x() + regain.width(), box.width() - 10);
    // This is twice the distance between the two centres, which avoids halves. A value of 1 is
    // allowed, because an odd difference in height cannot be split evenly.
    EXPECT_LE(std::abs(regain.y() * 2 + regain.height() - box.height()), 1);
    fill("123456", "demo1234", "demo1234");
    tqUiDrain();
    EXPECT_TRUE(window.grab().save(tqUiScreenshotPath("login", "register-pane")));
    TqUiPointer pointer(&window);
    pointer.click(pane->backButton(), QPoint(17, 10));
    EXPECT_EQ(container.panes, std::vector<std::int64_t>{LoginUIProtocol::kPanePassword});
    pane->showErrorView("两次输入密码不一致");
    // Forty steps of 10 ms give the strip 400 ms of virtual time to move before the picture is
    // taken.
    for (int i = 0; i < 40; ++i) {
        clock->advance(10ms);
        tqUiDrain();
    }
    EXPECT_TRUE(window.grab().save(tqUiScreenshotPath("login", "register-pane-error")));
}

}  // namespace
