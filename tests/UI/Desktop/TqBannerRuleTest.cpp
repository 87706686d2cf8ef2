/*
 * Runs the application delegate, a real notifier and a test notification server together to check
 * when a banner is held back. The delegate is created with a main window that holds just a bare
 * widget; once the application is active, a first notification must not reach the server, and
 * after the window is hidden a second one must.
 */
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include <memory>

#include "App/AppDelegate.h"
#include "Platform/TqUserDefaults.h"
#include "TqTestBusDoubles.h"
#include "UI/Main/TqShellWindows.h"
#include "UI/Platform/TqFreedesktopNotifier.h"
#include "UI/Platform/TqStatusIndicator.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Supplies a real widget whose visibility and activation can be tested; the other duties of a main
// window do nothing here.
class BareMainWindow final : public TqShellMainWindow {
public:
    QWidget* window() override { return &window_; }
    void switchMainWindowOrg(const std::string&) override {}
    void openDialogByWebUrl() override {}
    void createChatViewControllerOrg(const std::string&) override {}
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>&) override {}
    void checkNeedUpdateTime() override {}
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>&) override {}

private:
    QWidget window_;
};

}  // namespace

class BannerRuleTest : public TqTestHome {};

// The delegate's rule over the desktop's notification service, with a real
// window on the display: no banner while the user looks at the main window.
TEST_F(BannerRuleTest, NoBannerWhileTheMainWindowIsActiveAndVisible) {
    TqTestNotificationServer server({});
    ASSERT_TRUE(server.start());
    TqUserDefaults defaults(home() / "settings.json");
    AppDelegate::Environment env;
    env.defaults = &defaults;
    env.statusIndicator = std::make_shared<TqNullStatusIndicator>();
    auto notifier = std::make_shared<TqFreedesktopNotifier>();
    env.notifier = notifier;
    env.makeMainWindow = [] { return std::make_unique<BareMainWindow>(); };
    const auto delegate = AppDelegate::create(std::move(env));
    delegate->showMainWindow(nullptr);
    QWidget* window = delegate->mainWindowController()->window();
    // The window system grants activation some time after showing, and the first delivery has to
    // wait for it, or the rule would see an inactive application.
    ASSERT_TRUE(tqUiRunUntil([] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    })) << "the main window did not become active";

    UserNotification note;
    note.title = "研发群";
    notifier->deliverNotification(note);
    // The condition is never true, so the loop runs for the full 300 ms, giving an unwanted banner
    // time to arrive.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(server.notified.empty());

    // Once the window is out of sight the next one shows.
    window->hide();
    notifier->deliverNotification(note);
    // A count of exactly one also shows that the earlier notification was not merely postponed.
    EXPECT_TRUE(tqUiRunUntil([&server] { return server.notified.size() == 1; }));
}
