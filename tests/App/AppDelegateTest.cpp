/*
 * Runs an AppDelegate against fakes that each write short lines into one shared journal, so a test
 * can compare the order of effects across windows, business layer, notifier, badge and URL ingress
 * as a plain list of strings. build() wires the fakes through AppDelegate::Environment, launch()
 * sends the two launch callbacks, and a test then acts on the delegate or on a fake and compares
 * what was written. The journal is cleared just before a step whose lines are to be compared
 * alone. Delayed work runs on a virtual clock, which needs an advance and then a drain of the UI
 * loop before its effects can be seen.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/AppDelegate.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqCore.h"
#include "Controls/TqKitButton.h"
#include "Platform/TqClock.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/LoginView/LoginWindowController.h"
#include "UI/Main/TqShellWindows.h"
#include "UI/Platform/TqAppRelauncher.h"
#include "UI/Platform/TqBadgeSink.h"
#include "UI/Platform/TqDesktopNotifier.h"
#include "UI/Platform/TqStatusIndicator.h"
#include "UI/Platform/TqUrlIngress.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using Kind = TqNotificationActivation::Kind;

// The business layer as the shell sees it: organisations by domain, and a
// record of what it was asked.
class FakeBusiness final : public TqShellBusiness {
public:
    explicit FakeBusiness(TqDesktopJournal journal) : journal_(std::move(journal)) {}

    // Drops the hooks and the notifier it is given, so this fake never calls back into the shell;
    // what reaches the delegate comes from the test itself.
    void start(std::shared_ptr<ShellHooks>, std::shared_ptr<TqDesktopNotifier>) override {
        tq::record(journal_, "business.start");
    }
    // An unknown domain gives null, not an empty organisation. The cases with x.net and c.net
    // depend on that.
    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        const auto it = orgs.find(domain);
        return it == orgs.end() ? nullptr : it->second;
    }
    // A domain can be known without an organisation object: savedDomains come first, then the keys
    // of orgs. A domain held in both would be listed twice.
    std::vector<std::string> knownDomains() override {
        std::vector<std::string> domains = savedDomains;
        for (const auto& [domain, org] : orgs) {
            domains.push_back(domain);
        }
        return domains;
    }
    void sendText(const std::string& text, const std::string& dialogId, std::int32_t dialogType,
                  const std::shared_ptr<LocalOrganization>& org) override {
        tq::record(journal_, "send:" + text + "|" + dialogId + "|" + std::to_string(dialogType) +
                                 "|" + org->domain());
    }
    void markDialogBeenRead(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org) override {
        tq::record(journal_, "read:" + dialogId + "|" + org->domain());
    }
    // The answer is posted to the main thread's executor and not called in place, so it arrives
    // only once that loop runs. With answersLogout false the callback is dropped unanswered, and
    // only the delegate's own time bound can end the wait.
    void logoutAllOrganizations(std::function<void()> allAnswered) override {
        tq::record(journal_, "business.logout");
        if (answersLogout) {
            TqMainThread::executor()->post(std::move(allAnswered));
        }
    }

    // Adding a domain a second time replaces its organisation. An empty name makes an account that
    // is present but nameless, which the URL cases need.
    std::shared_ptr<LocalOrganization> addOrg(const std::string& domain, const std::string& name) {
        auto org =
            std::make_shared<LocalOrganization>(TqOrganization::organizationWithDomain(domain));
        org->setUserMyName(name);
        orgs[domain] = org;
        return org;
    }

    std::map<std::string, std::shared_ptr<LocalOrganization>> orgs;
    // Domains known from the saved list alone; localOrganization() still returns null for them.
    std::vector<std::string> savedDomains;
    bool answersLogout = true;

private:
    TqDesktopJournal journal_;
};

// Showing and dismissing only write to the journal and leave window_ untouched, so tests on the
// fake read lines, not visibility.
class FakeLoginWindow final : public TqShellLoginWindow {
public:
    explicit FakeLoginWindow(TqDesktopJournal journal) : journal_(std::move(journal)) {}
    QWidget* window() override { return &window_; }
    void showLoginWindow() override { tq::record(journal_, "login.show"); }
    void loginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) override {
        tq::record(journal_, "login.org:" + org->domain());
    }
    void dismissLoginWindow() override { tq::record(journal_, "login.dismiss"); }

private:
    TqDesktopJournal journal_;
    QWidget window_;
};

// Holds a real widget because tests ask for its visibility. Nothing in this class shows or hides
// it, so a visible window means the delegate's side did it.
class FakeMainWindow final : public TqShellMainWindow {
public:
    explicit FakeMainWindow(TqDesktopJournal journal) : journal_(std::move(journal)) {}
    QWidget* window() override { return &window_; }
    void switchMainWindowOrg(const std::string& domain) override {
        tq::record(journal_, "main.switch:" + domain);
    }
    void openDialogByWebUrl() override { tq::record(journal_, "main.openWebUrl"); }
    // These four stay silent on purpose of the comparison: a call to one of them adds no line, so
    // the expected lists say nothing about them.
    void createChatViewControllerOrg(const std::string&) override {}
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>&) override {}
    void checkNeedUpdateTime() override {}
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>&) override {}

private:
    TqDesktopJournal journal_;
    QWidget window_;
};

// The environment borrows defaults_ and unread_ as raw pointers, and its lambdas capture the
// fixture. The delegate must therefore be gone before either of them is replaced or destroyed;
// build(), TearDown() and the member order each see to that.
class AppDelegateTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        build();
    }

    // A fresh delegate over fresh fakes and settings.
    void build() {
        // Released first because the old delegate still points at the defaults_ that is replaced a
        // few lines below.
        delegate_.reset();
        // Without this a key stored by an earlier round, such as the one for a login after exit,
        // would be read back by the new TqUserDefaults.
        std::filesystem::remove(home() / "settings.json");
        // The fakes share this list by pointer, which is what puts their lines into one common
        // order. unread_ is not renewed here, so counts set earlier in the same test would carry
        // over.
        journal_ = std::make_shared<std::vector<std::string>>();
        defaults_ = std::make_unique<TqUserDefaults>(home() / "settings.json");
        business_ = std::make_shared<FakeBusiness>(journal_);
        status_ = std::make_shared<TqRecordingStatusIndicator>(journal_);
        badge_ = std::make_shared<TqRecordingBadgeSink>(journal_);
        notifier_ = std::make_shared<TqRecordingDesktopNotifier>(journal_);
        ingress_ = std::make_shared<TqRecordingUrlIngress>(journal_);
        relauncher_ = std::make_shared<TqRecordingAppRelauncher>(journal_);

        AppDelegate::Environment env;
        env.defaults = defaults_.get();
        env.unread = &unread_;
        env.business = business_;
        env.statusIndicator = status_;
        env.badge = badge_;
        env.notifier = notifier_;
        env.urlIngress = ingress_;
        env.relauncher = relauncher_;
        // Runs when the delegate asks for the window, so realLoginWindow_ is read at that moment.
        // The close callback goes either into the real controller or into loginClosed_, where a
        // test can call it in place of a user's click.
        env.makeLoginWindow =
            [this](std::function<void()> onClosed) -> std::unique_ptr<TqShellLoginWindow> {
            tq::record(journal_, "login.make");
            if (realLoginWindow_) {
                LoginViewController::Environment panes =
                    LoginViewController::Environment::standard();
                // A fixed login type and an empty cancel replace these two steps of the standard
                // environment, so the real panes run here without the standard versions of them.
                panes.loginType = [] { return std::int64_t{0}; };
                panes.cancelLogin = [](const std::shared_ptr<LocalOrganization>&) {};
                return std::make_unique<LoginWindowController>(std::move(panes),
                                                               std::move(onClosed));
            }
            loginClosed_ = std::move(onClosed);
            return std::make_unique<FakeLoginWindow>(journal_);
        };
        env.makeMainWindow = [this] {
            tq::record(journal_, "main.make");
            return std::make_unique<FakeMainWindow>(journal_);
        };
        env.initLogger = [this] { tq::record(journal_, "logger.init"); };
        env.downloadFilesPath = [this] { return downloadPath_; };
        env.setDownloadFilesPath = [this](const std::string& path) {
            tq::record(journal_, "download.set:" + path);
        };
        // Answers from the flag for whatever path is asked, and reads it on each call, so a test
        // may set downloadExists_ after build().
        env.folderExists = [this](const std::string&) { return downloadExists_; };
        env.startFolderAccess = [this](const std::string& path) {
            tq::record(journal_, "folder.start:" + path);
        };
        env.stopFolderAccess = [this](const std::string& path) {
            tq::record(journal_, "folder.stop:" + path);
        };
        // The suffix ":none" marks a call without a main window. A plain "download.reset" in an
        // expected list thus also proves that the window was passed.
        env.showResetDownloadPathWindow = [this](QWidget* mainWindow) {
            tq::record(journal_, mainWindow != nullptr ? "download.reset" : "download.reset:none");
        };
        env.clearWebCaches = [this] { tq::record(journal_, "web.clear"); };
        env.quitApplication = [this] { tq::record(journal_, "quit"); };
        // Short, because a logout that is never answered costs a test this much real time when no
        // virtual clock is in place.
        env.logoutBound = std::chrono::milliseconds(20);
        delegate_ = AppDelegate::create(std::move(env));
    }

    // Lets the delegate go before the base class tears down, while everything it borrows is still
    // there.
    void TearDown() override {
        delegate_.reset();
        TqTestHome::TearDown();
    }

    // Keeps the order of the two callbacks; tests that need a started shell go through here and
    // not through the delegate directly.
    void launch() {
        delegate_->applicationWillFinishLaunching();
        delegate_->applicationDidFinishLaunching();
    }
    // The journal from now on.
    void clearJournal() { journal_->clear(); }
    // Refers to the current list, so a reference kept across build() would no longer be the one
    // the fakes write to.
    const std::vector<std::string>& journal() const { return *journal_; }

    // The real windows reach the business layer, which lives over the
    // process's core; made first, it ends last.
    std::unique_ptr<TqCore> core_;
    TqDesktopJournal journal_;
    std::unique_ptr<TqUserDefaults> defaults_;
    TqUnReadCalculator unread_;
    std::shared_ptr<FakeBusiness> business_;
    std::shared_ptr<TqRecordingStatusIndicator> status_;
    std::shared_ptr<TqRecordingBadgeSink> badge_;
    std::shared_ptr<TqRecordingDesktopNotifier> notifier_;
    std::shared_ptr<TqRecordingUrlIngress> ingress_;
    std::shared_ptr<TqRecordingAppRelauncher> relauncher_;
    // Filled only when the fake login window is made; empty until launch() has run.
    std::function<void()> loginClosed_;
    std::string downloadPath_ = "/downloads";
    bool downloadExists_ = true;
    // The application's own login window instead of the fake.
    bool realLoginWindow_ = false;
    // Declared last and so destroyed first, ahead of the settings, counter and fakes it was built
    // over.
    std::shared_ptr<AppDelegate> delegate_;
};

// The exact list also proves what is absent: no "status.create" and no "main.make" before a login.
// The "badge:" line with nothing after the colon is an empty label, set before the business layer
// starts.
TEST_F(AppDelegateTest, StartUpRunsInOrderAndShowsOnlyTheLoginWindow) {
    launch();
    EXPECT_EQ(journal(), (std::vector<std::string>{"logger.init", "ingress.receiver", "badge:",
                                                   "business.start", "login.make", "login.show"}));
    EXPECT_FALSE(delegate_->hasStatusItem());
    EXPECT_EQ(delegate_->mainWindowController(), nullptr);

    // Before the first login nothing answers a notification, and the
    // unread total reaches only the launcher.
    business_->addOrg("a.com", "Ann");
    UserNotification note;
    note.domain = "a.com";
    note.dialogId = "Qun-1@a.com";
    const auto id = notifier_->deliverNotification(note);
    clearJournal();
    // The notification handler is set at the first login, as "notification.handler" in the next
    // test shows, so this click leaves no line.
    notifier_->activate(id, Kind::Click);
    unread_.updateUnReadNum(3, "a.com", 1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"badge:3"}));

    // Closing the login window without a main window quits.
    clearJournal();
    loginClosed_();
    EXPECT_EQ(journal(), (std::vector<std::string>{"quit"}));
}

// Compares the two logins line by line. The first creates the status item, sets the notification
// handler and makes the window; the second has only the dismissal and the switch, so the one-time
// steps must not run again.
TEST_F(AppDelegateTest, TheFirstLoginMakesTheMainWindowOnceAndLaterOnesSwitch) {
    launch();
    const auto a = business_->addOrg("a.com", "Ann");
    const auto b = business_->addOrg("b.org", "Bo");
    clearJournal();

    delegate_->showMainWindow(a);
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"status.create", "login.dismiss", "notification.handler",
                                        "main.make", "main.switch:a.com"}));
    EXPECT_TRUE(delegate_->hasStatusItem());
    ASSERT_NE(delegate_->mainWindowController(), nullptr);
    EXPECT_TRUE(delegate_->mainWindowController()->window()->isVisible());

    clearJournal();
    delegate_->showMainWindow(b);
    EXPECT_EQ(journal(), (std::vector<std::string>{"login.dismiss", "main.switch:b.org"}));

    // The organisation switch asks for the same login window, on one
    // organisation.
    clearJournal();
    // No "login.make" appears, which shows that the window made at launch is used again.
    delegate_->showLoginWindow(b);
    EXPECT_EQ(journal(), (std::vector<std::string>{"login.org:b.org"}));

    // With a main window, closing the login window no longer quits.
    clearJournal();
    // The same callback that quit the application in the start-up test; the existing main window
    // is the only thing that changes its outcome.
    loginClosed_();
    EXPECT_TRUE(journal().empty());
}

// Uses the real controller, because there a dismissal by the delegate and a close by the user both
// hide the same window, and only the second may lead to a quit.
TEST_F(AppDelegateTest, ClosingTheRealLoginWindowQuitsOnlyWithoutAMainWindow) {
    core_ = std::make_unique<TqCore>();
    realLoginWindow_ = true;
    build();
    launch();
    // The cast gives null if the factory had returned the fake, so the assertion also checks that
    // the switch to the real window took effect.
    auto* login = dynamic_cast<LoginWindowController*>(delegate_->loginWindowController());
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(tqUiShowWindow(*login->window()));
    // Captures the variable login by reference, so after it is assigned again further down the
    // same lambda clicks the button of the new window.
    auto clickClose = [&] {
        TqUiPointer pointer(login->window());
        pointer.moveTo(login->closeButton(), QPoint(7, 7));
        pointer.click(login->closeButton(), QPoint(7, 7));
    };

    // A login: the main window shows and the login window goes, no quit.
    const auto a = business_->addOrg("a.com", "Ann");
    clearJournal();
    delegate_->showMainWindow(a);
    EXPECT_FALSE(login->window()->isVisible());
    // Counts the quits instead of comparing the list, since a login writes other lines that do not
    // matter here.
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "quit"), 0);

    // Shown again for another organisation and closed by the user: the
    // main window stays, the application too.
    delegate_->showLoginWindow(business_->addOrg("b.org", "Bo"));
    ASSERT_TRUE(tqUiShowWindow(*login->window()));
    clearJournal();
    clickClose();
    EXPECT_FALSE(login->window()->isVisible());
    EXPECT_TRUE(journal().empty());

    // Without a main window the user's close quits.
    build();
    launch();
    // build() has let the first delegate go, so the old pointer must not be used any more; it is
    // taken anew before clickClose reads it.
    login = dynamic_cast<LoginWindowController*>(delegate_->loginWindowController());
    ASSERT_TRUE(tqUiShowWindow(*login->window()));
    clearJournal();
    clickClose();
    EXPECT_EQ(journal(), (std::vector<std::string>{"quit"}));
}

// Checks both sides of the delay: nothing at 999 ms, the folder work at 1000 ms. Folder access
// starts in either case; only a folder that is gone also has its path set to empty and the prompt
// shown over the main window.
TEST_F(AppDelegateTest, AMissingDownloadFolderIsClearedOneSecondAfterTheFirstLogin) {
    TqScopedVirtualClock clock;
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        build();
        downloadExists_ = exists;
        launch();
        delegate_->showMainWindow(business_->addOrg("a.com", "Ann"));
        clearJournal();
        // Advancing only makes work due. The drain after it is what lets due work run, so an empty
        // journal here means too early and not merely not yet run.
        clock->advance(std::chrono::milliseconds(999));
        tqUiDrain();
        EXPECT_TRUE(journal().empty());
        clock->advance(std::chrono::milliseconds(1));
        tqUiDrain();
        if (exists) {
            EXPECT_EQ(journal(), (std::vector<std::string>{"folder.start:/downloads"}));
        } else {
            EXPECT_EQ(journal(), (std::vector<std::string>{"folder.start:/downloads",
                                                           "download.set:", "download.reset"}));
        }
    }
    // The virtual clock ends with this function, before TearDown() runs, so the delegate is
    // released here and does not outlive the clock its delay was set on.
    delegate_.reset();
}

// Both rounds expect the same order, with "relaunch" added at the very end when it was asked for.
// The stored key follows the same condition: present with value 1, or not present at all.
TEST_F(AppDelegateTest, ShutdownRunsInOrderAndRelaunchesOnlyWhenAsked) {
    for (const bool relaunch : {false, true}) {
        SCOPED_TRACE(relaunch);
        TqScopedVirtualClock clock;
        build();
        launch();
        delegate_->showMainWindow(business_->addOrg("a.com", "Ann"));
        // Lets the delayed folder check run, so that folder access has started and the expected
        // "folder.stop:/downloads" has its counterpart.
        clock->advance(std::chrono::seconds(1));
        tqUiDrain();
        UserNotification note;
        note.domain = "a.com";
        // Leaves one delivered notification behind, so that the shutdown has something to take
        // back; its id is needed for the expected line.
        const auto id = notifier_->deliverNotification(note);
        if (relaunch) {
            delegate_->enableNewLoginWithExit();
        }
        clearJournal();
        delegate_->applicationWillTerminate();

        std::vector<std::string> expected = {"status.remove", "business.logout",
                                             "notification.remove:" + std::to_string(id),
                                             "folder.stop:/downloads", "web.clear"};
        if (relaunch) {
            expected.push_back("relaunch");
        }
        EXPECT_EQ(journal(), expected);
        EXPECT_EQ(relauncher_->count(), relaunch ? 1 : 0);
        EXPECT_EQ(defaults_->hasKey(AppDelegate::kLoginAfterExitKey), relaunch);
        if (relaunch) {
            EXPECT_EQ(defaults_->integerForKey(AppDelegate::kLoginAfterExitKey), 1);
        }
        EXPECT_TRUE(notifier_->deliveredNotifications().empty());
        // A second termination changes nothing.
        clearJournal();
        // Termination has to be repeatable: a second logout, removal or relaunch would show up as
        // a line here.
        delegate_->applicationWillTerminate();
        EXPECT_TRUE(journal().empty());
        // The clock belongs to this round of the loop, so the delegate must go before the round
        // ends.
        delegate_.reset();
    }
}

// Runs on real time, since the wait itself is under test. The fake never answers, so only the 20
// ms bound can end it; five seconds leaves ample room for a slow machine.
TEST_F(AppDelegateTest, ShutdownWaitsOnlyABoundedTimeForTheLogouts) {
    launch();
    business_->answersLogout = false;
    const auto start = std::chrono::steady_clock::now();
    delegate_->applicationWillTerminate();
    // The bound is 20 ms in this fixture; far below the transport's own
    // time-outs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Rules out the trivial way to be quick, which would be not asking for the logout at all.
    EXPECT_NE(std::find(journal().begin(), journal().end(), "business.logout"), journal().end());
}

// The forced logout's way: nothing waits in place; what asked goes on once,
// from the answer or, without one, from the bound.
TEST_F(AppDelegateTest, ALogoutThatDoesNotWaitGoesOnOnceFromTheAnswerOrTheBound) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        TqScopedVirtualClock clock;
        build();
        launch();
        business_->answersLogout = answers;
        int done = 0;
        delegate_->logoutApp([&] { ++done; });
        // Still zero right after the call: the callback must not run inside logoutApp(), whichever
        // way it comes later.
        EXPECT_EQ(done, 0);
        tqUiDrain();
        EXPECT_EQ(done, answers ? 1 : 0);
        // One second is far past the 20 ms bound. Without an answer this is what brings the count
        // to 1; with one, the count staying at 1 shows that the bound does not call a second time.
        clock->advance(std::chrono::seconds(1));
        tqUiDrain();
        EXPECT_EQ(done, 1);
        delegate_.reset();
    }
}

// A prompt that the quit closes answers as cancelled; where that answer
// asks for a new login (the reconnect prompt's "退出"), the quit already
// under way stays a quit.
TEST_F(AppDelegateTest, AQuitAlreadyAskedForIsNotTurnedIntoANewLogin) {
    launch();
    // The order is the point: in the shutdown test the request for a new login comes before the
    // termination and is honoured, while here terminateApp() comes first and the later request
    // leaves neither key nor relaunch.
    delegate_->terminateApp();
    delegate_->enableNewLoginWithExit();
    delegate_->applicationWillTerminate();
    EXPECT_EQ(relauncher_->count(), 0);
    EXPECT_FALSE(defaults_->hasKey(AppDelegate::kLoginAfterExitKey));
}

// Needs a login first, because the status item whose title is read is created then.
TEST_F(AppDelegateTest, UnreadTotalsShowWithoutCapAndZeroClearsThem) {
    launch();
    delegate_->showMainWindow(business_->addOrg("a.com", "Ann"));
    struct Case {
        std::uint64_t aCount;
        std::uint64_t bCount;
        const char* shown;
    };
    // The cases run on one delegate, and each count replaces the one before for its domain. The
    // second gives 99999 + 900001 = 1000000; added to the earlier 1234 it would be 1001234. A
    // total of 0 shows as an empty string, not as "0".
    for (const Case& c : {Case{1234, 0, "1234"}, Case{99999, 900001, "1000000"}, Case{0, 0, ""}}) {
        unread_.updateUnReadNum(c.aCount, "a.com", 1);
        unread_.updateUnReadNum(c.bCount, "b.org", 2);
        EXPECT_EQ(status_->title().toStdString(), c.shown);
        EXPECT_EQ(badge_->label(), c.shown);
    }
}

// stored is the dialog id expected in the settings, with nullopt for no key at all; journal holds
// only lines written after the set-up was cleared.
struct UrlEventCase {
    const char* name;
    bool mainWindow;
    std::vector<std::string> urls;
    std::optional<std::string> stored;
    std::vector<std::string> journal;
};

// GoogleTest finds this through the namespace of the type and prints the name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const UrlEventCase& c, std::ostream* os) { *os << c.name; }

class AppDelegateUrlTest : public AppDelegateTest,
                           public ::testing::WithParamInterface<UrlEventCase> {};

TEST_P(AppDelegateUrlTest, StoresAcceptableIdsAndOpensThemInTheMainWindow) {
    const UrlEventCase& c = GetParam();
    launch();
    business_->addOrg("a.com", "Ann");
    business_->addOrg("b.org", "");
    business_->savedDomains = {"c.net"};
    if (c.mainWindow) {
        delegate_->showMainWindow(business_->orgs["a.com"]);
    }
    clearJournal();
    // Each URL goes in as an event of its own, so the two-URL cases test what a later event does
    // to the id stored by an earlier one.
    for (const auto& url : c.urls) {
        ingress_->deliver({url});
    }
    EXPECT_EQ(defaults_->stringForKey(AppDelegate::kWebUrlDialogIdKey), c.stored);
    EXPECT_EQ(journal(), c.journal);
}

// A refused URL has no effect at all: in "droppedLeavesTheEarlier" the first id stays stored and
// the main window is opened once, not twice. The last argument turns each name into part of the
// test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDelegateUrlTest,
    ::testing::Values(
        UrlEventCase{
            "beforeLoginOnlyStored", false, {"tuqora://dialogId=Qun-5@a.com"}, "Qun-5@a.com", {}},
        UrlEventCase{"savedListBeforeLogin", false, {"tuqora://dialogId=u1@c.net"}, "u1@c.net", {}},
        UrlEventCase{"switchesToANamedAccount",
                     true,
                     {"tuqora://dialogId=Qun-5@a.com"},
                     "Qun-5@a.com",
                     {"main.switch:a.com", "main.openWebUrl"}},
        UrlEventCase{"escapedAt",
                     true,
                     {"tuqora://dialogId=Qun-5%40a.com"},
                     "Qun-5@a.com",
                     {"main.switch:a.com", "main.openWebUrl"}},
        UrlEventCase{"noSwitchWithoutName",
                     true,
                     {"tuqora://dialogId=u7@b.org"},
                     "u7@b.org",
                     {"main.openWebUrl"}},
        UrlEventCase{"noSwitchWithoutAccount",
                     true,
                     {"tuqora://dialogId=u7@c.net"},
                     "u7@c.net",
                     {"main.openWebUrl"}},
        UrlEventCase{"laterWins",
                     false,
                     {"tuqora://dialogId=Qun-1@a.com", "tuqora://dialogId=Qun-2@a.com"},
                     "Qun-2@a.com",
                     {}},
        UrlEventCase{"droppedLeavesTheEarlier",
                     true,
                     {"tuqora://dialogId=Qun-1@a.com", "tuqora://dialogId=Qun-2@evil.net"},
                     "Qun-1@a.com",
                     {"main.switch:a.com", "main.openWebUrl"}},
        UrlEventCase{"upperCaseScheme", true, {"TUQORA://dialogId=Qun-1@a.com"}, std::nullopt, {}},
        UrlEventCase{"nothingAfterPrefix", true, {"tuqora://dialogId="}, std::nullopt, {}},
        UrlEventCase{
            "controlCharacter", true, {"tuqora://dialogId=Qun-1%07@a.com"}, std::nullopt, {}},
        UrlEventCase{"tooLong",
                     true,
                     {"tuqora://dialogId=" + std::string(300, 'u') + "@a.com"},
                     std::nullopt,
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, ALaunchWithoutUrlsBringsTheMainWindowForward) {
    launch();
    delegate_->showMainWindow(business_->addOrg("a.com", "Ann"));
    auto* window = delegate_->mainWindowController()->window();
    // Hidden first, since the login has already shown the window and the check would otherwise
    // pass without any effect.
    window->hide();
    ingress_->deliver({});
    EXPECT_TRUE(window->isVisible());
    // The status item does the same.
    window->hide();
    status_->activate();
    EXPECT_TRUE(window->isVisible());
}

// The line "remove" in journal is a placeholder: the id of the notification exists only at run
// time, so the test swaps in the full line. The two flags tell which event must be posted, exactly
// once, and which must not.
struct ActivationCase {
    const char* name;
    Kind kind;
    const char* domain;
    const char* response;
    std::vector<std::string> journal;
    bool updatePosted;
    bool openPosted;
};

void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class AppDelegateActivationTest : public AppDelegateTest,
                                  public ::testing::WithParamInterface<ActivationCase> {};

// A known domain is required before anything happens. For x.net the reply and the click leave no
// line and no event, and the notification is not removed either.
TEST_P(AppDelegateActivationTest, RepliesAndClicksReachOnlyKnownOrganisations) {
    const ActivationCase& c = GetParam();
    launch();
    delegate_->showMainWindow(business_->addOrg("a.com", "Ann"));
    UserNotification note;
    note.domain = c.domain;
    note.dialogId = "Qun-9@a.com";
    note.dialogType = 1;
    const auto id = notifier_->deliverNotification(note);
    std::vector<std::pair<std::string, TqUpdateConversationEvent>> updates;
    // Observing starts after the login, so events from showing the main window are not counted.
    // The handle is declared after the vector and so destroyed before it, which matters because
    // the callback holds the vector by reference.
    const auto updatesSeen = TqNotification::observe<TqUpdateConversationEvent>(
        [&](const TqUpdateConversationEvent& event, const std::string& domain) {
            updates.emplace_back(domain, event);
        });
    std::vector<std::pair<std::string, TqOpenConversationEvent>> opens;
    const auto opensSeen = TqNotification::observe<TqOpenConversationEvent>(
        [&](const TqOpenConversationEvent& event, const std::string& domain) {
            opens.emplace_back(domain, event);
        });
    clearJournal();

    notifier_->activate(id, c.kind, c.response);

    auto expected = c.journal;
    for (auto& line : expected) {
        if (line == "remove") {
            line = "notification.remove:" + std::to_string(id);
        }
    }
    EXPECT_EQ(journal(), expected);
    // An assertion that stops the test, because front() on an empty vector below would be
    // undefined.
    ASSERT_EQ(updates.size(), c.updatePosted ? 1U : 0U);
    if (c.updatePosted) {
        const auto& [domain, posted] = updates.front();
        EXPECT_EQ(domain, "a.com");
        ASSERT_EQ(posted.conversations.size(), 1U);
        EXPECT_EQ(posted.conversations.front().dialogId, "Qun-9@a.com");
        EXPECT_EQ(posted.conversations.front().dialogType, 1);
        EXPECT_EQ(posted.update, TqConversationUpdate::unreadCounts);
    }
    ASSERT_EQ(opens.size(), c.openPosted ? 1U : 0U);
    if (c.openPosted) {
        const auto& [domain, posted] = opens.front();
        EXPECT_EQ(domain, "a.com");
        EXPECT_TRUE(posted.isNeedScrollToVisible);
        EXPECT_EQ(posted.dialogId, "Qun-9@a.com");
    }
}

// A reply is trimmed, so "  好的\n" is sent as "好的"; one made only of blanks sends nothing but still
// marks the dialog read and posts the update. A click switches the organisation, removes the
// notification and posts the open event, without marking anything read itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDelegateActivationTest,
    ::testing::Values(
        ActivationCase{"replyWithText",
                       Kind::Reply,
                       "a.com",
                       "  好的\n",
                       {"send:好的|Qun-9@a.com|1|a.com", "read:Qun-9@a.com|a.com"},
                       true,
                       false},
        ActivationCase{"replyOfBlanks",
                       Kind::Reply,
                       "a.com",
                       " \n\t\r\n ",
                       {"read:Qun-9@a.com|a.com"},
                       true,
                       false},
        ActivationCase{
            "click", Kind::Click, "a.com", "", {"main.switch:a.com", "remove"}, false, true},
        ActivationCase{"replyUnknownDomain", Kind::Reply, "x.net", "hi", {}, false, false},
        ActivationCase{"clickUnknownDomain", Kind::Click, "x.net", "", {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
