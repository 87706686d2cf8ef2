#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <string>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKitActivityIndicator.h"
#include "UI/Chat/Bubble/TqRichMediaBubble.h"
#include "UI/Contacts/TqGroupCreateWindowController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Settings/TqSettingsWindowController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kBrowserFlowAlpha = "alpha.tuqora.test";
// 李娜.
constexpr const char* kBrowserFlowPeer = "u20002@alpha.tuqora.test";
// What the bridge answers an action the page may not call.
constexpr const char* kBrowserFlowPermissionDenied =
    "Permission deny!, Please add your domain to white list or invoking tq.config before this.";

// Every file below `root`, relative to it.
QStringList browserFlowFilesBelow(const QString& root) {
    QStringList files;
    QDirIterator found(root, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) {
        files << QDir(root).relativeFilePath(found.next());
    }
    files.sort();
    return files;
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
    static QUrl pageUrl(QWidget* browser) {
        QWidget* view = browserPageView(browser);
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
    TqRichMediaBubble* article = shownArticleTitled(QStringLiteral("示例网页应用"));
    ASSERT_NE(article, nullptr) << "the article never showed";
    click(article->btnMediaImage());
    TqAlert* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = shownAlert()) != nullptr; }))
        << "the link was never offered";
    shoot(confirm, QStringLiteral("link-confirmation"));
    confirm->buttons().front()->click();

    QWidget* browser = browserShowingPageStarting(QStringLiteral("示例网页应用"));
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
    browser = browserShowingPageStarting(QStringLiteral("定宽高的页面"));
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
    browser = browserShowingPageStarting(QStringLiteral("忘记密码"));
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

// The demo web application opened on its own server, which alpha's trusted
// pages list: its "config" passes the open-API server and "getDeviceInfo"
// answers; the same page under another host name is refused there and
// hears the permission text. A web page never learns where a header image
// lies. Downloads named "..%2F..%2Fx.txt" and "报告.txt" land in the chosen
// folder under one safe name each, nothing beside it; the 302 to another
// site carrying "tq-oauth=true" reaches that site without signature
// parameters.
TEST_F(BrowserFlowTest, TheDemoApplicationIsTrustedOnItsOwnOriginAndDownloadsAndRedirectsSafely) {
    startServer("browser-demo");
    launch();
    ASSERT_TRUE(loginAlphaListing({kBrowserFlowPeer}));
    const std::string web = server().status().value("controlUrl", std::string());
    ASSERT_FALSE(web.empty());
    const std::string demo = web + "/webapp/demo";
    ASSERT_TRUE(waitFor([&] {
        const auto holder = TqDataManager::instance().getJsVerifyManager(kBrowserFlowAlpha);
        return holder != nullptr && holder->jsVerifyInfo().count(demo) != 0;
    })) << "alpha's trusted pages never listed the demo application";

    // Its answers, once all three came, on the page at `host`.
    const auto answersAt = [&](const QString& host, const QString& shot) {
        nlohmann::ordered_json answers;
        QWidget* browser = nullptr;
        const bool came = waitFor([&] {
            browser = shown("browserWindow");
            answers = browserDemoAnswers(browser);
            return !answers.is_discarded() && pageUrl(browser).host() == host &&
                   browserPageDrawn(browser);
        });
        if (!came) {
            ADD_FAILURE()
                << "the demo application at " << host.toStdString()
                << " never showed its answers; title: "
                << (browser != nullptr && browserPageView(browser) != nullptr
                        ? browserPageView(browser)->property("title").toString().toStdString()
                        : std::string("(none)"));
            return nlohmann::ordered_json();
        }
        shoot(browser, shot);
        return answers;
    };

    EXPECT_TRUE(TqUIUtils::openLinkByBrowser(demo, alpha(), 1, std::nullopt));
    const auto trusted = answersAt(QStringLiteral("127.0.0.1"), QStringLiteral("demo-trusted"));
    ASSERT_TRUE(trusted.is_object());
    EXPECT_EQ(trusted["config"].value("status", ""), "success") << trusted.dump();
    EXPECT_EQ(trusted["getDeviceInfo"].value("status", ""), "success") << trusted.dump();
    const auto device = trusted["getDeviceInfo"].value("data", nlohmann::ordered_json());
    EXPECT_TRUE(device.is_object() && device.value("deviceId", "") != "") << trusted.dump();
    EXPECT_NE(trusted["HeaderImage"].value("code", 0), 0) << trusted.dump();
    EXPECT_FALSE(trusted["HeaderImage"].contains("result")) << trusted.dump();

    // The same server under another name is another site: not trusted, so
    // the open-API server refuses its configuration and the client its
    // actions.
    const QString untrustedDemo =
        QStringLiteral("http://localhost:%1/webapp/demo").arg(server().controlPort());
    EXPECT_TRUE(
        TqUIUtils::openLinkByBrowser(untrustedDemo.toStdString(), alpha(), 1, std::nullopt));
    const auto untrusted = answersAt(QStringLiteral("localhost"), QStringLiteral("demo-untrusted"));
    ASSERT_TRUE(untrusted.is_object());
    EXPECT_EQ(untrusted["config"].value("status", ""), "fail") << untrusted.dump();
    EXPECT_EQ(untrusted["getDeviceInfo"].value("status", ""), "fail") << untrusted.dump();
    EXPECT_EQ(untrusted["getDeviceInfo"].value("data", nlohmann::ordered_json()),
              kBrowserFlowPermissionDenied)
        << untrusted.dump();
    EXPECT_NE(untrusted["HeaderImage"].value("code", 0), 0) << untrusted.dump();
    EXPECT_FALSE(untrusted["HeaderImage"].contains("result")) << untrusted.dump();
    const auto checks = api("GET", "/config-check/requests")["requests"];
    ASSERT_EQ(checks.size(), 2u) << checks.dump();
    EXPECT_EQ(checks[0]["query"].value("url", ""), demo);
    EXPECT_EQ(checks[1]["query"].value("url", ""), untrustedDemo.toStdString());

    // Downloads into a folder two levels down: a name that walked out
    // would land in `root` or beside it.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("outer/inner/downloads"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct BrowserFlowDownload {
        const char* link;
        QString saved;  // empty: any one safe name
    };
    const BrowserFlowDownload downloads[] = {
        {"/webapp/files/..%2F..%2Fx.txt", QString()},
        {"/webapp/files/%E6%8A%A5%E5%91%8A.txt", QStringLiteral("报告.txt")},
    };
    QStringList expected;
    QPointer<TqToastGeneralView> previousToast;
    for (const auto& download : downloads) {
        SCOPED_TRACE(download.link);
        TqUIUtils::openLinkByBrowser(web + download.link, alpha(), 1, std::nullopt);
        QFileDialog* chooser = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                for (auto* dialog : top->findChildren<QFileDialog*>()) {
                    if (dialog->isVisible()) {
                        chooser = dialog;
                    }
                }
            }
            return chooser != nullptr;
        })) << "the folder chooser never showed";
        if (expected.isEmpty()) {
            shoot(chooser, QStringLiteral("download-chooser"));
        }
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(folder);
        static_cast<QDialog*>(chooser)->accept();
        // The toast of this download: the one before (if it is still up)
        // is replaced by it.
        TqToastGeneralView* toast = nullptr;
        ASSERT_TRUE(waitFor([&] {
            QWidget* browser = shown("browserWindow");
            if (browser == nullptr) {
                return false;
            }
            for (auto* shownToast : browser->window()->findChildren<TqToastGeneralView*>()) {
                if (shownToast->isVisible() && shownToast != previousToast.data() &&
                    shownToast->text().endsWith(QStringLiteral("文件下载成功"))) {
                    toast = shownToast;
                }
            }
            return toast != nullptr;
        })) << "the download never ended well";
        previousToast = toast;
        const QString saved = toast->text().chopped(QStringLiteral("文件下载成功").size());
        shoot(toast->window(), QStringLiteral("download-%1").arg(expected.size() + 1));
        if (!download.saved.isEmpty()) {
            EXPECT_EQ(saved, download.saved);
        }
        EXPECT_FALSE(saved.contains(QLatin1Char('/'))) << saved.toStdString();
        expected << QStringLiteral("outer/inner/downloads/") + saved;
        QFile file(QDir(folder).filePath(saved));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << saved.toStdString();
        EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("开发服务器的示例文件。\n"));
    }
    expected.sort();
    EXPECT_EQ(browserFlowFilesBelow(root.path()), expected)
        << "a download landed outside its folder";

    // A link to the organisation's own server that sends the browser on to
    // another site for an authorisation: that site gets the address as the
    // redirect gave it, with no signature of the user's.
    api("DELETE", "/webapp-requests");
    TqUIUtils::openLinkByBrowser(web + "/webapp/authorize", alpha(), 1, std::nullopt);
    QWidget* browser = browserShowingPageStarting(QStringLiteral("外部授权页面"));
    ASSERT_NE(browser, nullptr) << "the browser never showed the other site's page";
    shoot(browser, QStringLiteral("authorisation-landing"));
    const QUrl landed = pageUrl(browser);
    EXPECT_EQ(landed.host(), QStringLiteral("localhost"));
    EXPECT_EQ(landed.query(), QStringLiteral("tq-oauth=true&state=demo"));
    int landings = 0;
    const auto received = api("GET", "/webapp-requests")["requests"];
    for (const auto& request : received) {
        if (request.value("path", "") != "/webapp/landing") {
            continue;
        }
        ++landings;
        EXPECT_EQ(request["query"],
                  (nlohmann::ordered_json{{"state", "demo"}, {"tq-oauth", "true"}}))
            << request.dump();
    }
    EXPECT_GE(landings, 1) << "the other site never heard of the browser";
}
