// The tour of the client's windows: one run of the application against the
// dev server, leaving a numbered screenshot of each stop (NN-name.png in the
// flow's screenshot folder, listed at the end) for review: the login window
// (password and QR code panes, the organisation list) and the main window
// with one and both organisations. Each action of a peer is made through
// the server's control API and checked there first; each action of the
// client that reaches the server is read back there. It runs with the other
// flows and as a chapter of the whole tour.

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <string>

#include "Controls/TqKitButton.h"
#include "UI/LoginView/LoginViewController.h"
#include "UI/LoginView/LoginWindowController.h"
#include "UI/LoginView/QRLoginViewController.h"
#include "UI/LoginView/TqComboBoxView.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqTableView.h"
#include "e2e/flows/TqFlowFixture.h"

namespace {

constexpr const char* kClientTourAlpha = "alpha.tuqora.test";

}  // namespace

class ClientTourFlowTest : public TqFlowTest {
protected:
    void loginStops();
};

void ClientTourFlowTest::loginStops() {
    QWidget* window = waitShown("LoginWindow");
    ASSERT_NE(window, nullptr) << "no login window";
    ASSERT_NE(waitShown("userNameTextField"), nullptr);
    stop(window, "login-password");

    // The QR code pane shows the code the server issued.
    QWidget* toQrCode = waitShown("btnSwitchQrCode");
    ASSERT_NE(toQrCode, nullptr);
    click(toQrCode);
    ASSERT_NE(waitShown("QRLoginPane"), nullptr) << "no QR code pane";
    auto* qr = dynamic_cast<QRLoginViewController*>(
        loginWindow()->loginViewController()->qrViewController());
    ASSERT_NE(qr, nullptr);
    ASSERT_TRUE(waitFor([&] {
        if (!qr->shownCode()) {
            return false;
        }
        const auto issued = api("GET", "/qrcodes");
        for (const auto& code : issued["codes"]) {
            if (code.value("code", std::string()) == *qr->shownCode()) {
                return true;
            }
        }
        return false;
    })) << "the pane never showed a code the server issued";
    stop(window, "login-qrcode");
    click(qr->toPwdLogin());
    ASSERT_NE(waitShown("userNameTextField"), nullptr) << "the password pane never came back";

    // The number's organisations, the first one logged in, then the other
    // from the switch window.
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")), (QStringList{kAlphaName, kBetaName}));
    auto* combo = shownAs<TqComboBoxView>("orgComboBox");
    ASSERT_NE(combo, nullptr);
    click(combo->textField());
    ASSERT_TRUE(waitFor([&] { return combo->dragedWindow() && combo->dragedWindow()->isOpen(); }));
    stop(combo->dragedWindow()->tableView()->window(), "login-organisations");
    combo->hidePopupWindow();
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown)) << "no main window after the login\n"
                                                       << seen();
    EXPECT_TRUE(waitLog("user 20001 logged in to alpha.tuqora.test"));
    waitServerQuiet();
    stopMain("main-one-organisation");
    ASSERT_TRUE(loginSecondOrganisation());
    EXPECT_TRUE(waitLog("user 21001 logged in to beta.tuqora.test"));
    waitServerQuiet();
    stopMain("main-two-organisations");
    showOrganisation(kClientTourAlpha);
}

TEST_F(ClientTourFlowTest, FromTheLoginWindowToTheLogout) {
    startServer("tour-client");
    launch();
    loginStops();
    printStops("client tour");
}
