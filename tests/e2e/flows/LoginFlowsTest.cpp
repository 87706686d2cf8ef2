#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitTextField.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "UI/LoginView/TqComboBoxView.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"

namespace {

// What the strip of a pane says (its label), when it shows.
QString stripText(QWidget* strip) {
    const auto* label = strip != nullptr ? strip->findChild<QLabel*>() : nullptr;
    return label != nullptr ? label->text() : QString();
}

std::size_t countMatches(const std::string& log, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator()));
}

}  // namespace

class LoginFlowTest : public TqFlowTest {
protected:
    // The error strip once it has slid in whole; null when none shows.
    QWidget* waitStrip() {
        QWidget* strip = waitShown("errorStrip");
        if (strip != nullptr) {
            waitFor([strip] { return strip->y() >= 0; });
        }
        return strip;
    }
};

// A user of two organisations: both listed without a mark; a wrong password
// shows the error strip and keeps the login window; the right one opens the
// main window on the chat tab with a tab per organisation.
TEST_F(LoginFlowTest, PasswordLoginOfAUserOfTwoOrganisations) {
    startServer("password-login");
    launch();
    QWidget* window = waitShown("LoginWindow");
    ASSERT_NE(window, nullptr);
    shoot(window, "login-password");

    EXPECT_EQ(typeNumber(QStringLiteral("13800000001")), (QStringList{kAlphaName, kBetaName}));
    auto* combo = shownAs<TqComboBoxView>("orgComboBox");
    ASSERT_NE(combo, nullptr);
    click(combo->textField());
    ASSERT_TRUE(waitFor([&] { return combo->dragedWindow() && combo->dragedWindow()->isOpen(); }));
    shoot(combo->dragedWindow()->tableView()->window(), "organisation-list");
    combo->hidePopupWindow();
    shoot(window, "login-password-filled");

    login(QStringLiteral("wrong-password"));
    QWidget* strip = waitStrip();
    ASSERT_NE(strip, nullptr) << "no error strip after a wrong password";
    EXPECT_FALSE(stripText(strip).isEmpty());
    EXPECT_TRUE(waitLog("refused with 2"));
    shoot(window, "login-wrong-password");
    EXPECT_FALSE(mainWindowShown());
    EXPECT_TRUE(window->isVisible());

    login(QStringLiteral("demo1234"));
    if (QWidget* progress = waitShown("AutoLoginPane", std::chrono::seconds(5))) {
        shoot(progress->window(), "login-progress");
    }
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown)) << "no main window after the login";
    EXPECT_TRUE(waitLog("user 20001 logged in to alpha.tuqora.test"));
    EXPECT_FALSE(window->isVisible());
    TqMainWindowController* main = mainWindow();
    ASSERT_NE(main->tabController(), nullptr);
    EXPECT_TRUE(waitFor([&] { return main->tabController()->isChatTabSelected(); }));
    auto* tabs = shownAs<TqPlatformTabView>("platformTabView");
    ASSERT_NE(tabs, nullptr) << "no organisation strip for a user of two organisations";
    EXPECT_EQ(tabs->numberOfTabs(), 1u);
    shoot(main->window(), "main-one-organisation");

    // The other one through the switch window.
    ASSERT_TRUE(loginSecondOrganisation());
    EXPECT_TRUE(waitLog("user 21001 logged in to beta.tuqora.test"));
    EXPECT_EQ(tabs->numberOfTabs(), 2u);
    EXPECT_TRUE(waitFor([&] { return main->tabController()->isChatTabSelected(); }));
    shoot(main->window(), "main-two-organisations");
}

namespace {

// What zbarimg reads from the picture; empty when nothing.
QString decodeQr(const QString& path) {
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(30000)) {
        zbar.kill();
        zbar.waitForFinished();
        return {};
    }
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

}  // namespace

// The code on screen is the one the server issued; a scan shows on the
// pane; a confirmation of another code changes nothing; the matching one
// logs in.
TEST_F(LoginFlowTest, QrCodeLogin) {
    startServer("qrcode-login");
    launch();
    QWidget* window = waitShown("LoginWindow");
    ASSERT_NE(window, nullptr);
    click(waitShown("btnSwitchQrCode"));
    QWidget* pane = waitShown("QRLoginPane");
    ASSERT_NE(pane, nullptr);

    // The server's codes, newest last; the one on screen is among them.
    QString onScreen;
    ASSERT_TRUE(waitFor([&] {
        onScreen = decodeQr(shoot(window, "login-qrcode"));
        return !onScreen.isEmpty();
    })) << "no readable code on the pane";
    const auto codes = api("GET", "/qrcodes")["codes"];
    nlohmann::ordered_json issued;
    for (const auto& code : codes) {
        if (QString::fromStdString(code["code"].get<std::string>()) == onScreen) {
            issued = code;
        }
    }
    ASSERT_FALSE(issued.is_null())
        << "the pane shows " << onScreen.toStdString() << ", the server issued " << codes.dump();
    const std::string code = issued["code"];

    api("POST", "/qrcodes/" + code + "/scan");
    ASSERT_NE(waitShown("scanSuccess"), nullptr) << "the scan does not show";
    shoot(window, "login-qrcode-scanned");

    // A confirmation for another code, with beta's profile, on the same
    // connection: ignored. The right one (alpha) follows it on that
    // connection, so by the time it logs in the other was handled.
    nlohmann::ordered_json beta;
    const auto organisations = api("GET", "/organisations");
    for (auto org : organisations["organisations"]) {
        if (org.value("tuqoraDomain", std::string()) == "beta.tuqora.test") {
            org.erase("tree");
            beta = org;
        }
    }
    ASSERT_FALSE(beta.is_null());
    api("POST", "/push",
        {{"connection", issued["connection"]},
         {"command", 1002202},
         {"body",
          {{"QrCode", code + "0"}, {"loginName", "13800000001"}, {"realServerInfo", beta}}}});
    api("POST", "/qrcodes/" + code + "/confirm",
        {{"mobile", "13800000001"}, {"domain", "alpha.tuqora.test"}});
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown)) << "no main window after the confirmation";
    EXPECT_TRUE(waitLog("user 20001 logged in to alpha.tuqora.test"));
    EXPECT_EQ(server().log().find("logged in to beta.tuqora.test"), std::string::npos);
    shoot(mainWindow()->window(), "main-one-organisation");
}

// A number registered in beta and added by alpha: choosing alpha opens the
// registration pane by itself with one SMS request; the countdown runs; a
// too simple password is refused with the rule's words; a valid one
// registers and logs in.
TEST_F(LoginFlowTest, RegistrationFromTheUnregisteredOrganisation) {
    startServer("registration");
    launch();
    QWidget* window = waitShown("LoginWindow");
    ASSERT_NE(window, nullptr);
    QStringList titles = typeNumber(QStringLiteral("13800000004"));
    titles.sort();
    QStringList expected{kBetaName, kAlphaName + QStringLiteral("[未注册]")};
    expected.sort();
    EXPECT_EQ(titles, expected);
    // The unregistered organisation chosen (preselected, or picked in the
    // list): the registration pane comes without a further click.
    auto* pane = accountPane();
    ASSERT_NE(pane->selectedOrg(), nullptr);
    if (pane->selectedOrg()->domain() != "alpha.tuqora.test") {
        chooseOrganisation(kAlphaName, QStringLiteral("organisation-list-unregistered"));
    }
    ASSERT_NE(waitShown("RegisterPane"), nullptr) << "no registration pane";
    ASSERT_TRUE(waitLog("request 1101 "));
    auto* regain = qobject_cast<QPushButton*>(waitShown("btnRegainCheckCode"));
    ASSERT_NE(regain, nullptr);
    const QString first = regain->text();
    EXPECT_TRUE(waitFor([&] { return regain->text() != first; }, std::chrono::seconds(10)))
        << "the countdown stands at " << first.toStdString();
    shoot(window, "login-registration");

    std::string sms;
    ASSERT_TRUE(waitFor([&] {
        sms = api("GET", "/sms")["codes"].value("13800000004", std::string());
        return !sms.empty();
    }));
    ASSERT_NE(waitShown("editCheckCode"), nullptr);
    type(shown("editCheckCode"), QString::fromStdString(sms));
    type(shown("editFirstPassword"), QStringLiteral("12345678"));
    type(shown("editSecondPassword"), QStringLiteral("12345678"));
    click(shown("btnRegister"));
    QWidget* strip = waitStrip();
    ASSERT_NE(strip, nullptr) << "a too simple password was not refused";
    EXPECT_EQ(stripText(strip), QStringLiteral("密码过于简单，需为数字+字母或符号组合"));
    shoot(window, "login-registration-refused");

    replaceText(shown("editFirstPassword"), QStringLiteral("new-pass-2024"));
    replaceText(shown("editSecondPassword"), QStringLiteral("new-pass-2024"));
    click(shown("btnRegister"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown)) << "no main window after the registration";
    EXPECT_TRUE(waitLog("logged in to alpha.tuqora.test"));
    const std::string log = server().log();
    EXPECT_EQ(countMatches(log, "request 1101 "), 1u) << "SMS requests";
    EXPECT_EQ(countMatches(log, "request 1103 [^\n]*answered"), 1u) << "registrations";
    shoot(mainWindow()->window(), "main-after-registration");
}

// The organisation list closes when it stops being the active window. An
// alert run while it is open (an update prompt, a forced logout) takes the
// activation and closes it, and stays until one of its own buttons is
// clicked: it answers that button, not the first one.
TEST_F(LoginFlowTest, AnAlertRunWhileTheOrganisationListIsOpenStaysUntilClicked) {
    startServer("alert-over-list");
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2);
    auto* combo = shownAs<TqComboBoxView>("orgComboBox");
    ASSERT_NE(combo, nullptr);
    click(combo->textField());
    // Open as a user sees it: shown and holding the keyboard, which it takes
    // a turn after it shows. An alert activated before that turn came would
    // take the keyboard from a list that never had it, and so never lost it.
    ASSERT_TRUE(waitFor([&] {
        return combo->dragedWindow() && combo->dragedWindow()->isOpen() &&
               combo->dragedWindow()->window()->isActiveWindow();
    }));

    bool listClosedUnderTheAlert = false;
    std::string stillOpen;
    // The alert runs its own loop: were the list never to close, nothing
    // else would end it, so after the flows' usual wait the alert is
    // answered anyway and the test fails with what was active.
    const auto giveUp = std::chrono::steady_clock::now() + kWait;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        TqAlert* alert = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<TqAlert*>(top); shown && shown->isVisible()) {
                alert = shown;
            }
        }
        if (alert == nullptr) {
            return;
        }
        // As the window manager does, the new alert gets the keyboard.
        alert->activateWindow();
        if (combo->dragedWindow()->isOpen()) {
            if (std::chrono::steady_clock::now() < giveUp) {
                return;
            }
            QWidget* active = QApplication::activeWindow();
            stillOpen =
                "active window: " +
                (active != nullptr ? active->metaObject()->className() : std::string("none")) +
                ", list active: " +
                (combo->dragedWindow()->window()->isActiveWindow() ? "yes" : "no");
        }
        answer.stop();
        listClosedUnderTheAlert = stillOpen.empty();
        shoot(alert, QStringLiteral("alert-over-list"));
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == QStringLiteral("以后提醒")) {
                button->click();
            }
        }
    });
    std::optional<int> response;
    QTimer::singleShot(0, [&] {
        answer.start(20);
        auto alert = TqAlert::alertInfoWithMessage(QStringLiteral("有新版本"), QString());
        alert->setWindowTitle(QStringLiteral("更新"));
        alert->addButtonWithTitle(QStringLiteral("立即更新"));
        alert->addButtonWithTitle(QStringLiteral("以后提醒"));
        response = alert->runModal();
    });
    ASSERT_TRUE(waitFor([&] { return response.has_value(); }));
    EXPECT_TRUE(listClosedUnderTheAlert) << stillOpen;
    EXPECT_EQ(response, TqAlert::kSecondButton);
}
