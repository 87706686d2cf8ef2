#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolBar>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitButton.h"
#include "UI/Desktop/TqTestBusDoubles.h"
#include "UI/LoginView/AccountLoginViewController.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqPlatformSwitchWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/Settings/TqSettingsPages.h"
#include "UI/Settings/TqSettingsWindowController.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

const std::string kAlphaOrgDomain = "alpha.tuqora.test";
const std::string kBetaOrgDomain = "beta.tuqora.test";

// What the flows use of each organisation of 13800000001.
struct Organisation {
    std::string domain;
    std::int64_t me;    // 13800000001's user id there
    std::int64_t peer;  // another member
    std::string group;  // a group dialog of it
};
const Organisation kAlphaOrg{kAlphaOrgDomain, 20001, 20002, "Qun-5001@alpha.tuqora.test"};
const Organisation kBetaOrg{kBetaOrgDomain, 21001, 20004, "Qun-6001@beta.tuqora.test"};

const Organisation& organisation(const std::string& domain) {
    return domain == kBetaOrgDomain ? kBetaOrg : kAlphaOrg;
}
const Organisation& other(const std::string& domain) {
    return domain == kBetaOrgDomain ? kAlphaOrg : kBetaOrg;
}

std::size_t countOccurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// The shown message box, if any.
QMessageBox* shownMessageBox() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The visible windows of a process on this display, by their ids.
QStringList windowIdsOf(pid_t pid) {
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")});
    xdotool.waitForFinished(10000);
    return QString::fromUtf8(xdotool.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The files a process has mapped (its loaded libraries among them).
QString mapsOf(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

// Whether a sanitized program's output says its leak check could not run
// because the checker's tracer crashed, and reports nothing else.
bool leakTracerCrashedAlone(const QByteArray& output) {
    return output.contains("Tracer caught signal") &&
           output.contains("LeakSanitizer has encountered a fatal error") &&
           !output.contains("ERROR: LeakSanitizer: detected memory leaks") &&
           !output.contains("ERROR: AddressSanitizer") && !output.contains("runtime error:");
}

}  // namespace

using ShellFlowTest = TqFlowTest;

// With a logged-in client, a second start with a dialog URL of the other
// organisation brings the window forward on that organisation and ends;
// the scheme in upper case changes nothing.
TEST_F(ShellFlowTest, UrlHandOverToTheRunningClient) {
    startServer("url-handover");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    TqMainWindowController* main = mainWindow();
    ASSERT_TRUE(main->currentOrgKey());
    const Organisation& first = organisation(*main->currentOrgKey());
    const Organisation& second = other(first.domain);
    QWidget* window = main->window();
    window->hide();

    const QString url = QString::fromStdString("tuqora://dialogId=" + second.group);
    EXPECT_EQ(runProgram({url}), 0) << "the second start did not end";
    EXPECT_TRUE(waitFor([&] {
        return window->isVisible() && main->currentOrgKey() == second.domain;
    })) << "current: "
        << main->currentOrgKey().value_or("none");
    EXPECT_TRUE(programProcesses().empty());
    shoot(window, "main-switched-by-url");

    // Back to the first through the upper-case scheme: dropped.
    window->hide();
    EXPECT_EQ(runProgram({QString::fromStdString("TUQORA://dialogId=" + first.group)}), 0);
    tqUiDrain();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(main->currentOrgKey(), second.domain);
    EXPECT_TRUE(programProcesses().empty());
}

// Messages pushed to the organisation in the background count on its tab
// and in the status item's tooltip total.
TEST_F(ShellFlowTest, BadgesOfTheBackgroundOrganisation) {
    startServer("badges");
    // The tray host is on the bus before the application asks for one.
    TqTestTrayHost tray;
    ASSERT_TRUE(tray.start());
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    TqMainWindowController* main = mainWindow();
    ASSERT_TRUE(main->currentOrgKey());
    const std::string current = *main->currentOrgKey();
    const Organisation& background = other(current);
    auto* tabs = shownAs<TqPlatformTabView>("platformTabView");
    ASSERT_NE(tabs, nullptr);
    TqPlatformTabItem* backgroundTab = nullptr;
    for (TqPlatformTabItem* item : tabs->tabsArray()) {
        if (item->svrOrg() && item->svrOrg()->domain() == background.domain) {
            backgroundTab = item;
        }
    }
    ASSERT_NE(backgroundTab, nullptr);
    ASSERT_TRUE(waitFor([&] { return !tray.senders().empty(); })) << "no status item";
    const QString item = tray.senders().back();

    // Counts settle after the start-up synchronisation.
    const auto number = [](const QString& text) { return text.isEmpty() ? 0 : text.toInt(); };
    // The title of "title|text" carries the total as "Tuqora (N)".
    const auto total = [&] {
        const QString title = toolTipOnTheBus(item).section(QLatin1Char('|'), 0, 0);
        const auto open = title.lastIndexOf(QLatin1Char('('));
        const auto close = title.lastIndexOf(QLatin1Char(')'));
        return open < 0 || close < open ? 0 : title.mid(open + 1, close - open - 1).toInt();
    };
    // Counts settle once the start-up synchronisation is through: the
    // baseline is a pair that stays for two seconds.
    int badgeBefore = -1;
    int totalBefore = -1;
    auto since = std::chrono::steady_clock::now();
    waitFor([&] {
        const int b = number(backgroundTab->unreadBadge()->badgeText());
        const int t = total();
        if (b != badgeBefore || t != totalBefore) {
            badgeBefore = b;
            totalBefore = t;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > std::chrono::seconds(2);
    });
    shoot(main->window(), "main-before-messages");

    for (int i = 1; i <= 3; ++i) {
        const QByteArray text = QStringLiteral("第%1条").arg(i).toUtf8().toBase64();
        api("POST", "/messages",
            {{"domain", background.domain},
             {"from", background.peer},
             {"userMessage",
              {{"dialogId", "u" + std::to_string(background.me) + "@" + background.domain},
               {"messageType", 1},
               {"contentType", 0},
               {"message", text.toStdString()},
               {"clientRecordId", "flow-badge-" + std::to_string(i)}}}});
    }
    EXPECT_TRUE(waitFor([&] {
        return number(backgroundTab->unreadBadge()->badgeText()) == badgeBefore + 3;
    })) << "the badge: "
        << backgroundTab->unreadBadge()->badgeText().toStdString() << " before " << badgeBefore;
    EXPECT_TRUE(backgroundTab->unreadBadge()->isVisible());
    EXPECT_TRUE(waitFor([&] { return total() == totalBefore + 3; }))
        << toolTipOnTheBus(item).toStdString() << " before " << totalBefore;
    EXPECT_EQ(main->currentOrgKey(), current);
    shoot(main->window(), "main-badges");
}

// The show-and-hide hot key hides the main window, and again shows it.
// The capture's combination is grabbed too (the screen capture is
// installed); an alert's title is the application's name.
TEST_F(ShellFlowTest, HotKeyHidesAndShowsTheMainWindow) {
    startServer("hot-key");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    EXPECT_TRUE(mainWindow()->hotKey(TqMainWindowController::kHotKeyScreenCapture));
    {
        auto alert = TqAlert::alertInfoWithMessage(QStringLiteral("x"), QString());
        alert->show();
        ASSERT_TRUE(
            waitFor([&] { return alert->windowHandle() && alert->windowHandle()->isExposed(); }));
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("getwindowname"), QString::number(alert->winId())});
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed(),
                  QStringLiteral("Tuqora"));
        alert->close();
    }
    QWidget* window = mainWindow()->window();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));

    const QStringList combination{QStringLiteral("key"), QStringLiteral("ctrl+alt+w")};
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), combination), 0);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); })) << "still shown";
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), combination), 0);
    EXPECT_TRUE(waitFor([&] { return window->isVisible(); })) << "not shown again";
    shoot(window, "main-shown-again");
}

// A forced logout tells the server's reason, then the application quits
// and nothing starts again.
TEST_F(ShellFlowTest, ForcedLogoutQuits) {
    startServer("forced-logout");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    ASSERT_TRUE(mainWindow()->currentOrgKey());
    const std::string current = *mainWindow()->currentOrgKey();
    const std::string reason = "您的帐号已在另一台设备上登录";
    QString told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QMessageBox* alert = shownMessageBox(); alert != nullptr && told.isEmpty()) {
            told = alert->text() + QLatin1Char('|') + alert->informativeText();
            shoot(alert, QStringLiteral("forced-logout-alert"));
            alert->buttons().value(0)->click();
        }
    });
    answer.start(50);
    const bool quit = runApplicationLoop([&] {
        api("POST", "/push",
            {{"command", 3203},
             {"userId", organisation(current).me},
             {"domain", current},
             {"body", {{"reason", reason}}}});
    });
    answer.stop();
    EXPECT_TRUE(quit) << "the application did not quit";
    EXPECT_TRUE(told.contains(QString::fromStdString(reason))) << told.toStdString();
    EXPECT_TRUE(programProcesses().empty()) << "a new process started";
}

// The real program, logged in by itself (automatic login), plays a new
// message's sound; a forced logout follows, its alert is answered, and the
// process ends within five seconds: nothing of Qt is left for the exit
// handlers (the sound player's effects once spun there after Qt had gone).
TEST_F(ShellFlowTest, AfterASoundAForcedLogoutEndsTheProgram) {
    startServer("forced-logout-exit");
    // The remembered password goes to a keyring of the flow's own bus, so
    // that the program's start can log in by itself.
    ASSERT_EQ(runTool(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("printf tq-flow | gnome-keyring-daemon --unlock "
                                      "--components=secrets >/dev/null")}),
              0);
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_FALSE(typeNumber(QStringLiteral("13800000001")).isEmpty());
    click(waitShown("moreButton"));
    QWidget* autoLogin = waitShown("checkAutoLogin");
    ASSERT_NE(autoLogin, nullptr);
    click(autoLogin);
    ASSERT_TRUE(accountPane()->isAutoLoginTicked());
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown));
    ASSERT_TRUE(mainWindow()->currentOrgKey());
    const Organisation& current = organisation(*mainWindow()->currentOrgKey());
    // This process's client quits as the program does; the program then
    // starts on the same profile.
    launch_->delegate().applicationWillTerminate();
    launch_.reset();

    const std::size_t logMark = server().log().size();
    QProcess program;
    // Kept, not forwarded, so that its end can be told apart below.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TQ_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto pid = static_cast<pid_t>(program.processId());
    const auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    });
    ASSERT_TRUE(waitFor([&] {
        return server().log().find(" logged in to " + current.domain, logMark) != std::string::npos;
    })) << "the program did not log in by itself";
    waitServerQuiet();

    // A peer's message: the program plays its sound, for which it loads its
    // sound module. A message that comes while the start-up's
    // synchronisation still runs is stored without a sound: another one
    // follows every few seconds until a sound was made.
    int sent = 0;
    auto lastSent = std::chrono::steady_clock::time_point();
    const bool sounded = waitFor(
        [&] {
            if (mapsOf(pid).contains(QStringLiteral("libtq_sound_effects"))) {
                return true;
            }
            if (std::chrono::steady_clock::now() - lastSent > std::chrono::seconds(5)) {
                ++sent;
                api("POST", "/messages",
                    {{"domain", current.domain},
                     {"from", current.peer},
                     {"userMessage",
                      {{"dialogId", "u" + std::to_string(current.me) + "@" + current.domain},
                       {"messageType", 1},
                       {"contentType", 0},
                       {"message",
                        QStringLiteral("有声音的消息").toUtf8().toBase64().toStdString()},
                       {"clientRecordId", "flow-sound-" + std::to_string(sent)}}}});
                lastSent = std::chrono::steady_clock::now();
            }
            return false;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(sounded) << "no sound after " << sent << " messages";
    const QStringList before = windowIdsOf(pid);

    api("POST", "/push",
        {{"command", 3203},
         {"userId", current.me},
         {"domain", current.domain},
         {"body", {{"reason", "您的帐号已在另一台设备上登录"}}}});
    QString alert;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& id : windowIdsOf(pid)) {
            if (!before.contains(id)) {
                alert = id;
            }
        }
        return !alert.isEmpty();
    })) << "no alert; windows: "
        << windowNamesOf(pid).toStdString();
    // The alert's default button answers Return once it has the keyboard.
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), alert}), 0);
    ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}),
              0);
    // The fault this guards against spun for ever. A sanitized program's
    // exit (the leak check walks the whole heap) can take several seconds on
    // a loaded machine, so the wait is the flows' usual one.
    const auto answered = std::chrono::steady_clock::now();
    const bool ended = waitFor([&] { return program.state() == QProcess::NotRunning; });
    EXPECT_TRUE(ended) << "still running "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - answered)
                              .count()
                       << " ms after the alert was answered";
    if (ended) {
        const QByteArray output = program.readAll();
        std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stderr);
        // On a loaded machine the leak checker's own stop-the-world tracer
        // sometimes crashes at a sanitized program's exit, after the program
        // has done everything, and aborts it: that exit says nothing of ours.
        // A leak report or a sanitizer's error still fails.
        if (!leakTracerCrashedAlone(output)) {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        }
    }
}

// Sign-out from the settings (automatic login ticked): exactly one new
// process, on the login window, which does not log in by itself.
TEST_F(ShellFlowTest, SignOutFromTheSettingsStartsOneLoginWindow) {
    startServer("sign-out");
    // Remembered passwords go to the desktop's keyring: an unlocked one of
    // the flow's own on its bus, so that nothing prompts.
    ASSERT_EQ(runTool(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("printf tq-flow | gnome-keyring-daemon --unlock "
                                      "--components=secrets >/dev/null")}),
              0);
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2u);
    // The options come with the more button.
    click(waitShown("moreButton"));
    QWidget* autoLogin = waitShown("checkAutoLogin");
    ASSERT_NE(autoLogin, nullptr);
    click(autoLogin);
    ASSERT_TRUE(accountPane()->isAutoLoginTicked());
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown));
    ASSERT_TRUE(loginSecondOrganisation());
    TqMainWindowController* main = mainWindow();
    shoot(main->window(), "main-two-organisations");

    main->showPreferences();
    QWidget* settings = waitShown("SettingsWindow");
    ASSERT_NE(settings, nullptr);
    auto& controller = TqSettingsWindowController::instance();
    for (const char* page : {"general", "hotkey", "notice", "account"}) {
        QAction* action = controller.toolbar()->findChild<QAction*>(QString::fromLatin1(page));
        ASSERT_NE(action, nullptr) << page;
        action->trigger();
        tqUiDrain();
        shoot(settings, QStringLiteral("settings-") + QString::fromLatin1(page));
    }
    // Three clicks on the account page's corner open the diagnostic window.
    QWidget* accountPage = waitShown("SettingsAccountPage");
    ASSERT_NE(accountPage, nullptr);
    {
        TqUiPointer pointer(settings);
        const QPoint corner = TqSettingsAccountViewController::diagnosticArea().center();
        for (int i = 0; i < 3; ++i) {
            pointer.click(accountPage, corner);
        }
    }
    if (QWidget* diagnostic = waitShown("DiagnosticWindow")) {
        shoot(diagnostic, "diagnostic-window");
        diagnostic->close();
    } else {
        ADD_FAILURE() << "no diagnostic window";
    }

    const std::string before = server().log();
    QWidget* exit = waitShown("btnExit");
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(runApplicationLoop([&] { click(exit); })) << "the sign-out did not quit";

    std::vector<pid_t> started;
    EXPECT_TRUE(waitFor([&] {
        started = programProcesses();
        return started.size() == 1 && windowNamesOf(started[0]).contains(QStringLiteral("登录"));
    })) << started.size()
        << " new processes";
    if (!started.empty()) {
        // An automatic login would start at once; none comes.
        EXPECT_FALSE(waitFor(
            [&] { return server().log().find("logged in", before.size()) != std::string::npos; },
            std::chrono::seconds(5)))
            << "the new process logged in by itself";
        EXPECT_EQ(programProcesses().size(), 1u);
        for (const pid_t pid : started) {
            ::kill(pid, SIGTERM);
        }
        waitFor([] { return programProcesses().empty(); });
    }
}

// Automatic login ticked at the first login, the second organisation then
// logged in from the switch window: the next start logs both in again.
TEST_F(ShellFlowTest, BothOrganisationsLogInAgainAtTheNextStart) {
    startServer("next-start");
    ASSERT_EQ(runTool(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("printf tq-flow | gnome-keyring-daemon --unlock "
                                      "--components=secrets >/dev/null")}),
              0);
    launch();
    ASSERT_NE(waitShown("LoginWindow"), nullptr);
    ASSERT_EQ(typeNumber(QStringLiteral("13800000001")).size(), 2u);
    click(waitShown("moreButton"));
    QWidget* autoLogin = waitShown("checkAutoLogin");
    ASSERT_NE(autoLogin, nullptr);
    click(autoLogin);
    login(QStringLiteral("demo1234"));
    ASSERT_TRUE(waitFor(&TqFlowTest::mainWindowShown));
    ASSERT_TRUE(loginSecondOrganisation());
    waitServerQuiet();

    // The program ends as it does from its tray menu.
    ASSERT_TRUE(runApplicationLoop([] { QCoreApplication::quit(); }));
    launch_->delegate().applicationWillTerminate();
    launch_.reset();
    const std::size_t before = server().log().size();
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral(TQ_PROGRAM), {}));
    const auto loggedIn = [&](const std::string& domain) {
        return server().log().find("logged in to " + domain, before) != std::string::npos;
    };
    EXPECT_TRUE(waitFor([&] { return loggedIn(kAlphaOrgDomain) && loggedIn(kBetaOrgDomain); }))
        << "alpha " << loggedIn(kAlphaOrgDomain) << ", beta " << loggedIn(kBetaOrgDomain);
    for (const pid_t pid : programProcesses()) {
        ::kill(pid, SIGTERM);
    }
    waitFor([] { return programProcesses().empty(); });
}

// The current organisation's connection dropped and refused once (more
// failures in a row ask the user whether to reconnect): the offline
// indicator shows once, and goes when the connection is back.
TEST_F(ShellFlowTest, OfflineIndicatorWhileTheConnectionIsDown) {
    startServer("offline");
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    TqMainWindowController* main = mainWindow();
    ASSERT_TRUE(main->currentOrgKey());
    const Organisation& current = organisation(*main->currentOrgKey());

    // Every show of an indicator window.
    struct ShowCounter final : QObject {
        int shows = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show &&
                watched->objectName() == QStringLiteral("offlineIndicator")) {
                ++shows;
            }
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    // Dropped once the account is up, not within its login's own steps.
    waitServerQuiet();

    // The logged-in user's own connections to the organisation (not the short ones of
    // transfers).
    std::vector<std::int64_t> dropped;
    const auto connections = api("GET", "/connections");
    for (const auto& connection : connections["connections"]) {
        if (connection.value("listener", std::string()).starts_with(current.domain) &&
            connection.value("userId", std::int64_t{0}) == current.me &&
            !connection.value("shortSession", false)) {
            dropped.push_back(connection["id"].get<std::int64_t>());
        }
    }
    ASSERT_FALSE(dropped.empty()) << "no logged-in connection to " << current.domain;
    for (const std::string& listener : {current.domain + ".plain", current.domain + ".tls"}) {
        api("POST", "/faults/next",
            {{"listener", listener}, {"count", 1}, {"faults", {{"refuse", true}}}});
    }
    // The way back: a login, or the session's reconnection (3102).
    const auto returns = [this] {
        const std::string log = server().log();
        return countOccurrences(log, "request 3102 ") + countOccurrences(log, " logged in to ");
    };
    const std::size_t returnsBefore = returns();
    for (const std::int64_t id : dropped) {
        api("POST", "/connections/" + std::to_string(id) + "/close");
    }

    QWidget* indicator = waitShown("offlineIndicator");
    ASSERT_NE(indicator, nullptr) << "no offline indicator";
    // A window of its own over the main window's top edge.
    shoot(main->window(), "main-offline");
    shoot(indicator, "offline-indicator");
    // An idle account reconnects when it next has something to ask: the
    // user opens the settings, whose account page asks for the card.
    main->showPreferences();
    EXPECT_TRUE(
        waitFor([&] { return shown("offlineIndicator") == nullptr; }, std::chrono::seconds(90)))
        << "the indicator stayed after the connection came back";
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.shows, 1);
    EXPECT_GT(returns(), returnsBefore);
}
