/*
 * Drives a main window controller against fake services and a virtual clock, then reads back
 * window geometry, tabs, modules, prompts and hot keys. The fixture fills the fake accounts first,
 * since the controller is built on them, then makes the controller and switches it to an
 * organisation. Input comes as direct calls, as tab selections or as posted notifications. Queued
 * work runs in tqUiDrain(), and delays pass when the clock is advanced, so many checks need one or
 * both before them. What the window asks of its surroundings is read from the fake's journal, its
 * prompts and its stored callbacks, which the tests call themselves to play the user or the
 * server.
 */
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "Controls/TqKitButton.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqScreenCapture.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/Main/TqPlatformSwitchWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/Main/TqShellEvents.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTabView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqAppShell.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// The event carries no organisation. The caller names it as the first argument of
// TqNotification::post, and the conversation test depends on that difference.
TqOpenConversationEvent openConversation(const std::string& dialogId) {
    TqOpenConversationEvent event;
    event.dialogId = dialogId;
    event.dialogType = 2;
    return event;
}

const std::string kChat = MainTabController::kChatTab;
const std::string kContact = MainTabController::kContactTab;
const std::string kFavorite = MainTabController::kFavoriteTab;
const std::string kDoc = MainTabController::kDocTab;

// A local wall time in the zone the test set.
TqClock::WallTime localTime(int year, int month, int day, int hour, int minute, int second) {
    // std::tm counts years from 1900 and months from 0, so 10 June 2026 becomes tm_year 126,
    // tm_mon 5, tm_mday 10.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value makes mktime work out itself whether summer time applies. A fixed 0 or 1
    // would shift some of the times by an hour, as the tests use both winter and summer dates.
    parts.tm_isdst = -1;
    // mktime reads the process's zone at this moment, so a ScopedTimeZone has to exist before this
    // function is called.
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// Sets the process's time zone for a scope.
class ScopedTimeZone {
public:
    // Scopes must nest: each one puts back the value it found, so ending them out of order would
    // leave the wrong zone behind.
    explicit ScopedTimeZone(const char* zone) {
        // The text is copied because the storage getenv points to may change with the setenv
        // below.
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ value for the local time conversions that
        // follow.
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from TZ set to an empty text: the first is
    // undone with unsetenv, the second with setenv.
    std::optional<std::string> previous_;
};

// Counts the posts of one shell event.
template <class Event>
class EventCounter {
public:
    // Counting starts with construction, so events posted earlier are not seen. The handler
    // captures this, so the counter has to stay where it was built.
    EventCounter()
        : subscription_(TqNotification::observe<Event>([this](const Event& event) {
              ++count;
              last = event;
          })) {}
    int count = 0;
    // A copy of the latest event, empty until the first one arrives; tests assert that it is set
    // before reading it.
    std::optional<Event> last;

private:
    // Declared last so that it is set up after count and last and destroyed before them: the
    // handler writes to both and must not run without them.
    TqSubscription subscription_;
};

// Googletest builds a new fixture for each test, so nothing in these members passes from one test
// to the next. Within a test the services outlive a reset controller, which lets a test look at
// what the controller left behind, and also means that loops over cases must clear the recorded
// state themselves.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { services = std::make_shared<TqFakeMainWindowServices>(); }

    // Replaces the whole account list; call it before make(). The user id is the domain with "u-"
    // in front, so a.test belongs to "u-a.test", the id the own-card check relies on.
    void accounts(const std::vector<std::string>& domains) {
        services->accounts.clear();
        for (const auto& domain : domains) {
            services->accounts.push_back(tqMakeAccount(domain, "u-" + domain));
        }
    }
    // The new controller is built before the assignment destroys an old one. Loops therefore reset
    // controller at the end of each pass, so that two windows never listen to the same services at
    // once. The returned reference is valid until that reset or the next make().
    TqMainWindowController& make() {
        controller = std::make_unique<TqMainWindowController>(services);
        return *controller;
    }
    // Switches and lets the deferred chat selection run.
    void switchTo(const std::string& domain) {
        controller->switchMainWindowOrg(domain);
        tqUiDrain();
    }
    // Null while the organisation has no such module; modules are made when their tab is first
    // selected.
    QWidget* moduleView(const std::string& domain, const std::string& identifier) const {
        TqViewController* module = controller->moduleOf(domain, identifier);
        return module != nullptr ? module->view() : nullptr;
    }
    // isVisibleTo asks whether the view would be seen if the window were shown, so it also works
    // for a window that is not on screen. A module that does not exist gives false too; a test
    // that means "made but hidden" must check moduleView() as well.
    bool shows(const std::string& domain, const std::string& identifier) const {
        QWidget* view = moduleView(domain, identifier);
        return view != nullptr && view->isVisibleTo(controller->window());
    }
    // The column is used without a null check, so the organisation must already have one, from a
    // switch or from createChatViewControllerOrg.
    TqTabView* tabsOf(const std::string& domain) const {
        return controller->tabControllerOf(domain)->tabViewController();
    }
    // Selects through the tab view, as opposed to calling tabItemDidChanged directly, so the
    // column's own selection changes too. An identifier that matches no tab does nothing.
    void click(const std::string& domain, const std::string& identifier) {
        TqTabView* tabs = tabsOf(domain);
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(tabs->tabs().size()); ++i) {
            if (tabs->tabs()[i]->identifier().toStdString() == identifier) {
                tabs->setSelectedIndex(i);
            }
        }
    }

    // Declared before the services and the controller, so it is destroyed last and the virtual
    // time stays in force while the controller is torn down.
    TqScopedVirtualClock clock;
    std::shared_ptr<TqFakeMainWindowServices> services;
    std::unique_ptr<TqMainWindowController> controller;
};

// --- The window and the organisation strip --------------------------------------------

TEST_F(MainWindowTest, TheStripExistsOnlyForTwoOrganisationsAtLoad) {
    // contentTop is where the module area starts: at 0 without a strip, and 40 down when the strip
    // lies above it.
    struct Case {
        std::vector<std::string> domains;
        bool strip;
        int contentTop;
    };
    for (const Case& c : {Case{{"a.test"}, false, 0}, Case{{"a.test", "b.test"}, true, 40}}) {
        SCOPED_TRACE(c.domains.size());
        accounts(c.domains);
        TqMainWindowController& main = make();
        ASSERT_TRUE(tqUiShowWindow(*main.window()));
        switchTo("a.test");
        EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("Tuqora"));
        EXPECT_EQ(main.resizableWindow()->titleBarHeight(), 44);
        EXPECT_EQ(main.platformStrip() != nullptr, c.strip);
        EXPECT_EQ(main.layoutContentTop(), c.contentTop);
        EXPECT_EQ(main.contentPlaceHolder()->backgroundColor(), QColor(246, 246, 249));
        // The column reaches from the top of the window to its bottom in both cases; the strip
        // begins beside it at x 70, not above it.
        EXPECT_EQ(main.mainTabPlaceHolder()->geometry(),
                  QRect(0, 0, MainTabController::kColumnWidth, main.window()->height()));

        // The tab bar goes into the strip's slot, and only when there is one.
        auto* bar = new QWidget;
        // Filled through a reference held by the installed callback, so it has to live until the
        // controller is reset at the end of the pass.
        std::vector<std::string> added;
        main.installPlatformTabView(
            bar, {[&](const auto& org) { added.push_back(org->domain()); }, nullptr, nullptr});
        // With one organisation, b.test has no account and there is no strip to report to, so the
        // add callback stays silent. With two, creating the column in the background is enough to
        // add the tab, without a switch.
        main.createChatViewControllerOrg("b.test");
        EXPECT_EQ(added, c.strip ? std::vector<std::string>{"b.test"} : std::vector<std::string>{});
        if (c.strip) {
            const QWidget* strip = main.platformStrip();
            EXPECT_EQ(strip->geometry(), QRect(70, 0, main.window()->width() - 70,
                                               TqMainWindowController::kStripHeight));
            EXPECT_EQ(bar->parentWidget(), main.platformTabSlot());
            // The slot starts at 12 and is 28 high, so it ends at 40, the strip's lower edge. The
            // 46 left free on the right hold the switch button, 26 wide, and its margin of 20.
            EXPECT_EQ(main.platformTabSlot()->geometry(), QRect(0, 12, strip->width() - 46, 28));
            // The button is placed from the right and lower edges: 20 in from the right, and 3
            // above the bottom, which puts its top at 40 - 3 - 24 = 13.
            EXPECT_EQ(main.switchButton()->geometry(),
                      QRect(strip->width() - 20 - 26, 40 - 3 - 24, 26, 24));
        } else {
            // With a strip the slot becomes the bar's Qt parent and deletes it. Without one
            // nothing has taken the bar, so the test still owns it.
            delete bar;
        }
        EXPECT_TRUE(main.window()->grab().save(
            tqUiScreenshotPath("main", c.strip ? QStringLiteral("main-two-organisations")
                                               : QStringLiteral("main-one-organisation"))));
        controller.reset();
    }
}

// The strip's organisation tabs and switch window, as the window wires them.
TEST_F(MainWindowTest, TheStripHoldsTheOrganisationTabsAndOpensTheSwitchWindow) {
    accounts({"a.test", "b.test", "c.test"});
    // c.test is logged out and has never logged in, so it has a row in the switch window but no
    // tab in the strip.
    services->accounts[2]->updateUserStatus(LocalOrganization::kLoggedOut);
    services->accounts[2]->setHasLogined(false);
    for (const auto& [account, name] : {std::pair{services->accounts[0], "星河科技"},
                                        std::pair{services->accounts[1], "北辰物流集团"}}) {
        // The name is captured with an initialiser because a structured binding cannot be captured
        // directly in C++17.
        account->organization()->updateInfo(
            [name = name](TqOrgServerInfo& info) { info.orgName = name; });
    }
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    switchTo("a.test");
    switchTo("b.test");
    // Here the window has built and installed the tab view by itself, so the test looks it up
    // among the slot's children.
    auto* bar = main.platformTabSlot()->findChild<TqPlatformTabView*>();
    ASSERT_NE(bar, nullptr);
    // Two tabs for three accounts: a.test and b.test were switched to, c.test was not.
    ASSERT_EQ(bar->numberOfTabs(), 2u);
    EXPECT_EQ(bar->selectedTabIndex(), 1);

    EXPECT_TRUE(main.window()->grab().save(
        tqUiScreenshotPath("main", QStringLiteral("main-organisation-tabs"))));

    // A click on a tab switches the window to its organisation.
    bar->handleTabItemClicked(bar->tabsArray()[0]);
    tqUiDrain();
    // Both ends are checked: the services' current organisation has changed, and the strip's
    // selection has followed it.
    EXPECT_EQ(services->current->domain(), "a.test");
    EXPECT_EQ(bar->selectedTabIndex(), 0);

    // The switch window opens under the middle of the switch button.
    main.btnSwitchOrgPress();
    TqPlatformSwitchWindowController* first = main.switchWindowController();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->window(), nullptr);
    // The anchor is worked out from the slot but must land under the button. In button
    // coordinates, 13 is half its width of 26, and 24 + 3 is its height plus the gap below it;
    // with the button's top at 13 this gives 40, the strip's lower edge.
    const QPoint anchor = TqPlatformSwitchWindowController::anchorUnder(*main.platformTabSlot());
    EXPECT_EQ(anchor, main.switchButton()->mapToGlobal(QPoint(13, 24 + 3)));
    // The 3 is the number of organisations listed, the same as the row count checked below.
    EXPECT_EQ(first->window()->geometry(), TqPlatformSwitchWindowController::frameFor(anchor, 3));
    // A second press replaces it.
    main.btnSwitchOrgPress();
    // The pointer in first belongs to the replaced controller and is not to be used from here on,
    // so the list is fetched again from the controller.
    EXPECT_NE(main.switchWindowController(), nullptr);

    // Logged in first, by domain: choosing the logged-out one asks for its login,
    // choosing another logged-in one switches.
    OrgListTableViewAdapter* list = main.switchWindowController()->adapter();
    // The rows are a.test, b.test, c.test. Row 2 is therefore the logged-out organisation and row
    // 1 the logged-in one that is not current.
    ASSERT_EQ(list->getTableViewRowCount(), 3);
    list->orgChangeTo(2);
    EXPECT_EQ(services->journal.back(), "login c.test");
    list->orgChangeTo(1);
    tqUiDrain();
    EXPECT_EQ(services->current->domain(), "b.test");
    EXPECT_EQ(bar->selectedTabIndex(), 1);

    // An organisation that exits loses its tab through the shell's call.
    main.removePlatformTabOrg(services->accounts[0]);
    // b.test keeps its tab; just the removed account's tab goes.
    EXPECT_EQ(bar->numberOfTabs(), 1u);
}

// --- Switching organisations ------------------------------------------------------------

TEST_F(MainWindowTest, SwitchingOrganisations) {
    accounts({"a.test", "b.test", "c.test"});
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));

    // A new organisation: its column at once, its chat tab on the next turn.
    main.switchMainWindowOrg("a.test");
    ASSERT_NE(main.tabController(), nullptr);
    // -1 means no tab is selected yet. The chat tab is chosen by queued work, so the state before
    // the drain differs from the one after it.
    EXPECT_EQ(main.tabController()->tabViewController()->selectedIndex(), -1);
    tqUiDrain();
    EXPECT_TRUE(main.tabController()->isChatTabSelected());
    EXPECT_TRUE(shows("a.test", kChat));
    EXPECT_EQ(services->current->domain(), "a.test");

    // The current organisation again: nothing.
    const auto made = services->made.size();
    main.switchMainWindowOrg("a.test");
    tqUiDrain();
    // Selecting the current organisation once more must not build anything a second time, so the
    // list of made objects keeps its length.
    EXPECT_EQ(services->made.size(), made);
    EXPECT_EQ(*main.currentOrgKey(), "a.test");

    // Logged in in the background: its column exists, hidden, and its own
    // selection makes its module hidden, never shown over the current one.
    main.createChatViewControllerOrg("b.test");
    tqUiDrain();
    // The pointer is kept to show below that switching to b.test reuses this column instead of
    // building another.
    MainTabController* b = main.tabControllerOf("b.test");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->view()->isVisibleTo(main.window()));
    EXPECT_TRUE(b->isChatTabSelected());
    // Checked before the next line because shows() would also be false for a missing module.
    // Together they say that the module exists and is hidden.
    EXPECT_NE(moduleView("b.test", kChat), nullptr);
    EXPECT_FALSE(shows("b.test", kChat));
    EXPECT_TRUE(shows("a.test", kChat));
    // A selection in a background column is carried out and remembered, but it must not cover the
    // current organisation's module.
    click("b.test", kContact);
    ASSERT_NE(moduleView("b.test", kContact), nullptr);
    EXPECT_FALSE(shows("b.test", kContact));
    EXPECT_TRUE(shows("a.test", kChat));

    // Switching to it shows its column and the module it had.
    click("a.test", kFavorite);
    EXPECT_TRUE(shows("a.test", kFavorite));
    // switchTo also drains the queue. b.test already has contacts selected, so no late chat
    // selection may replace it.
    switchTo("b.test");
    EXPECT_EQ(main.tabController(), b);
    EXPECT_TRUE(b->view()->isVisibleTo(main.window()));
    EXPECT_FALSE(main.tabControllerOf("a.test")->view()->isVisibleTo(main.window()));
    EXPECT_TRUE(shows("b.test", kContact));
    EXPECT_FALSE(shows("a.test", kFavorite));

    // And back: a.test comes back on its cloud files.
    switchTo("a.test");
    EXPECT_TRUE(shows("a.test", kFavorite));
    EXPECT_FALSE(shows("b.test", kContact));

    // An empty domain changes nothing.
    main.switchMainWindowOrg("");
    // The empty domain is tried at three entry points: switching, creating a column and selecting
    // a module. None may change the current organisation or leave a column stored under an empty
    // key.
    main.createChatViewControllerOrg("");
    main.tabItemDidChanged(kContact, "");
    EXPECT_EQ(*main.currentOrgKey(), "a.test");
    EXPECT_EQ(main.tabControllerOf(""), nullptr);
}

// --- Module selection ----------------------------------------------------------------------

TEST_F(MainWindowTest, ModuleSelection) {
    accounts({"a.test", "b.test"});
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    switchTo("a.test");
    main.createChatViewControllerOrg("b.test");
    tqUiDrain();

    // The rows build on each other, so their order matters. Two chat modules exist at the start;
    // a.test's contacts make 3, the next two rows add nothing, and b.test's cloud files make 4.
    // shownIdentifier speaks of a.test even in the row that acts on b.test.
    struct Case {
        const char* name;
        std::string domain;
        std::string identifier;
        std::size_t modulesAfter;
        std::string shownIdentifier;  // of a.test
    };
    // Both chat modules exist by now.
    const std::vector<Case> cases = {
        {"a new module", "a.test", kContact, 3, kContact},
        {"an existing module", "a.test", kChat, 3, kChat},
        {"the hidden work-tools tab", "a.test", kDoc, 3, kChat},
        {"a background organisation's column", "b.test", kFavorite, 4, kChat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mind the order of arguments: the identifier comes first here, while moduleOf() and the
        // fixture's helpers take the domain first.
        main.tabItemDidChanged(c.identifier, c.domain);
        EXPECT_EQ(main.moduleCount(), c.modulesAfter);
        EXPECT_TRUE(shows("a.test", c.shownIdentifier));
        // In the last row the module has been made, as the count of 4 shows, yet stays hidden
        // because its organisation is not current.
        EXPECT_FALSE(shows("b.test", kFavorite));
    }
    // Selecting the hidden tab is refused before a module is made, and the chat that was on screen
    // stays there.
    EXPECT_EQ(main.moduleOf("a.test", kDoc), nullptr);
    EXPECT_TRUE(tabsOf("a.test")->tabs()[0]->tabView()->isHidden());
}

TEST_F(MainWindowTest, TheChatTabClickedAgainWhileVisibleScrollsToUnread) {
    accounts({"a.test"});
    // Chat modules that count what they are asked.
    std::vector<TqFakeChatModule*> chats;
    // Has to be set before the switch below, which makes the first chat module. Other identifiers
    // still get the ordinary fake.
    services->moduleMaker =
        [&](const std::string& identifier) -> std::unique_ptr<TqViewController> {
        if (identifier != kChat) {
            return tqMakeFakeModule(identifier);
        }
        auto chat = std::make_unique<TqFakeChatModule>();
        // The raw pointer is taken before ownership leaves with the return value. It stays usable
        // as long as the controller keeps the module.
        chats.push_back(chat.get());
        return chat;
    };
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    main.switchMainWindowOrg("a.test");
    tqUiDrain();
    ASSERT_EQ(chats.size(), 1u);
    TqFakeChatModule& chat = *chats[0];
    // The selection that comes with the first switch shows the chat and must not count as a second
    // click.
    EXPECT_EQ(chat.scrolled, 0);

    // Clicked again while the conversation list is on screen.
    main.tabItemDidChanged(kChat, "a.test");
    EXPECT_EQ(chat.scrolled, 1);
    // Shown again from another module: no scroll.
    main.tabItemDidChanged(kContact, "a.test");
    main.tabItemDidChanged(kChat, "a.test");
    // The count stays at 1 because contacts covered the chat at the time of the call. What decides
    // is whether the chat was visible before the selection, not after it.
    EXPECT_EQ(chat.scrolled, 1);
    // The organisation's tab clicked again with the chat tab selected.
    main.platformTabViewDidSelect(services->localOrganization("a.test"));
    EXPECT_EQ(chat.scrolled, 2);
    // The URL handler's dialog goes to the current chat module.
    main.openDialogByWebUrl();
    EXPECT_EQ(chat.opened, 1);
    // The capture hot key's picture goes to the current chat module; a
    // cancelled capture goes nowhere.
    main.screenCaptureInvoked();
    // The fake stores the completion callback instead of taking a picture, so the test can play
    // both outcomes with the same callback.
    ASSERT_EQ(services->captures.size(), 1u);
    services->captures[0](QImage(), QByteArray());
    services->captures[0](QImage(40, 30, QImage::Format_RGB32), QByteArray("png"));
    // One size from two calls: the null image of the cancelled capture was dropped before it
    // reached the module.
    EXPECT_EQ(chat.captures, std::vector<QSize>{QSize(40, 30)});
}

// --- Offline indicator ---------------------------------------------------------------------

TEST_F(MainWindowTest, TheOfflineIndicatorBelongsToTheCurrentOrganisation) {
    accounts({"a.test", "b.test"});
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    switchTo("a.test");
    const auto a = services->localOrganization("a.test");
    const auto b = services->localOrganization("b.test");
    // Counts by object name over all top-level widgets. A duplicate or a leftover would not show
    // through statusWindow(), which gives just the one the controller knows.
    const auto indicators = [&] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += widget->objectName() == QStringLiteral("offlineIndicator") ? 1 : 0;
        }
        return count;
    };

    b->updateUserStatus(LocalOrganization::kLoggedOut);
    main.updateOrgOnlineStatus(b);
    // b.test is offline but in the background, so the window shows nothing for it.
    EXPECT_EQ(main.statusWindow(), nullptr);

    a->updateUserStatus(LocalOrganization::kLoggedOut);
    // Repeated reports of the same state must keep to a single indicator.
    for (int i = 0; i < 3; ++i) {
        main.updateOrgOnlineStatus(a);
    }
    ASSERT_NE(main.statusWindow(), nullptr);
    EXPECT_EQ(indicators(), 1);
    const auto* toast = main.statusWindow()->findChild<TqToastGeneralView*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->type(), TqToastGeneralView::kCritical);
    EXPECT_EQ(toast->text(), QStringLiteral("网络异常，请检查您的网络设置"));
    // Centred over the window, its lower edge 6 below the window's top.
    const QRect frame = main.window()->geometry();
    const QRect indicator = main.statusWindow()->geometry();
    EXPECT_EQ(indicator.x(), frame.x() + (frame.width() - indicator.width()) / 2);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a window top at
    // 100, the indicator's lower edge is at 106, so it overlaps the window by 6.
    EXPECT_EQ(indicator.bottom() + 1, frame.top() + 6);

    // Connecting and exited change nothing.
    a->updateUserStatus(LocalOrganization::kConnecting);
    main.updateOrgOnlineStatus(a);
    // Connecting is neither offline nor online: an indicator already shown stays until the
    // organisation is online.
    EXPECT_NE(main.statusWindow(), nullptr);

    a->updateUserStatus(LocalOrganization::kOnline);
    main.updateOrgOnlineStatus(a);
    EXPECT_EQ(main.statusWindow(), nullptr);
    // There is no drain since the update, so the widget has to be gone when the call returns, not
    // merely hidden or queued for deletion.
    EXPECT_EQ(indicators(), 0);
}

TEST_F(MainWindowTest, TheOfflineIndicatorHidesAndShowsWithTheWindow) {
    accounts({"a.test"});
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    switchTo("a.test");
    const auto a = services->localOrganization("a.test");
    a->updateUserStatus(LocalOrganization::kLoggedOut);
    main.updateOrgOnlineStatus(a);
    ASSERT_NE(main.statusWindow(), nullptr);
    EXPECT_TRUE(main.statusWindow()->isVisible());

    main.window()->hide();
    EXPECT_FALSE(main.statusWindow()->isVisible()) << "left alone on the screen";
    // The window moved while hidden: the indicator comes back over it.
    main.window()->move(main.window()->pos() + QPoint(40, 30));
    main.window()->show();
    // The indicator may come back a little after show() returns, so this runs the event loop until
    // it is visible instead of checking at once.
    ASSERT_TRUE(tqUiRunUntil([&] { return main.statusWindow()->isVisible(); }));
    const QRect frame = main.window()->geometry();
    // Measured against the new frame: the window moved by 40 and 30 while hidden, so a remembered
    // position would be wrong here.
    EXPECT_EQ(main.statusWindow()->geometry().bottom() + 1, frame.top() + 6);

    // Going offline while the window is hidden shows nothing until it shows.
    a->updateUserStatus(LocalOrganization::kOnline);
    main.updateOrgOnlineStatus(a);
    main.window()->hide();
    a->updateUserStatus(LocalOrganization::kLoggedOut);
    main.updateOrgOnlineStatus(a);
    // The indicator exists although it cannot be seen: the offline state is recorded while the
    // window is hidden, and showing the window is enough to bring it up without another status
    // report.
    ASSERT_NE(main.statusWindow(), nullptr);
    EXPECT_FALSE(main.statusWindow()->isVisible());
    main.window()->show();
    EXPECT_TRUE(tqUiRunUntil([&] { return main.statusWindow()->isVisible(); }));
}

// --- Midnight ------------------------------------------------------------------------------

TEST(MainWindowRulesTest, DelayToLocalMidnight) {
    // Comes before the table because localTime() converts in the zone that is set when each row is
    // built.
    ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        const char* name;
        TqClock::WallTime now;
        std::int64_t delay;
    };
    // At midnight itself the answer is a full day, not 0, so a timer started then does not fire
    // again at once. Parts of a second round up: 23:59:58.5 is 1.5 seconds early and gives 2,
    // since waiting 1 would end at 23:59:59.5, still on the old day. Noon in October gives a plain
    // 12 hours because the clock change is already past.
    const std::vector<Case> cases = {
        {"a second before midnight", localTime(2026, 6, 10, 23, 59, 59), 1},
        {"at midnight", localTime(2026, 6, 10, 0, 0, 0), 86400},
        {"half a second before midnight", localTime(2026, 6, 10, 23, 59, 59) - 500ms, 2},
        // The clocks go forward at 2:00 on 29 March: that day has 23 hours.
        {"the spring day", localTime(2026, 3, 29, 0, 0, 0), 23 * 3600},
        // And back on 25 October: 25 hours.
        {"the autumn day", localTime(2026, 10, 25, 0, 0, 0), 25 * 3600},
        {"noon of the autumn day", localTime(2026, 10, 25, 12, 0, 0), 12 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqMainWindowRules::secondsToNextLocalMidnight(c.now), c.delay);
    }
    // One second apart is enough when the date changes, while nearly 24 hours within one date, as
    // in the next check, is not.
    EXPECT_TRUE(TqMainWindowRules::isLaterLocalDay(localTime(2026, 6, 10, 23, 59, 59),
                                                   localTime(2026, 6, 11, 0, 0, 0)));
    EXPECT_FALSE(TqMainWindowRules::isLaterLocalDay(localTime(2026, 6, 10, 0, 0, 0),
                                                    localTime(2026, 6, 10, 23, 59, 59)));
    // Both the month and the day are smaller on 1 January than on 31 December, so the comparison
    // has to put the year first.
    EXPECT_TRUE(TqMainWindowRules::isLaterLocalDay(localTime(2026, 12, 31, 12, 0, 0),
                                                   localTime(2027, 1, 1, 1, 0, 0)));
}

TEST_F(MainWindowTest, MidnightTimerAndADayChangeFoundAtLogin) {
    // Set before the first localTime() call. It also covers the controller's own midnight
    // calculations in this test.
    ScopedTimeZone zone("Europe/Berlin");
    clock->setWallTime(localTime(2026, 3, 28, 23, 0, 0));
    accounts({"a.test"});
    TqMainWindowController& main = make();
    // Built after the controller, so it counts what is posted from here on.
    EventCounter<TqTimeChangedEvent> changes;

    // The first login starts the timer: an hour to midnight.
    main.checkNeedUpdateTime();
    EXPECT_TRUE(main.hasMidnightTimer());
    EXPECT_EQ(main.midnightDelaySeconds(), 3600);
    // One second short of midnight. Together with the next step of 1 second it pins the firing to
    // the full 3600 seconds.
    clock->advance(3599s);
    tqUiDrain();
    EXPECT_EQ(changes.count, 0);
    clock->advance(1s);
    tqUiDrain();
    EXPECT_EQ(changes.count, 1);
    // The next day is the short one.
    EXPECT_EQ(main.midnightDelaySeconds(), 23 * 3600);

    // A login the same day posts nothing.
    main.checkNeedUpdateTime();
    tqUiDrain();
    EXPECT_EQ(changes.count, 1);

    // The computer slept over midnight (the wall clock jumped, the timer
    // did not fire): the next login posts once and starts anew.
    clock->setWallTime(localTime(2026, 3, 30, 9, 0, 0));
    // setWallTime moves the date without running timers, whereas advance() runs them. The day
    // change can thus be found only by comparing the date with the last one seen.
    main.checkNeedUpdateTime();
    tqUiDrain();
    EXPECT_EQ(changes.count, 2);
    // From 9:00 to midnight is 15 hours. The old timer, set for 23 hours, no longer fits and is
    // replaced.
    EXPECT_EQ(main.midnightDelaySeconds(), 15 * 3600);
    main.checkNeedUpdateTime();
    tqUiDrain();
    // The day found by the login before is now the known one, so it is not announced twice.
    EXPECT_EQ(changes.count, 2);
}

// --- Hot keys --------------------------------------------------------------------------------

TEST_F(MainWindowTest, HotKeys) {
    accounts({"a.test"});
    TqMainWindowController& main = make();
    // Refers to an object owned by the fixture's services, so it can still be read after the
    // controller is reset at the end.
    TqFakeHotkeys& keys = services->keys;
    EventCounter<TqShortcutModifyEvent> modified;
    // Both registered at load, in order.
    EXPECT_EQ(keys.journal, (std::vector<std::string>{"register ⌘+⇧+A", "register ⌘+⇧+W"}));
    EXPECT_EQ(keys.live.size(), 2u);
    keys.journal.clear();

    // An unknown type is refused and asks nothing.
    EXPECT_FALSE(main.registerHotKey("⌘+⇧+B", 2));
    EXPECT_TRUE(keys.journal.empty());

    // A registration that fails keeps the old hot key.
    keys.refused.insert("⌘+⇧+X");
    // The handle of the live registration, used below as the key into keys.live to show that the
    // failed attempt left it alone.
    const auto old = main.hotKey(TqMainWindowController::kHotKeyScreenCapture);
    EXPECT_FALSE(main.registerHotKey("⌘+⇧+X", 0));
    EXPECT_EQ(main.hotKey(0), old);
    EXPECT_EQ(keys.live.count(*old), 1u);
    EXPECT_EQ(modified.count, 0);
    keys.journal.clear();

    // The new one is registered before the old one goes.
    EXPECT_TRUE(main.registerHotKey("⌘+⌥+S", 0));
    // This order is what lets a refused registration leave the old hot key working: the old one is
    // let go once the new one is held.
    EXPECT_EQ(keys.journal, (std::vector<std::string>{"register ⌘+⌥+S", "unregister ⌘+⇧+A"}));
    EXPECT_EQ(modified.count, 1);
    ASSERT_TRUE(modified.last);
    // The event names the hot key that changed, so a listener can tell which one to read again.
    EXPECT_EQ(modified.last->type, "ScreenCapture");
    EXPECT_TRUE(main.registerHotKey("⌘+⌥+W", 1));
    EXPECT_EQ(modified.count, 1);  // only the screen capture's is announced

    // The registered actions run the window's.
    keys.live.at(*main.hotKey(0)).second();
    // Each live entry pairs the key text with its action. Calling the action directly stands in
    // for the key press.
    EXPECT_EQ(services->journal, std::vector<std::string>{"capture"});

    // The settings window reaches the same registration through its host.
    TqSettingsMainWindowHost& host = main;
    EXPECT_TRUE(host.registerHotKey("⌘+⌥+Q", TqSettingsMainWindowHost::kShowHide));
    // kShowHide and index 1 name the same hot key, so a change made through the host is visible in
    // the controller's own registration.
    EXPECT_EQ(keys.live.at(*main.hotKey(1)).first, "⌘+⌥+Q");

    // A closed window's grabs go with it.
    controller.reset();
    // Destroying the controller must unregister both hot keys; otherwise an action could still run
    // on a window that no longer exists.
    EXPECT_TRUE(keys.live.empty());
}

TEST_F(MainWindowTest, TheCaptureHotKeyIsGrabbedOnlyWhileACaptureWindowIsInstalled) {
    accounts({"a.test"});
    // Set before make(), because the controller decides while loading which hot keys to register.
    services->captureInstalled = false;
    TqMainWindowController& main = make();
    TqFakeHotkeys& keys = services->keys;
    EXPECT_EQ(keys.journal, std::vector<std::string>{"register ⌘+⇧+W"});
    EXPECT_FALSE(main.hotKey(TqMainWindowController::kHotKeyScreenCapture));

    // The settings may change the text meanwhile: it is checked, not grabbed.
    keys.journal.clear();
    // Without a capture window the result just says whether the text is acceptable. "⌘+⌥" in the
    // next line has modifiers but no key and is refused.
    EXPECT_TRUE(main.registerHotKey("⌘+⌥+S", TqMainWindowController::kHotKeyScreenCapture));
    EXPECT_FALSE(main.registerHotKey("⌘+⌥", TqMainWindowController::kHotKeyScreenCapture));
    EXPECT_TRUE(keys.journal.empty());

    // A capture window comes: the stored text is grabbed; it goes: let go.
    services->captureInstalled = true;
    TqNotification::post("", TqScreenCaptureInstalledEvent{});
    tqUiDrain();
    // The grabbed text is still ⌘+⇧+A: accepting ⌘+⌥+S above neither grabbed nor stored it.
    EXPECT_EQ(keys.journal, std::vector<std::string>{"register ⌘+⇧+A"});
    ASSERT_TRUE(main.hotKey(TqMainWindowController::kHotKeyScreenCapture));
    TqNotification::post("", TqScreenCaptureInstalledEvent{});
    tqUiDrain();
    // A repeated event finds the hot key already held. The two live entries are the capture key
    // and the show/hide key.
    EXPECT_EQ(keys.live.size(), 2u) << "grabbed once";
    services->captureInstalled = false;
    TqNotification::post("", TqScreenCaptureInstalledEvent{});
    tqUiDrain();
    EXPECT_EQ(keys.journal.back(), "unregister ⌘+⇧+A");
    EXPECT_FALSE(main.hotKey(TqMainWindowController::kHotKeyScreenCapture));
    // Letting the capture key go leaves the show/hide key registered.
    EXPECT_EQ(keys.live.size(), 1u);
}

TEST(ScreenCaptureSlotTest, InstallingAndRemovingACaptureIsAnnounced) {
    // Local to the test; its address is what gets installed, so it has to be removed again before
    // the test ends.
    struct RecordingCapture final : TqScreenCapture {
        void startCaptureWithDelegate(Done) override { ++starts; }
        int starts = 0;
    } capture;
    EventCounter<TqScreenCaptureInstalledEvent> changes;
    // The slot belongs to the process and not to a fixture, so this test relies on finding it
    // empty.
    EXPECT_EQ(tq::installedScreenCapture(), nullptr);
    tq::installScreenCapture(&capture);
    tq::installScreenCapture(&capture);  // no change
    tqUiDrain();
    EXPECT_EQ(tq::installedScreenCapture(), &capture);
    // Two installs of the same pointer make one event: a change of the pointer is announced, not
    // the call.
    EXPECT_EQ(changes.count, 1);
    // Removing it counts as a change too. It also keeps the slot from pointing at the local object
    // after the test returns.
    tq::installScreenCapture(nullptr);
    tqUiDrain();
    EXPECT_EQ(tq::installedScreenCapture(), nullptr);
    EXPECT_EQ(changes.count, 2);
}

// --- Update prompt and forced logout -------------------------------------------------------

std::shared_ptr<const TqRespQueryUpdatePackage> updateAnswer(
    const std::string& domain, std::string major, std::string minor, std::uint32_t type,
    std::string url, std::optional<std::string> desc = std::nullopt) {
    // Built as a mutable object and returned as a pointer to const, so receivers share one answer
    // that they cannot alter.
    auto answer = std::make_shared<TqRespQueryUpdatePackage>();
    answer->needUpdate = 1;
    TqModelUpdatePackageInfo info;
    info.versionMajor = std::move(major);
    info.versionMin = std::move(minor);
    info.updateType = type;
    info.packageUrl = std::move(url);
    info.packageDesc = std::move(desc);
    // Says which organisation the notice is for. The events are posted with an empty domain, so
    // this field is what separates the current, the background and the unknown organisation.
    info.recordDomain = domain;
    answer->updatePackageInfo = info;
    return answer;
}

TEST_F(MainWindowTest, UpdatePrompts) {
    // forcedPrompt differs from type because a forced update is shown as an ordinary one when its
    // address cannot be opened.
    struct Case {
        const char* name;
        std::string major;
        std::string minor;
        std::uint32_t type;
        std::string url;
        bool prompt;
        bool forcedPrompt;
        std::vector<std::string> journal;  // after "立即更新"
    };
    const std::string https = "https://dl.example.test/tuqora-4.1.0.deb";
    // The running version is 4.0.4 (601441). The major part decides first: 4.0.3 is older whatever
    // its minor, and 4.0.10 is newer than 4.0.4 because 10 is compared with 4 as a number, where
    // text order would say the opposite. The minor counts when the majors are equal. A version
    // that cannot be read gives no prompt. With an address that is not http, the prompt comes but
    // nothing is opened, and a forced update does not quit the program.
    const std::vector<Case> cases = {
        {"older", "4.0.3", "999999", 0, https, false, false, {}},
        {"same", "4.0.4", "601441", 0, https, false, false, {}},
        {"same, forced", "4.0.4", "601441", 1, https, false, false, {}},
        {"a newer minor", "4.0.4", "601442", 0, https, true, false, {"open " + https}},
        {"a newer major by number", "4.0.10", "1", 0, https, true, false, {"open " + https}},
        {"newer, forced", "4.1.0", "700000", 1, https, true, true, {"open " + https, "terminate"}},
        {"newer, not http", "4.1.0", "700000", 0, "file:///tmp/x.deb", true, false, {}},
        {"newer, forced, not http", "4.1.0", "700000", 1, "ftp://x.test/p", true, false, {}},
        {"not a version", "four", "1", 0, https, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accounts({"a.test"});
        // The services are shared by all rows, so records from the row before would spoil the
        // counts.
        services->prompts.clear();
        services->journal.clear();
        make();
        switchTo("a.test");
        TqNotification::post("", TqUpdatePackageEvent{updateAnswer("a.test", c.major, c.minor,
                                                                   c.type, c.url, "修复问题")});
        tqUiDrain();
        EXPECT_TRUE(services->prompts.empty());  // a second later
        clock->advance(1s);
        tqUiDrain();
        // An assertion, since the code below reads the first prompt and must not run without one.
        ASSERT_EQ(services->prompts.size(), c.prompt ? 1u : 0u);
        EXPECT_EQ(services->journal, c.journal);
        if (c.prompt) {
            const auto& prompt = services->prompts[0];
            EXPECT_EQ(prompt.forced, c.forcedPrompt);
            EXPECT_EQ(prompt.message,
                      "Tuqora最新版本V" + c.major + "(" + c.minor +
                          ")发布了，您现在的版本是V4.0.4(601441)，是否要立即更新？");
            // rfind with position 0 can match at the start alone, so this is a test for the
            // prefix.
            const bool http = c.url.rfind("https://", 0) == 0;
            // The prompt names just the host of the download address. For an address that is not
            // opened, the line is left out entirely.
            EXPECT_EQ(prompt.info,
                      http ? std::string("更新日志：\n修复问题\n\n下载地址：dl.example.test")
                           : std::string("更新日志：\n修复问题"));
        }
        // Ends this row's window and its subscriptions before the next make(), so that a notice is
        // not answered by two controllers.
        controller.reset();
    }
}

TEST_F(MainWindowTest, TheUpdatePromptRestsForADayAndOnlyForTheCurrentOrganisation) {
    accounts({"a.test", "b.test"});
    services->updateAnswer = 1001;  // "以后提醒"
    make();
    switchTo("a.test");
    // The version is the same each time, so what changes between the checks is the time passed and
    // the organisation.
    const auto newer = [](const std::string& domain) {
        return updateAnswer(domain, "4.1.0", "700000", 0, "https://dl.example.test/p.deb");
    };

    // A notice for a domain without an account is dropped.
    TqNotification::post("", TqUpdatePackageEvent{newer("x.test")});
    // For a background organisation it is kept for its switch.
    TqNotification::post("", TqUpdatePackageEvent{newer("b.test")});
    clock->advance(1s);
    tqUiDrain();
    EXPECT_TRUE(services->prompts.empty());
    // The notice is stored with the account, which is where the switch to b.test finds it at the
    // end.
    EXPECT_NE(services->localOrganization("b.test")->updateInfo(), nullptr);

    TqNotification::post("", TqUpdatePackageEvent{newer("a.test")});
    clock->advance(1s);
    tqUiDrain();
    ASSERT_EQ(services->prompts.size(), 1u);
    // Choosing to be reminded later opens nothing and does not quit.
    EXPECT_TRUE(services->journal.empty());

    // Within a day: nothing; a day later: again.
    clock->advance(23h);
    TqNotification::post("", TqUpdatePackageEvent{newer("a.test")});
    clock->advance(1s);
    tqUiDrain();
    // This is 23 hours and 1 second after the first prompt, so the rest still holds.
    EXPECT_EQ(services->prompts.size(), 1u);
    clock->advance(1h);
    TqNotification::post("", TqUpdatePackageEvent{newer("a.test")});
    clock->advance(1s);
    tqUiDrain();
    // One more hour and second bring it to 24 hours and 2 seconds, which is past the day.
    EXPECT_EQ(services->prompts.size(), 2u);

    // Switching to b.test shows its kept notice a second later.
    switchTo("b.test");
    clock->advance(1s);
    tqUiDrain();
    // It comes moments after a.test's second prompt, so the rest of one organisation does not hold
    // back another.
    EXPECT_EQ(services->prompts.size(), 3u);
}

// Each step goes on from the answer of the one before (the notification
// waits for nothing), and a second forced logout meanwhile (the other
// organisation's) starts no second flow.
TEST_F(MainWindowTest, AForcedLogoutLogsOutTellsWhyAndQuitsOnce) {
    accounts({"a.test", "b.test"});
    make();
    // The organisation travels inside the event, and the post itself goes to the empty domain.
    const auto forcedOut = [](const std::string& domain, const std::string& reason) {
        auto notice = std::make_shared<TqPtclNotifyForceLogout>();
        notice->reason = reason;
        TqNotification::post("", TqForceLogoutEvent{notice, domain});
        tqUiDrain();
    };
    forcedOut("a.test", "您的账号在另一台电脑上登录");
    // Nothing but the logout so far: the alert has to wait for the callback that the fake holds in
    // loggedOut.
    EXPECT_EQ(services->journal, std::vector<std::string>{"logout"});
    forcedOut("b.test", "另一个组织");
    EXPECT_EQ(services->journal, std::vector<std::string>{"logout"});

    ASSERT_TRUE(services->loggedOut);
    // The stored callback is emptied before it runs, so it runs once and the call may store a new
    // one without being overwritten.
    std::exchange(services->loggedOut, nullptr)();
    EXPECT_EQ(services->journal,
              (std::vector<std::string>{"logout", "alert 您的账号在另一台电脑上登录"}));
    // This one arrives while the alert is open. The final journal shows that it added neither a
    // logout nor an alert.
    forcedOut("b.test", "另一个组织");
    ASSERT_TRUE(services->alertClosed);
    std::exchange(services->alertClosed, nullptr)();
    // The program ends after the alert has been closed, so the user can read the reason first.
    EXPECT_EQ(services->journal, (std::vector<std::string>{
                                     "logout", "alert 您的账号在另一台电脑上登录", "terminate"}));
}

TEST_F(MainWindowTest, OpeningAConversationSelectsTheChatTabOfTheCurrentOrganisationOnly) {
    accounts({"a.test", "b.test"});
    TqMainWindowController& main = make();
    switchTo("a.test");
    main.createChatViewControllerOrg("b.test");
    tqUiDrain();
    // Both columns are moved off the chat tab first; otherwise a selection made by the event could
    // not be told from the starting state.
    click("a.test", kContact);
    click("b.test", kContact);
    TqNotification::post("b.test", openConversation("d1"));
    tqUiDrain();
    EXPECT_FALSE(main.tabControllerOf("a.test")->isChatTabSelected());
    // b.test's own column does not react either, although the event was meant for it, because that
    // organisation is in the background.
    EXPECT_FALSE(main.tabControllerOf("b.test")->isChatTabSelected());
    TqNotification::post("a.test", openConversation("d1"));
    tqUiDrain();
    EXPECT_TRUE(main.tabControllerOf("a.test")->isChatTabSelected());
    EXPECT_FALSE(main.tabControllerOf("b.test")->isChatTabSelected());
}

// --- The module column -----------------------------------------------------------------------

TEST_F(MainWindowTest, TheColumnsTabsBadgesAndPicture) {
    accounts({"a.test"});
    // Set before the column is made, since the count is asked for while it loads.
    services->invitations = 3;
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    switchTo("a.test");
    MainTabController& column = *main.tabController();

    // From the top: messages, contacts, cloud files; the work tools hidden.
    std::vector<std::pair<int, std::string>> shown;
    // Pairs each visible tab with its vertical position, so that sorting gives the order on screen
    // whatever the order in tabs().
    for (TqTabItem* item : column.tabViewController()->tabs()) {
        if (!item->tabView()->isHidden()) {
            shown.emplace_back(item->tabView()->y(), item->tabView()->toolTip().toStdString());
        }
    }
    std::sort(shown.begin(), shown.end());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].second, "消息");
    EXPECT_EQ(shown[1].second, "通讯录");
    EXPECT_EQ(shown[2].second, "云文件");
    // The hidden work tools hold index 0, so indexes into tabs() are not positions on screen. This
    // is why click() searches by identifier.
    EXPECT_EQ(column.tabViewController()->tabs()[0]->identifier(), QStringLiteral("doctab"));

    // Badges: the invitation count asked at load, the messages by the counter.
    TqBadgeView* messages = column.msgUnReadCountBadge();
    TqBadgeView* contacts = column.contacterUnReadCountBadge();
    EXPECT_EQ(contacts->badgeText(), QStringLiteral("3"));
    // With no unread messages, the badge is hidden and does not show a zero.
    EXPECT_FALSE(messages->isVisibleTo(main.window()));
    struct Case {
        std::uint64_t count;
        std::int32_t tabType;
        QString messages;
        QString contacts;
    };
    // The badges keep their state from row to row. Type 1 sets the messages and leaves the
    // contacts at 3, type 2 then clears the contacts, and type 3 touches neither. A count of 0
    // empties the badge, and 100 is shown as "…" instead of a number.
    for (const Case& c : {Case{5, 1, "5", "3"}, Case{100, 1, "…", "3"}, Case{0, 1, "", "3"},
                          Case{0, 2, "", ""}, Case{7, 3, "", ""}}) {
        services->calculator.updateUnReadNum(c.count, "a.test", c.tabType);
        tqUiDrain();
        EXPECT_EQ(messages->badgeText(), c.messages);
        EXPECT_EQ(contacts->badgeText(), c.contacts);
    }
    // Another organisation's counts are not this column's.
    services->calculator.updateUnReadNum(9, "b.test", 1);
    EXPECT_EQ(messages->badgeText(), QString());
    // A changed invitation list asks again.
    services->invitations = 12;
    TqNotification::post("a.test", TqContactInvitationListEvent{});
    tqUiDrain();
    // The count is asked for anew and replaces the badge text, which the rows above had emptied.
    EXPECT_EQ(contacts->badgeText(), QStringLiteral("12"));

    // Only the own card changes the picture and the name.
    const auto account = services->localOrganization("a.test");
    TqModelOrgCard other;
    // Matches no account here, so the card must leave both the picture and the stored name as they
    // were.
    other.userUniId = "someone";
    other.name = "别人";
    other.photoResId = "p-other";
    TqNotification::post("a.test", TqQueryOrgCardEvent{other});
    tqUiDrain();
    EXPECT_TRUE(column.btnMyHeader()->resourceId().empty());
    EXPECT_NE(account->userMyName(), "别人");
    TqModelOrgCard own;
    // The id that accounts() gave to a.test; this match is what makes the card the user's own.
    own.userUniId = "u-a.test";
    own.name = "我";
    own.photoResId = "p-own";
    TqNotification::post("a.test", TqQueryOrgCardEvent{own});
    tqUiDrain();
    // The button does not use the card's photo id as it is: "p-own" becomes "p-own_96".
    EXPECT_EQ(column.btnMyHeader()->resourceId(), "p-own_96");
    EXPECT_EQ(account->userMyName(), "我");

    // The picture opens the own card; the settings button the settings.
    column.btnMyHeaderPress();
    column.btnSettingPress();
    EXPECT_EQ(services->journal, (std::vector<std::string>{"card a.test", "settings a.test"}));
    EXPECT_TRUE(main.window()->grab().save(tqUiScreenshotPath("main", "main-badges")));
}

TEST_F(MainWindowTest, ThePreferencesActionOpensTheCurrentOrganisationsSettings) {
    accounts({"a.test", "b.test"});
    TqMainWindowController& main = make();
    ASSERT_TRUE(tqUiShowWindow(*main.window()));
    switchTo("a.test");
    main.createChatViewControllerOrg("b.test");  // loads last
    tqUiDrain();
    EXPECT_EQ(main.preferencesAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // b.test's column was created last, but a.test is current. The action has to look up the
    // organisation when it is triggered, not keep the column that loaded last.
    main.preferencesAction()->trigger();
    switchTo("b.test");
    switchTo("a.test");
    main.preferencesAction()->trigger();
    // The second entry comes after going to b.test and back, so the action follows the switches
    // and runs once per trigger.
    EXPECT_EQ(services->journal, (std::vector<std::string>{"settings a.test", "settings a.test"}));
    switchTo("b.test");
    main.preferencesAction()->trigger();
    EXPECT_EQ(services->journal.back(), "settings b.test");
}

}  // namespace
