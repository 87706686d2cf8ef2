#include "UI/WebPage/TqWebViewController.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QTcpServer>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Browser/TqWebServices.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqToastView.h"
#include "UI/WebPage/TqTestPageServer.h"
#include "UI/WebPage/TqWebEngine.h"
#include "UI/WebPage/TqWebViewPage.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr auto kViewWait = std::chrono::seconds(30);

// The application around the controller: the chooser answers at once with
// the folder the test set (or cancels), downloads wait for the test.
class FakeViewServices final : public TqWebViewServices {
public:
    std::optional<std::string> folder = std::string("/tmp/tq-chosen");
    std::vector<std::string> chooserStarts;
    std::vector<std::pair<std::string, std::string>> fetched;
    TqResourceBus::FileCallback pending;
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<std::string> systemBrowser;

    std::string downloadFilesPath() override { return "/tmp/tq-downloads"; }
    void chooseFolder(const std::string& start,
                      std::function<void(std::optional<std::string>)> handler, QWidget*) override {
        chooserStarts.push_back(start);
        handler(folder);
    }
    void getFileFromUrl(const std::string& url, const std::string& into,
                        const std::shared_ptr<LocalOrganization>&,
                        TqResourceBus::FileCallback done) override {
        fetched.emplace_back(url, into);
        pending = std::move(done);
    }
    void openInSystemBrowser(const std::string& url) override { systemBrowser.push_back(url); }
    void showAlert(const QString& title, const QString& text) override {
        alerts.emplace_back(title, text);
    }
};

class FakeViewWebServices final : public TqWebServices {
public:
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return nullptr;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const nlohmann::ordered_json&,
                        ConfigAnswer cb) override {
        cb(1, std::string("no"));
    }
};

class FakeViewOwner final : public TqWebViewControllerDelegate {
public:
    std::shared_ptr<LocalOrganization> org = std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain("alpha.view.test"));
    std::vector<std::pair<std::int32_t, bool>> finished;
    std::vector<QSizeF> sizes;

    std::shared_ptr<LocalOrganization> serverOrg() override { return org; }
    void webViewLoadFinished(std::int32_t failed, bool canGoBack) override {
        finished.emplace_back(failed, canGoBack);
    }
    void webViewDidFinishLoadForFrame(QSizeF size) override { sizes.push_back(size); }
};

class TqWebViewControllerTest : public testing::Test {
protected:
    void SetUp() override {
        tq::web::prepareProfile(&profile_);
        server_.setPage("/a", "<html><body><a id='next' href='/b'>next</a> page a</body></html>");
        server_.setPage("/b", "<html><body>page b</body></html>");
        server_.setPage("/sized",
                        "<html><head width='420' height='380'></head><body>s</body></html>");
        server_.setPage("/alert",
                        "<html><body><script>alert('hello <b>you</b>');</script></body></html>");
        server_.setPage("/opener",
                        "<html><body><script>window.open('/b', '_blank');</script></body></html>");
        server_.setAnswer("/files/..%2F..%2Fx.txt", "200 OK",
                          "Content-Type: application/octet-stream\r\n"
                          "Content-Disposition: attachment; filename=\"x.txt\"\r\n",
                          "body");
        server_.setPage(
            "/download",
            "<html><body><a id='file' href='/files/..%2F..%2Fx.txt'>file</a></body></html>");
    }
    void TearDown() override {
        controller_.reset();
        window_.reset();
        tqUiDrain();
    }

    // The controller with its flags, shown in a window of its own.
    void make(bool sizeByHtml = false, bool menuNone = false) {
        controller_ = std::make_unique<TqWebViewController>(services_, webServices_, &profile_);
        controller_->delegte = &owner_;
        controller_->bSizeByHtml = sizeByHtml;
        controller_->bMenuNone = menuNone;
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller_->view());
        window_->resize(700, 500);
        ASSERT_TRUE(tqUiShowWindow(*window_));
    }
    QString origin() const { return QString::fromUtf8(server_.origin()); }
    std::string url(const char* path) const { return (origin() + path).toStdString(); }

    // Loads and waits for the owner to hear the result; answers it.
    std::pair<std::int32_t, bool> loadAndWait(const std::string& address) {
        const std::size_t before = owner_.finished.size();
        controller_->loadUrl(address);
        EXPECT_TRUE(tqUiRunUntil([&] { return owner_.finished.size() > before; }, kViewWait));
        return owner_.finished.empty() ? std::pair{-1, false} : owner_.finished.back();
    }
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        controller_->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(tqUiRunUntil([&done] { return done; }, kViewWait));
        return result;
    }
    bool waitForUrl(const QString& suffix) {
        return tqUiRunUntil(
            [&] {
                return controller_->page()->url().toString().endsWith(suffix) &&
                       !owner_.finished.empty() && !controller_->progressIndicator();
            },
            kViewWait);
    }

    TqTestPageServer server_{QHostAddress(QStringLiteral("127.0.0.1"))};
    QWebEngineProfile profile_;
    std::shared_ptr<FakeViewServices> services_ = std::make_shared<FakeViewServices>();
    std::shared_ptr<FakeViewWebServices> webServices_ = std::make_shared<FakeViewWebServices>();
    FakeViewOwner owner_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<TqWebViewController> controller_;
};

}  // namespace

TEST_F(TqWebViewControllerTest, ASecondLoadAfterBrowsingInsideTheFirstLeavesBackDisabled) {
    make();
    EXPECT_FALSE(
        controller_->page()->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_EQ(loadAndWait(url("/a")), (std::pair<std::int32_t, bool>{0, false}));
    evaluate("document.getElementById('next').click();");
    ASSERT_TRUE(waitForUrl("/b"));
    EXPECT_TRUE(owner_.finished.back().second) << "back after browsing inside";
    // Copy link gives the page's own address once the user navigated.
    controller_->browserButtonClick(TqWebViewController::kButtonCopyLink, std::nullopt);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), url("/b"));
    controller_->browserButtonClick(TqWebViewController::kButtonSystemBrowser, std::nullopt);
    EXPECT_EQ(services_->systemBrowser, std::vector<std::string>{url("/b")});

    EXPECT_EQ(loadAndWait(url("/a")), (std::pair<std::int32_t, bool>{0, false}));
    EXPECT_FALSE(controller_->canGoBack());
    EXPECT_EQ(controller_->currentUrl(), url("/a"));
}

TEST_F(TqWebViewControllerTest, RefreshAsksTheServerAgainAndARefusedPortShowsTheNoNetworkView) {
    make();
    loadAndWait(url("/a"));
    ASSERT_EQ(server_.requestCount("/a"), 1);
    const std::size_t before = owner_.finished.size();
    controller_->browserButtonClick(TqWebViewController::kButtonRefresh, std::nullopt);
    ASSERT_TRUE(tqUiRunUntil([&] { return owner_.finished.size() > before; }, kViewWait));
    EXPECT_EQ(server_.requestCount("/a"), 2);
    EXPECT_FALSE(controller_->isNoResultShown());

    // A port nobody listens on.
    QTcpServer closed;
    closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const auto port = closed.serverPort();
    closed.close();
    const auto result = loadAndWait("http://127.0.0.1:" + std::to_string(port) + "/nothing");
    EXPECT_EQ(result.first, 1);
    ASSERT_TRUE(controller_->isNoResultShown());
    EXPECT_EQ(controller_->viewNoResult()->lblWelcomeTip()->text(),
              QStringLiteral("网络不可用或网址无法连接，请检查后刷新"));
    window_->grab().save(tqUiScreenshotPath("web", "webview-no-network"));
    // A good load hides it again.
    loadAndWait(url("/a"));
    EXPECT_FALSE(controller_->isNoResultShown());
}

TEST_F(TqWebViewControllerTest, AFileLinkIsRefusedAndTheViewKeepsToWebAddresses) {
    make();
    loadAndWait(url("/a"));
    controller_->loadUrl("file:///etc/hostname");
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(controller_->page()->url().isLocalFile()) << controller_->getRequestUrl();
    evaluate("location.href = 'file:///etc/hostname';");
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(controller_->page()->url().isLocalFile());
}

TEST_F(TqWebViewControllerTest, NewWindowsLoadInTheSameViewAndAlertsShowTheSheet) {
    make();
    loadAndWait(url("/opener"));
    ASSERT_TRUE(waitForUrl("/b"));
    loadAndWait(url("/alert"));
    ASSERT_TRUE(tqUiRunUntil([&] { return !services_->alerts.empty(); }, kViewWait));
    EXPECT_EQ(services_->alerts.front().first, QStringLiteral("提示"));
    EXPECT_EQ(services_->alerts.front().second, QStringLiteral("hello <b>you</b>"));
}

TEST_F(TqWebViewControllerTest, HeadSizedPagesReportTheirSizeAndPlainOnesTheDefault) {
    make(true);
    loadAndWait(url("/sized"));
    ASSERT_FALSE(owner_.sizes.empty());
    EXPECT_EQ(owner_.sizes.back(), QSizeF(420, 380));
    loadAndWait(url("/b"));
    EXPECT_EQ(owner_.sizes.back(), QSizeF(800, 600));
    EXPECT_EQ(owner_.finished.back().first, 0);
}

TEST_F(TqWebViewControllerTest, ADownloadGoesAsItCameIntoTheChosenFolderWithTheSuccessToast) {
    make();
    loadAndWait(url("/download"));
    evaluate("document.getElementById('file').click();");
    ASSERT_TRUE(tqUiRunUntil([&] { return !services_->fetched.empty(); }, kViewWait));
    EXPECT_EQ(services_->chooserStarts, std::vector<std::string>{"/tmp/tq-downloads"});
    // Escapes are left for the resource bus, which makes one safe name.
    EXPECT_EQ(services_->fetched.front().first, url("/files/..%2F..%2Fx.txt"));
    EXPECT_EQ(services_->fetched.front().second, "/tmp/tq-chosen");
    EXPECT_EQ(controller_->downloadFileNum(), 1);
    ASSERT_NE(controller_->downloadingView(), nullptr);
    EXPECT_EQ(controller_->downloadingView()->text(), QStringLiteral("文件下载中......"));
    EXPECT_FALSE(controller_->isNoResultShown()) << "a load a download took over is no failure";
    window_->grab().save(tqUiScreenshotPath("web", "webview-downloading"));

    services_->pending(0, std::nullopt, std::string("/tmp/tq-chosen/.._.._x.txt"));
    EXPECT_EQ(controller_->downloadFileNum(), 0);
    EXPECT_FALSE(controller_->downloadingView()->isStableShown());
    const auto toasts = controller_->view()->findChildren<TqToastGeneralView*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front()->text(), QStringLiteral(".._.._x.txt文件下载成功"));
    EXPECT_EQ(toasts.front()->type(), TqToastGeneralView::kNormal);
}

TEST_F(TqWebViewControllerTest, ACancelledChooserStartsNothingAndAFailureToastsCritical) {
    make();
    loadAndWait(url("/download"));
    services_->folder.reset();
    evaluate("document.getElementById('file').click();");
    ASSERT_TRUE(tqUiRunUntil([&] { return !services_->chooserStarts.empty(); }, kViewWait));
    EXPECT_TRUE(services_->fetched.empty());
    EXPECT_EQ(controller_->downloadFileNum(), 0);

    services_->folder = std::string("/tmp/tq-chosen");
    evaluate("document.getElementById('file').click();");
    ASSERT_TRUE(tqUiRunUntil([&] { return !services_->fetched.empty(); }, kViewWait));
    services_->pending(-1, std::nullopt, std::nullopt);
    const auto toasts = controller_->view()->findChildren<TqToastGeneralView*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front()->text(), QStringLiteral("文件下载失败"));
    EXPECT_EQ(toasts.front()->type(), TqToastGeneralView::kCritical);
}

TEST_F(TqWebViewControllerTest, ContextMenuIsNoneWhenAskedAndNeverOffersToDownloadAnImage) {
    for (const bool none : {false, true}) {
        SCOPED_TRACE(none);
        make(false, none);
        loadAndWait(url("/a"));
        auto* widget = static_cast<TqWebViewWidget*>(controller_->webkitView());
        QWidget* surface = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
        TqUiPointer pointer(window_.get());
        pointer.click(surface, QPoint(200, 200), Qt::RightButton);
        if (!none) {
            ASSERT_TRUE(tqUiRunUntil([&] { return !widget->lastMenu.isNull(); }, kViewWait));
            const QAction* image = controller_->page()->action(QWebEnginePage::DownloadImageToDisk);
            EXPECT_FALSE(widget->lastMenu->actions().contains(image));
            widget->lastMenu->close();
        } else {
            // The engine answers a right click at once; give it a moment.
            tqUiRunUntil([] { return false; }, std::chrono::milliseconds(500));
            EXPECT_TRUE(widget->lastMenu.isNull());
        }
        controller_.reset();
        window_.reset();
        tqUiDrain();
    }
}
