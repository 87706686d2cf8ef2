#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <string>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitActivityIndicator.h"
#include "UI/Chat/Bubble/TqRichMediaBubble.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Settings/TqSettingsWindowController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kBrowserFlowAlpha = "alpha.tuqora.test";
// 李娜.
constexpr const char* kBrowserFlowPeer = "u20002@alpha.tuqora.test";

// The in-app browser lives in its module: the flow reaches its widgets by
// object name and the page view through its properties (this process
// links no page engine).
QWidget* browserFlowPageView(QWidget* browser) {
    for (auto* child : browser->findChildren<QWidget*>()) {
        if (qstrcmp(child->metaObject()->className(), "QWebEngineView") == 0) {
            return child;
        }
    }
    return nullptr;
}

// Whether the page below the tool bar shows something dark (its text),
// the load's spinner gone.
bool browserFlowPageDrawn(QWidget* browser) {
    for (auto* spinner : browser->findChildren<TqKitActivityIndicator*>()) {
        if (spinner->isVisible()) {
            return false;
        }
    }
    const QImage shot = browser->grab().toImage();
    for (int y = 60; y < std::min(shot.height(), 240); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) < 128) {
                return true;
            }
        }
    }
    return false;
}

bool browserFlowModuleLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libtq_browser.so");
}

}  // namespace

class BrowserFlowTest : public TqFlowTest {
protected:
    static std::shared_ptr<LocalOrganization> alpha() {
        return TqBuzManager::share().organizationMgr().getLocalOrganizaton(kBrowserFlowAlpha);
    }
    nlohmann::ordered_json storedWithPeer() {
        return api("GET", std::string("/messages?domain=") + kBrowserFlowAlpha +
                              "&dialog=20001:20002")["messages"];
    }
    // The browser window once its page shows `title`, loaded and drawn;
    // null at the time-out.
    QWidget* browserShowing(const QString& title) {
        QWidget* browser = nullptr;
        waitFor([&] {
            browser = shown("browserWindow");
            QWidget* view = browser != nullptr ? browserFlowPageView(browser) : nullptr;
            return view != nullptr && view->property("title").toString() == title &&
                   browserFlowPageDrawn(browser);
        });
        return browser;
    }
    static QUrl pageUrl(QWidget* browser) {
        QWidget* view = browserFlowPageView(browser);
        return view != nullptr ? view->property("url").toUrl() : QUrl();
    }
};

// 李娜 sends an article of the organisation's demo web application: its
// link (after the confirmation) loads the browser module and shows the
// page in the browser window; copy link puts the signed address on the
// clipboard, and another site's address as it is. The settings'
// change-password page then shows in the same window, and forwarding it
// sends its address without the signature into the conversation with 李娜.
TEST_F(BrowserFlowTest, AChatLinkOpensTheBrowserWhichCopiesAndForwardsTheAddress) {
    startServer("browser");
    launch();
    ASSERT_TRUE(loginAlphaListing({kBrowserFlowPeer}));
    ASSERT_TRUE(clickConversation(kBrowserFlowAlpha, kBrowserFlowPeer));
    EXPECT_FALSE(browserFlowModuleLoaded()) << "the page engine was loaded before any link";
    api("POST", "/articles/messages",
        {{"domain", kBrowserFlowAlpha},
         {"from", 20002},
         {"article", "webapp"},
         {"dialogId", "u20001@alpha.tuqora.test"},
         {"messageType", 1}});
    QWidget* main = mainWindow()->window();
    auto* article = settledAs<TqRichMediaBubble>([&]() -> TqRichMediaBubble* {
        for (auto* bubble : main->findChildren<TqRichMediaBubble*>()) {
            if (bubble->isVisible() && bubble->btnMediaImage() != nullptr &&
                bubble->lblTitle() != nullptr &&
                bubble->lblTitle()->text() == QStringLiteral("示例网页应用")) {
                return bubble;
            }
        }
        return nullptr;
    });
    ASSERT_NE(article, nullptr) << "the article never showed";
    click(article->btnMediaImage());
    TqAlert* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = shownAlert()) != nullptr; }))
        << "the link was never offered";
    shoot(confirm, QStringLiteral("link-confirmation"));
    confirm->buttons().front()->click();

    QWidget* browser = browserShowing(QStringLiteral("示例网页应用"));
    ASSERT_NE(browser, nullptr) << "the browser never showed the demo web application";
    EXPECT_TRUE(browserFlowModuleLoaded());
    const QUrl shownUrl = pageUrl(browser);
    EXPECT_EQ(shownUrl.path(), QStringLiteral("/webapp/demo"));
    shoot(browser, QStringLiteral("browser-demo-application"));

    QWidget* copyLink = waitShown("btnLink");
    ASSERT_NE(copyLink, nullptr);
    QGuiApplication::clipboard()->clear();
    click(copyLink);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(shownUrl.adjusted(QUrl::RemoveQuery).toString()))
        << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("signature="))) << copied.toStdString();

    // The same server under another name is another site to the client:
    // copy link leaves that address as it is.
    const QString foreign = QStringLiteral("http://localhost:%1/webapp/sized").arg(shownUrl.port());
    EXPECT_TRUE(TqUIUtils::openLinkByBrowser(foreign.toStdString(), alpha(), 1, std::nullopt));
    browser = browserShowing(QStringLiteral("定宽高的页面"));
    ASSERT_NE(browser, nullptr) << "the browser never showed the other site's page";
    click(copyLink);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), foreign);

    // The change-password link of the settings' account page (an account
    // page: its forward sends the address).
    mainWindow()->showPreferences();
    QWidget* settings = waitShown("SettingsWindow");
    ASSERT_NE(settings, nullptr);
    QAction* account = TqSettingsWindowController::instance().toolbar()->findChild<QAction*>(
        QStringLiteral("account"));
    ASSERT_NE(account, nullptr);
    account->trigger();
    QWidget* accountPage = waitShown("SettingsAccountPage");
    ASSERT_NE(accountPage, nullptr);
    QPushButton* changePassword = nullptr;
    for (auto* button : accountPage->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("修改密码")) {
            changePassword = button;
        }
    }
    ASSERT_NE(changePassword, nullptr);
    click(changePassword);
    browser = browserShowing(QStringLiteral("忘记密码"));
    ASSERT_NE(browser, nullptr) << "the browser never showed the change-password page";
    const QUrl passwordUrl = pageUrl(browser);
    EXPECT_EQ(passwordUrl.path(), QStringLiteral("/pc/forgetPasswd.do"));
    shoot(browser, QStringLiteral("browser-change-password"));

    QWidget* forward = waitShown("btnFoward");
    ASSERT_NE(forward, nullptr);
    click(forward);
    TqGroupCreateWindowController* picker = shownPicker();
    ASSERT_NE(picker, nullptr) << "forward opened no picker";
    ASSERT_TRUE(pickConversation(*picker, kBrowserFlowPeer));
    ASSERT_TRUE(waitFor([&] { return picker->chosenList().size() == 1; }));
    shoot(picker->dialog(), QStringLiteral("browser-forward-picker"));
    click(picker->createButton());
    ASSERT_TRUE(pickerGone());

    QString forwarded;
    EXPECT_TRUE(waitFor([&] {
        for (const auto& stored : storedWithPeer()) {
            const auto& body = stored["body"];
            if (stored.value("contentType", -1) != 3 || !body.contains("message") ||
                !body["message"].is_string()) {
                continue;
            }
            forwarded = QString::fromUtf8(QByteArray::fromBase64(
                QByteArray::fromStdString(body["message"].get<std::string>())));
            return true;
        }
        return false;
    })) << "the forward never reached the server";
    EXPECT_TRUE(forwarded.startsWith(passwordUrl.adjusted(QUrl::RemoveQuery).toString() + '?'))
        << forwarded.toStdString();
    EXPECT_TRUE(QUrlQuery(QUrl(forwarded)).hasQueryItem(QStringLiteral("orgid")))
        << forwarded.toStdString();
    for (const char* secret : {"signature", "sessionId", "nonce", "timestamp"}) {
        EXPECT_FALSE(forwarded.contains(QLatin1String(secret))) << forwarded.toStdString();
    }
}
