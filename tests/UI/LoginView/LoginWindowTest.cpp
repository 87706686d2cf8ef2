/*
 * Tests the login container, its progress pane and the window around them. The container gets its
 * panes and settings as callbacks in an environment, and the rig fills that with fake panes that
 * write their calls into one shared log, so a test can check which pane was called and in what
 * order. Reading the log with take() empties it, so a check covers only the calls since the last
 * one. Tests of the ring and the screenshots use the real progress pane instead and let the event
 * loop run.
 */
#include <gtest/gtest.h>

#include <QtCore/QVariantAnimation>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqCore.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/LoginView/AutoLoginViewController.h"
#include "UI/LoginView/LoginViewController.h"
#include "UI/LoginView/LoginWindowController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Every call the container makes on a pane, in order, as "<pane>:<call>".
using CallLog = std::vector<std::string>;

// Adds logging to the pane interface given as `Base`. The log is held by reference and must
// outlive the pane; the tests keep to this by declaring the rig before the container or
// controller.
template <class Base>
class RecordingPane : public Base {
public:
    RecordingPane(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
    ~RecordingPane() override {
        // A view placed in a parent widget is deleted by that parent, so only a view without one
        // is deleted here. If the parent went first, the QPointer is already null.
        if (view_ && view_->parentWidget() == nullptr) {
            delete view_.data();
        }
    }
    QWidget* paneView() override {
        if (!view_) {
            view_ = new QWidget;
        }
        return view_;
    }
    void setDelegate(LoginUIProtocol* delegate) override {
        delegate_ = delegate;
        record("delegate");
    }
    void paneDidShow() override { record("show"); }
    void paneDidHide() override { record("hide"); }
    void loginWasCancelled() override { record("cancelled"); }

    LoginUIProtocol* delegate_ = nullptr;

protected:
    void record(const std::string& call) { log_.push_back(name_ + ":" + call); }

private:
    std::string name_;
    CallLog& log_;
    QPointer<QWidget> view_;
};

class FakeAccountPane final : public RecordingPane<TqAccountLoginPane> {
public:
    using RecordingPane::RecordingPane;
    void showLoginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) override {
        shownOrg = org;
        record("specific");
    }
    void loginCurrentOrgWithPassword(const std::string& password) override {
        record("password=" + password);
    }
    std::shared_ptr<TqOrganization> selectedOrg() const override { return selected; }

    std::shared_ptr<LocalOrganization> shownOrg;
    std::shared_ptr<TqOrganization> selected;
};

class FakeQRPane final : public RecordingPane<TqQRLoginPane> {
public:
    using RecordingPane::RecordingPane;
    void showQRLogin() override { record("fetch"); }
};

class FakeAutoPane final : public RecordingPane<TqAutoLoginPane> {
public:
    using RecordingPane::RecordingPane;
    void startAutoLogin() override { record("start"); }
};

class FakeRegisterPane final : public RecordingPane<TqRegisterPane> {
public:
    using RecordingPane::RecordingPane;
    void showRegisterView(const std::shared_ptr<TqOrganization>& org) override {
        record(std::string("register=") + (org ? org->domain() : "none"));
    }
};

// A container over recording panes, a stored login type and a recording
// account bus.
struct LoginWindowRig {
    CallLog log;
    std::int64_t loginType = 0;
    std::vector<std::shared_ptr<LocalOrganization>> cancelled;
    std::vector<bool> extended;
    // Null until the container makes the password pane. The container owns the pane, so this is
    // valid only while the container lives.
    FakeAccountPane* account = nullptr;

    // The callbacks capture the rig's address, so the rig must stay in place and outlive whatever
    // is built from the environment.
    LoginViewController::Environment environment() {
        LoginViewController::Environment env;
        env.loginType = [this] { return loginType; };
        env.cancelLogin = [this](const std::shared_ptr<LocalOrganization>& org) {
            cancelled.push_back(org);
        };
        env.extendWindow = [this](bool extend) { extended.push_back(extend); };
        env.makeAccountPane = [this] {
            auto pane = std::make_unique<FakeAccountPane>("account", log);
            account = pane.get();
            return pane;
        };
        env.makeQRPane = [this] { return std::make_unique<FakeQRPane>("qr", log); };
        env.makeAutoPane = [this] { return std::make_unique<FakeAutoPane>("auto", log); };
        env.makeRegisterPane = [this] {
            return std::make_unique<FakeRegisterPane>("register", log);
        };
        return env;
    }
    CallLog take() { return std::exchange(log, {}); }
};

// Sets only the domain. Tests compare the returned pointer itself, so two calls with the same
// domain give different accounts.
std::shared_ptr<LocalOrganization> account(const std::string& domain) {
    auto profile = std::make_shared<TqOrganization>();
    profile->setDomain(domain);
    return std::make_shared<LocalOrganization>(profile);
}

// A stored 1 picks the QR pane, which also gets its fetch call at once. A type with no first pane
// of its own, such as 7, falls back to pane 0.
TEST(LoginViewController, FirstPaneFollowsTheStoredLoginType) {
    struct Case {
        std::int64_t type;
        std::int64_t pane;
        CallLog calls;
    };
    const std::vector<Case> cases = {
        {0, 0, {"account:delegate", "account:show"}},
        {1, 1, {"qr:delegate", "qr:show", "qr:fetch"}},
        {7, 0, {"account:delegate", "account:show"}},
    };
    for (const Case& c : cases) {
        LoginWindowRig rig;
        rig.loginType = c.type;
        LoginViewController container(rig.environment());
        container.view();
        EXPECT_EQ(container.currentPane(), c.pane) << c.type;
        EXPECT_EQ(rig.take(), c.calls) << c.type;
    }
}

// The old pane hides before the new one shows, the delegate is set once when a pane is made, and
// the fetch follows each showing. That is why qr:fetch appears twice below but qr:delegate once.
TEST(LoginViewController, SwitchingMakesEachPaneOnceAndRunsItsCallAtEveryShowing) {
    LoginWindowRig rig;
    LoginViewController container(rig.environment());
    container.view();
    rig.take();

    container.switchView(1);
    container.switchView(0);
    container.switchView(1);
    EXPECT_EQ(rig.take(), (CallLog{"account:hide", "qr:delegate", "qr:show", "qr:fetch", "qr:hide",
                                   "account:show", "account:hide", "qr:show", "qr:fetch"}));
    // Only the pane on screen is visible.
    EXPECT_FALSE(container.accountViewController()->paneView()->isVisibleTo(container.view()));
    EXPECT_TRUE(container.qrViewController()->paneView()->isVisibleTo(container.view()));

    // Set on the password pane while the QR pane shows: the register pane is handed the choice
    // made there, even though another pane is being left.
    rig.account->selected = std::make_shared<TqOrganization>();
    rig.account->selected->setDomain("a.example");
    container.switchView(3);
    container.switchView(3);  // while it shows: nothing
    // The panes used here run from 0 to 3, so -1 and 4 lie just outside. They change nothing and
    // log nothing.
    container.switchView(-1);
    container.switchView(4);
    EXPECT_EQ(rig.take(), (CallLog{"qr:hide", "register:delegate", "register:show",
                                   "register:register=a.example"}));
    EXPECT_EQ(container.currentPane(), 3);
}

// The container remembers the account given to loginDidStart() and cancels that one, here a login
// begun from the QR pane. Going back to the password pane forgets it, so a later cancel only
// changes the pane.
TEST(LoginViewController, CancelReachesTheLoginThatIsRunningWhicheverPaneStartedIt) {
    LoginWindowRig rig;
    rig.loginType = 1;
    LoginViewController container(rig.environment());
    container.view();
    // The QR-code pane shows the progress pane, then logs into b.example.
    const auto qrOrg = account("b.example");
    container.switchView(2);
    container.loginDidStart(qrOrg);
    rig.take();

    container.onLoginCancel();
    ASSERT_EQ(rig.cancelled.size(), 1u);
    EXPECT_EQ(rig.cancelled[0], qrOrg);
    // Every pane made hears of it, before the password pane shows.
    const CallLog calls = rig.take();
    ASSERT_GE(calls.size(), 2u);
    // Only the first two entries are compared, as the password pane's own calls come after them.
    // The size check above keeps begin() + 2 inside the list.
    EXPECT_EQ(CallLog(calls.begin(), calls.begin() + 2), (CallLog{"qr:cancelled", "auto:hide"}));
    EXPECT_EQ(container.currentPane(), 0);
    EXPECT_EQ(container.runningLogin(), nullptr);

    // A login that failed back to its pane is over: nothing to cancel.
    container.switchView(2);
    container.loginDidStart(account("a.example"));
    container.switchView(0);
    container.switchView(2);
    container.onLoginCancel();
    EXPECT_EQ(rig.cancelled.size(), 1u);
    EXPECT_EQ(container.currentPane(), 0);
}

TEST(LoginViewController, ForwardsRegisteredPasswordsAndWindowExtension) {
    LoginWindowRig rig;
    LoginViewController container(rig.environment());
    container.view();
    rig.take();
    container.loginRegisteredWithPassword("pw");
    container.onMoreWindowExtend(true);
    container.onMoreWindowExtend(false);
    EXPECT_EQ(rig.take(), CallLog{"account:password=pw"});
    EXPECT_EQ(rig.extended, (std::vector<bool>{true, false}));
}

// Counts what the progress pane asks of its container.
class CancelCounter final : public LoginUIProtocol {
public:
    void switchView(std::int64_t) override {}
    void loginRegisteredWithPassword(const std::string&) override {}
    void onLoginCancel() override { ++cancels; }
    void onMoreWindowExtend(bool) override {}
    void loginDidStart(const std::shared_ptr<LocalOrganization>&) override {}
    int cancels = 0;
};

// Checks the real progress pane on its own. A start only queues the making of the ring, so two
// starts before the event loop runs must still give one animation.
TEST(AutoLoginViewController, OneClockwiseRingHoweverOftenShownAndCancelTellsTheContainerOnce) {
    AutoLoginViewController pane;
    CancelCounter container;
    pane.setDelegate(&container);
    QWidget* view = pane.paneView();
    view->resize(LoginWindowController::kWidth, LoginWindowController::kHeight);
    ASSERT_TRUE(tqUiShowWindow(*view));
    // Logo and ring share a centre at (150, 144): 105 + 45 and 104 + 46 across, 99 + 45 and 98 +
    // 46 down. The ring's view is one unit larger on each side.
    EXPECT_EQ(pane.logoImageView()->geometry(), QRect(105, 99, 90, 90));
    EXPECT_EQ(pane.logoAnimBgView()->geometry(), QRect(104, 98, 92, 92));
    EXPECT_EQ(pane.hintTextField()->y(), 99 + 90 + 55);
    EXPECT_EQ(pane.loginButton()->geometry(), QRect(40, 316, 220, 34));

    pane.startAutoLogin();
    pane.startAutoLogin();
    EXPECT_EQ(pane.ringAnimation(), nullptr);  // deferred to the next pass
    tqUiDrain();
    ASSERT_NE(pane.ringAnimation(), nullptr);
    EXPECT_EQ(pane.ringAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pane.logoAnimBgView()->findChildren<QVariantAnimation*>().size(), 1);
    EXPECT_EQ(pane.ringAnimation()->loopCount(), -1);
    // 4.5 radians a second, clockwise (growing angles on screen): a quarter
    // turn after about 349 ms, and no jump at the end of a turn.
    pane.ringAnimation()->setCurrentTime(349);
    EXPECT_NEAR(pane.logoAnimBgView()->angle(), 90.0, 0.5);
    // One turn takes 2π / 4.5 seconds, about 1396.3 ms, and a duration is a whole number of
    // milliseconds, hence the tolerance of 1.
    EXPECT_NEAR(pane.ringAnimation()->duration(), 2 * 3.14159265 / 4.5 * 1000, 1);

    TqUiPointer pointer(view);
    pointer.moveTo(pane.loginButton(), QPoint(100, 17));
    pointer.click(pane.loginButton(), QPoint(100, 17));
    EXPECT_EQ(container.cancels, 1);
}

// Puts the real progress pane among the recording ones, so the ring is driven by the container's
// switches and by the window showing and hiding.
TEST(AutoLoginViewController, TheRingTurnsOnlyWhileThePaneIsOnScreen) {
    LoginWindowRig rig;
    LoginViewController::Environment env = rig.environment();
    AutoLoginViewController* progress = nullptr;
    env.makeAutoPane = [&progress] {
        auto pane = std::make_unique<AutoLoginViewController>();
        progress = pane.get();
        return pane;
    };
    LoginWindowController controller(std::move(env), [] {});
    controller.showLoginWindow();
    ASSERT_TRUE(tqUiShowWindow(*controller.window()));
    LoginViewController& container = *controller.loginViewController();
    const auto turning = [&progress] {
        return progress != nullptr && progress->ringAnimation() != nullptr &&
               progress->ringAnimation()->state() == QAbstractAnimation::Running;
    };

    container.switchView(2);
    tqUiDrain();
    EXPECT_TRUE(turning());
    container.switchView(0);  // the login failed back to the password pane
    EXPECT_FALSE(turning());
    container.switchView(2);
    tqUiDrain();
    EXPECT_TRUE(turning());
    // The login succeeded: the window goes, the ring stops.
    controller.dismissLoginWindow();
    tqUiDrain();
    EXPECT_FALSE(turning());
    // Shown again on the progress pane, it turns again.
    controller.showLoginWindow();
    tqUiDrain();
    EXPECT_TRUE(turning());
    // A start still queued when the pane goes is dropped.
    container.switchView(0);
    // The event loop does not run between these switches, so the start queued by showing pane 2 is
    // still waiting when pane 0 replaces it.
    container.switchView(2);
    container.switchView(0);
    tqUiDrain();
    EXPECT_FALSE(turning());
}

TEST(LoginWindowController, LoginSpecificOrgEndsOnThePasswordPaneInFront) {
    LoginWindowRig rig;
    rig.loginType = 1;
    LoginWindowController controller(rig.environment(), [] {});
    controller.loginViewController()->switchView(2);
    const auto org = account("c.example");
    controller.loginSpecificOrg(org);
    ASSERT_TRUE(tqUiRunUntil([&] { return controller.window()->isVisible(); }));
    EXPECT_EQ(controller.loginViewController()->currentPane(), 0);
    EXPECT_EQ(rig.account->shownOrg, org);
    // Where no window of the application has the focus, the second half lets the test pass.
    EXPECT_TRUE(controller.window()->isActiveWindow() || !QGuiApplication::focusWindow());
}

// The callback tells two ways of closing apart: dismissLoginWindow() hides the window without
// calling it, while the close button hides the window and calls it once.
TEST(LoginWindowController, UserCloseIsReportedOnceAndDismissalNever) {
    LoginWindowRig rig;
    int closed = 0;
    LoginWindowController controller(rig.environment(), [&] { ++closed; });
    controller.showLoginWindow();
    ASSERT_TRUE(tqUiShowWindow(*controller.window()));
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("登录"));
    EXPECT_TRUE(controller.window()->windowFlags() & Qt::FramelessWindowHint);

    controller.dismissLoginWindow();
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(closed, 0);

    controller.showLoginWindow();
    ASSERT_TRUE(tqUiShowWindow(*controller.window()));
    TqUiPointer pointer(controller.window());
    pointer.moveTo(controller.closeButton(), QPoint(7, 7));
    pointer.click(controller.closeButton(), QPoint(7, 7));
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(closed, 1);
}

// When the window goes and comes back, the current pane hears hide and show but does not fetch
// again, unlike a switch to the pane, which logs qr:fetch after qr:show.
TEST(LoginWindowController, PaneHearsTheWindowHideAndShowAgain) {
    LoginWindowRig rig;
    rig.loginType = 1;
    LoginWindowController controller(rig.environment(), [] {});
    controller.showLoginWindow();
    ASSERT_TRUE(tqUiShowWindow(*controller.window()));
    rig.take();
    controller.dismissLoginWindow();
    controller.showLoginWindow();
    tqUiDrain();
    EXPECT_EQ(rig.take(), (CallLog{"qr:hide", "qr:show"}));
}

// Each extension adds 60 to the height and each retraction takes 60 off, both at the bottom edge.
TEST(LoginWindowController, TallerThenShorterRestoresTheFrameWithTheTopEdgeFixed) {
    LoginWindowRig rig;
    LoginWindowController controller(rig.environment(), [] {});
    controller.showLoginWindow();
    ASSERT_TRUE(tqUiShowWindow(*controller.window()));
    QWidget* window = controller.window();
    const QRect before = window->geometry();
    EXPECT_EQ(before.size(), QSize(LoginWindowController::kWidth, LoginWindowController::kHeight));

    int topMoves = 0;
    // Called at each poll while the window resizes, because a top edge that moved and came back
    // would not show in the final geometry.
    auto watchTop = [&] { topMoves += window->geometry().top() != before.top() ? 1 : 0; };
    controller.loginViewController()->onMoreWindowExtend(true);
    ASSERT_TRUE(tqUiRunUntil([&] {
        watchTop();
        return !controller.isResizing();
    }));
    EXPECT_EQ(window->geometry(), before.adjusted(0, 0, 0, 60));

    // Shrinking while it still grows counts from where it was going.
    controller.loginViewController()->onMoreWindowExtend(true);
    // With H as the first height, the window stands at H + 60 and is heading for H + 120. The two
    // retractions aim for H + 60 and then H; counting from the height reached so far would miss H.
    controller.loginViewController()->onMoreWindowExtend(false);
    controller.loginViewController()->onMoreWindowExtend(false);
    ASSERT_TRUE(tqUiRunUntil([&] {
        watchTop();
        return !controller.isResizing();
    }));
    EXPECT_EQ(window->geometry(), before);
    EXPECT_EQ(topMoves, 0);
}

TEST(LoginWindowController, ScreenshotOnTheProgressPane) {
    // The real panes reach the business layer, which lives over the
    // process's core.
    TqCore core;
    LoginViewController::Environment env = LoginViewController::Environment::standard();
    // Replaces the standard setting, so the first picture shows the password pane whatever login
    // type is stored.
    env.loginType = [] { return std::int64_t{0}; };
    env.cancelLogin = [](const std::shared_ptr<LocalOrganization>&) {};
    LoginWindowController controller(std::move(env), [] {});
    controller.showLoginWindow();
    ASSERT_TRUE(tqUiShowWindow(*controller.window()));
    EXPECT_TRUE(
        controller.window()->grab().save(tqUiScreenshotPath("login", "login-password-standin")));
    controller.loginViewController()->switchView(2);
    tqUiDrain();
    auto* progress = dynamic_cast<AutoLoginViewController*>(
        controller.loginViewController()->autoViewController());
    ASSERT_NE(progress, nullptr);
    // The ring is made in a later pass of the event loop; pausing before that would go through a
    // null pointer.
    ASSERT_TRUE(tqUiRunUntil([&] { return progress->ringAnimation() != nullptr; }));
    // A still frame: the ring a quarter turn on.
    progress->ringAnimation()->pause();
    // The angle stays because the animation is paused; a running one would set its own at the next
    // frame.
    progress->logoAnimBgView()->setAngle(45);
    EXPECT_TRUE(controller.window()->grab().save(tqUiScreenshotPath("login", "login-progress")));
}

}  // namespace
