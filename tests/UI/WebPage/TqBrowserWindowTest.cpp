/*
 * Opens the in-application browser window against a real web engine, with pages coming from a
 * local HTTP server. The fixture builds a controller with do-nothing services, and show() opens an
 * address and waits for its load. The tests then press tool bar buttons through btnBarClicked()
 * and read the outcome from the buttons, the font popover, scripts run in the page or the captured
 * forwards. Page state arrives asynchronously, so it is awaited rather than read straight after a
 * call. The forward picker and the installed browser outlive a single test, so whatever installs
 * them also clears them.
 */
#include "UI/WebPage/TqBrowserWindowController.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWidgets/QApplication>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitPopover.h"
#include "Controls/TqKitPopoverWindow.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Browser/TqWebServices.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/WebPage/TqTestPageServer.h"
#include "UI/WebPage/TqWebEngine.h"
#include "UI/WebPage/TqWebViewPage.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr auto kBrowserWait = std::chrono::seconds(30);

class BrowserWebServices final : public TqWebServices {
public:
    // No test here needs script verification, so the controller gets no manager.
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return nullptr;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const nlohmann::ordered_json&,
                        ConfigAnswer cb) override {
        // Answers before returning, with a non-zero code, so a page's configuration check ends
        // inside the test.
        cb(1, std::string("no"));
    }
};

// Both calls do nothing, so a test neither starts another browser nor stops at an alert.
class BrowserViewServices final : public TqWebViewServices {
public:
    void openInSystemBrowser(const std::string&) override {}
    void showAlert(const QString&, const QString&) override {}
};

class TqBrowserWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The profile is prepared before the controller receives its address and can create a page
        // with it.
        tq::web::prepareProfile(&profile_);
        // The link's id `next` is what the zoom test clicks to leave the page from within.
        server_.setPage("/a",
                        "<html><body style='font:16px sans-serif'><h2>Tuqora page</h2>"
                        "<p>A page shown in the browser.</p><a id='next' href='/b'>next</a>"
                        "</body></html>");
        server_.setPage("/b", "<html><body><p>page b</p></body></html>");
        browser_ = std::make_unique<TqBrowserWindowController>(
            std::make_shared<BrowserViewServices>(), std::make_shared<BrowserWebServices>(),
            &profile_);
        browser_->setSvrOrg(std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain("alpha.browser.test")));
        // The hook captures this fixture, so it must not outlast the test. It appends the
        // messages, so counts grow over the forwards of one test, while the parent is that of the
        // last forward.
        tq::forwardPicker::install([this](std::vector<TqModelUserMessage> messages, bool,
                                          const tq::forwardPicker::Org&, QWidget* parent) {
            forwarded_.insert(forwarded_.end(), messages.begin(), messages.end());
            forwardParent_ = parent;
        });
    }
    void TearDown() override {
        // The hook goes first, then the controller while the profile it points to still exists.
        // Draining afterwards lets deferred work of the destroyed window run before the next test.
        tq::forwardPicker::install({});
        browser_.reset();
        tqUiDrain();
    }

    std::string url(const char* path) const { return server_.origin().toStdString() + path; }
    TqWebViewController& page() { return *browser_->webViewController(); }
    // Needs both conditions: the address may already be the new one while the page is still
    // loading, which the progress indicator shows. Only the end of the address is compared because
    // the server's port differs between runs.
    bool loaded(const char* suffix) {
        return tqUiRunUntil(
            [&] {
                return page().page()->url().toString().endsWith(QString::fromLatin1(suffix)) &&
                       !page().progressIndicator();
            },
            kBrowserWait);
    }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and
    // the calling test goes on after it.
    void show(const char* path, std::int32_t source,
              const std::optional<TqModelUserMessage>& message = std::nullopt) {
        browser_->showBrowserWindow(url(path), source, message);
        ASSERT_TRUE(loaded(path));
    }
    // Makes the engine's callback answer look synchronous by running the event loop until it
    // comes. A script without a value gives an empty string, which the zoom test relies on.
    QString evaluate(const QString& script) {
        QString result;
        bool done = false;
        page().page()->runJavaScript(script, [&](const QVariant& value) {
            result = value.toString();
            done = true;
        });
        EXPECT_TRUE(tqUiRunUntil([&done] { return done; }, kBrowserWait));
        return result;
    }
    // Zoom is applied by a script after the load: wait for it.
    bool zoomBecomes(const QString& zoom) {
        // Every check runs a new script with its own nested wait, so the condition sees the page's
        // current style.
        return tqUiRunUntil([&] { return evaluate("document.body.style.zoom") == zoom; },
                            kBrowserWait);
    }

    // Members are destroyed in reverse order, so the server and then the profile outlive the
    // controller even if TearDown did not reset it.
    TqTestPageServer server_{QHostAddress(QStringLiteral("127.0.0.1"))};
    QWebEngineProfile profile_;
    std::unique_ptr<TqBrowserWindowController> browser_;
    std::vector<TqModelUserMessage> forwarded_;
    QWidget* forwardParent_ = nullptr;
};

}  // namespace

TEST_F(TqBrowserWindowTest, TheToolBarStartsWithBackOffAndBackFollowsThePage) {
    EXPECT_EQ(browser_->browserWindow()->titleBarHeight(), 42);
    EXPECT_FALSE(browser_->btnBack()->isEnabled());
    EXPECT_TRUE(browser_->btnFavorite()->isHidden());
    show("/a", 2);
    // A first page has nothing before it, so the button stays off after the load as well.
    EXPECT_FALSE(browser_->btnBack()->isEnabled());
    browser_->browserWindow()->grab().save(tqUiScreenshotPath("web", "browser-page"));
    // The engine skips entries a page left without the user's gesture when
    // going back: the next page comes as the user's own navigation.
    page().page()->load(QUrl(QString::fromStdString(url("/b"))));
    ASSERT_TRUE(loaded("/b"));
    // The button is awaited separately because its state may follow the end of the load.
    EXPECT_TRUE(tqUiRunUntil([&] { return browser_->btnBack()->isEnabled(); }, kBrowserWait));
    browser_->btnBarClicked(browser_->btnBack());
    ASSERT_TRUE(loaded("/a"));
    // Back at the first entry the button must go off again; the entry for /b now lies ahead, not
    // behind.
    EXPECT_TRUE(tqUiRunUntil([&] { return !browser_->btnBack()->isEnabled(); }, kBrowserWait));
}

TEST_F(TqBrowserWindowTest, TheFontButtonTogglesThePopoverAndEscClosesIt) {
    show("/a", 0);
    browser_->btnBarClicked(browser_->btnFont());
    // Asserted, not expected, because the next wait dereferences the pointer.
    ASSERT_NE(browser_->fontSettingPopover(), nullptr);
    ASSERT_TRUE(
        tqUiRunUntil([&] { return browser_->fontSettingPopover()->isShown(); }, kBrowserWait));
    auto* content = browser_->fontSetViewController();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->view()->size(), QSize(216, 80));
    EXPECT_DOUBLE_EQ(content->slider()->stepValue(), 2.0);
    tqUiDrain();
    browser_->browserWindow()->grab().save(tqUiScreenshotPath("web", "browser-window-font"));
    content->view()->window()->grab().save(tqUiScreenshotPath("web", "browser-font-popover"));
    browser_->btnBarClicked(browser_->btnFont());
    // Checked without waiting: the second press must drop the popover before btnBarClicked()
    // returns.
    EXPECT_EQ(browser_->fontSettingPopover(), nullptr);

    // Opened a second time, to close it by key instead of by the button.
    browser_->btnBarClicked(browser_->btnFont());
    TqKitPopover* popover = browser_->fontSettingPopover();
    ASSERT_TRUE(tqUiRunUntil([&] { return popover->isShown(); }, kBrowserWait));
    // Esc as the window system delivers it: to the popover's window.
    QWindow* popoverWindow = browser_->fontSetViewController()->view()->window()->windowHandle();
    // A widget has a window handle only once its native window exists, so it is checked before the
    // event is sent to it.
    ASSERT_NE(popoverWindow, nullptr);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(popoverWindow, &esc);
    EXPECT_TRUE(tqUiRunUntil([&] { return !popover->isShown(); }, kBrowserWait));
}

TEST_F(TqBrowserWindowTest, AChosenStepZoomsAndStaysAfterALinkAndANewLinkStartsAt100) {
    show("/a", 2);
    browser_->btnBarClicked(browser_->btnFont());
    TqSliderCell* slider = browser_->fontSetViewController()->slider();
    // Dragged to 2.6: step 3, 125 %.
    slider->setStepValue(2.6);
    // 2.6 lies between steps 2 and 3 and snaps to the nearer one, and step 3 stands for a zoom of
    // 1.25.
    EXPECT_EQ(browser_->fontSize(), 3);
    ASSERT_TRUE(zoomBecomes("1.25"));
    // The link is followed inside the page, without showBrowserWindow(), so the chosen step must
    // be applied again to the new document.
    evaluate("document.getElementById('next').click();");
    ASSERT_TRUE(loaded("/b"));
    EXPECT_TRUE(zoomBecomes("1.25"));
    browser_->btnBarClicked(browser_->btnFont());  // closes it

    // Opening an address through the controller puts the step back to 2. At that step no zoom is
    // written, so the style reads as empty and not as "1".
    show("/a", 2);
    EXPECT_EQ(browser_->fontSize(), 2);
    EXPECT_EQ(evaluate("document.body.style.zoom"), QString());
}

TEST_F(TqBrowserWindowTest, ForwardingBySource) {
    // An activity: the page's address as a link message, unsigned.
    show("/a", 2);
    EXPECT_TRUE(browser_->btnFoward()->isEnabled());
    browser_->btnBarClicked(browser_->btnFoward());
    ASSERT_EQ(forwarded_.size(), 1u);
    EXPECT_EQ(forwarded_[0].contentType, TqModelUserMessage::kContentLink);
    EXPECT_EQ(forwarded_[0].message.value_or(""), url("/a"));
    // The picker must open over the browser's own window.
    EXPECT_EQ(forwardParent_, browser_->window());

    // An article: the chat message itself.
    TqModelUserMessage article;
    article.contentType = TqModelUserMessage::kContentRichMedia;
    article.message = std::string("{\"title\":\"news\"}");
    show("/b", 1, article);
    EXPECT_TRUE(browser_->btnFoward()->isEnabled());
    browser_->btnBarClicked(browser_->btnFoward());
    // The list still holds the activity's message, so the article is the second entry.
    ASSERT_EQ(forwarded_.size(), 2u);
    EXPECT_EQ(forwarded_[1].contentType, TqModelUserMessage::kContentRichMedia);
    EXPECT_EQ(forwarded_[1].message, article.message);

    // A mail notice cannot be forwarded.
    TqModelUserMessage mail;
    mail.contentType = TqModelUserMessage::kContentMail;
    // The source is 1 as for the article above, so it is the message's content type that turns the
    // button off.
    show("/a", 1, mail);
    EXPECT_FALSE(browser_->btnFoward()->isEnabled());
}

TEST_F(TqBrowserWindowTest, AnEmptyAddressShowsAnEmptyDocumentForAnyButTheStartPage) {
    // Called directly because show() puts the server's origin before the path and so cannot pass
    // an empty address.
    browser_->showBrowserWindow("", 0, std::nullopt);
    EXPECT_TRUE(tqUiRunUntil(
        [&] { return page().page()->url() == QUrl(QStringLiteral("about:blank")); }, kBrowserWait));
}

// The application's browser as installed at the kit's link opening: a link
// the client opens in the application shows the one browser window with
// the page.
TEST_F(TqBrowserWindowTest, ALinkOpenedInTheApplicationShowsTheInstalledBrowserWithThePage) {
    TqBrowserWindowController::installInApp();
    const auto org = std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain("alpha.browser.test"));
    EXPECT_TRUE(TqUIUtils::openLinkByBrowser(url("/a"), org, 1, std::nullopt));
    TqBrowserWindowController& installed = TqBrowserWindowController::instance();
    // The installed browser is a separate object from the fixture's, so the checks below go to
    // `installed`.
    EXPECT_NE(&installed, browser_.get());
    EXPECT_TRUE(installed.browserWindow()->isVisible());
    EXPECT_EQ(installed.linkSource(), 1);
    TqWebViewController& shown = *installed.webViewController();
    EXPECT_TRUE(tqUiRunUntil(
        [&] {
            return shown.page()->url().path() == QStringLiteral("/a") && !shown.progressIndicator();
        },
        kBrowserWait));
    // Exactly one request: opening the link must not load the page twice.
    EXPECT_EQ(server_.requestCount("/a"), 1);
    // The opener is shared by the whole process, so it is cleared before the application's objects
    // end; a later link must not reach this browser.
    TqInAppBrowser::install(nullptr);
    tq::endApplicationObjects();
    tqUiDrain();
}
