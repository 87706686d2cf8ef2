/*
 * Runs the application's life from launch to quit and ties the business layer, the windows and the
 * desktop together. Launch starts the business layer and shows the login window; the first
 * showMainWindow() makes the main window and the later ones only switch its organisation. URLs,
 * notification clicks and the status item all end in the same steps: bring the main window
 * forward, choose the organisation, open the chat. Whatever the outside world does goes through
 * the Environment handed to create(), and callbacks given away hold weak pointers, so none of them
 * keeps the delegate alive. Shutdown signs the organisations out within a time bound and may then
 * start the application again.
 */
#include "App/AppDelegate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "App/AppShellRules.h"
#include "App/TqLoggerCenter.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqNotificationCenter.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"
#include "UI/LoginView/LoginWindowController.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/Main/TqMainWindowServices.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqAppRelauncher.h"
#include "UI/Platform/TqBadgeSink.h"
#include "UI/Platform/TqStatusIndicator.h"
#include "UI/Settings/TqResetDownloadPathWindowController.h"

namespace {

// The slot is allocated once and never deleted, so the delegate is not destroyed among the statics
// at process exit. It goes when setSharedInstance() puts another pointer, or null, in its place
// and nobody else holds it.
std::shared_ptr<AppDelegate>& sharedDelegate() {
    static auto* delegate = new std::shared_ptr<AppDelegate>();
    return *delegate;
}

// Narrows a view from both ends and copies only what is left: " hi\n" gives "hi", and a reply of
// nothing but blanks gives an empty string, which didActivateNotification() does not send.
std::string trimmedReply(const std::string& text) {
    // Blanks and line breaks at both ends, ASCII and the wide space.
    std::string_view view = text;
    // Answers how many bytes to drop at one end: 3 for the wide space, which is three bytes in
    // UTF-8, 1 for an ASCII blank, 0 to stop. The wide space is compared whole, so a character
    // that shares only some of its bytes is never cut in half.
    const auto isBlank = [](std::string_view rest, bool atStart) -> std::size_t {
        constexpr std::string_view kWide = "\xe3\x80\x80";
        if (atStart ? rest.starts_with(kWide) : rest.ends_with(kWide)) {
            return kWide.size();
        }
        // Must come before front() and back(), which are undefined on an empty view; a text of
        // blanks alone gets here once its last byte is gone.
        if (rest.empty()) {
            return 0;
        }
        const char c = atStart ? rest.front() : rest.back();
        return (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') ? 1 : 0;
    };
    while (const std::size_t n = isBlank(view, true)) {
        view.remove_prefix(n);
    }
    while (const std::size_t n = isBlank(view, false)) {
        view.remove_suffix(n);
    }
    return std::string(view);
}

// The business manager behind the shell.
class StandardShellBusiness final : public TqShellBusiness {
public:
    explicit StandardShellBusiness(std::shared_ptr<SoundPlayer> sounds)
        : sounds_(std::move(sounds)) {}
    StandardShellBusiness(const StandardShellBusiness&) = delete;
    StandardShellBusiness& operator=(const StandardShellBusiness&) = delete;
    // The shell goes with the application: no process-wide slot keeps its
    // sound player or notifier (Qt objects) past it.
    ~StandardShellBusiness() override {
        // An object that was never started leaves the slot alone, so destroying it cannot take
        // away a shell that somebody else installed.
        if (started_) {
            TqBuzManager::installShell(TqBuzManager::Shell{});
        }
    }

    // Puts the shell in place before share() is called, so the manager finds the hooks, the
    // notifier and the sounds from this call on. started_ is set in between: should share() throw,
    // the destructor still clears the slot.
    void start(std::shared_ptr<ShellHooks> hooks,
               std::shared_ptr<TqDesktopNotifier> notifier) override {
        TqBuzManager::Shell shell;
        shell.hooks = std::move(hooks);
        shell.notifier = std::move(notifier);
        shell.sounds = sounds_;
        shell.abstractMessage = &TqUIUtils::abstractMessage;
        TqBuzManager::installShell(std::move(shell));
        started_ = true;
        TqBuzManager::share();
    }

    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        return TqBuzManager::share().organizationMgr().getLocalOrganizaton(domain);
    }

    // The domains a URL's dialog id may belong to. Signed-in organisations come first; only when
    // there are none does the server list saved for the last phone number stand in, so a link that
    // arrives before the login can still be matched. Duplicates are kept, empty domains are not.
    std::vector<std::string> knownDomains() override {
        auto& manager = TqBuzManager::share();
        std::vector<std::string> domains;
        for (const auto& org : manager.organizationMgr().allOrganizations()) {
            domains.push_back(org->domain());
        }
        if (domains.empty()) {
            auto& settings = manager.globalSettingsBuz();
            const auto saved = settings.serverListByMobile(settings.phoneNumber());
            // value_or() returns a list by value, which the loop keeps alive until it ends; no
            // saved list means no rounds.
            for (const auto& profile :
                 saved.value_or(std::vector<std::shared_ptr<TqOrganization>>{})) {
                if (profile) {
                    domains.push_back(profile->domain());
                }
            }
        }
        // An empty domain names no organisation, so it is dropped whichever of the two sources it
        // came from.
        std::erase(domains, std::string());
        return domains;
    }

    // The conversation carries just the id and the type. The answer to the send is ignored, so a
    // caller learns nothing here about whether the message arrived.
    void sendText(const std::string& text, const std::string& dialogId, std::int32_t dialogType,
                  const std::shared_ptr<LocalOrganization>& org) override {
        TqModelConversation conversation;
        conversation.dialogId = dialogId;
        conversation.dialogType = dialogType;
        auto message = TqModelUserMessage::createUserMessageDialogId(dialogId, dialogType);
        message.message = text;
        TqBuzManager::share().userMsgBuz().sendMessage(
            message, conversation, org, [](std::shared_ptr<TqRespSendInstantMessage>) {});
    }

    void markDialogBeenRead(const std::string& dialogId,
                            const std::shared_ptr<LocalOrganization>& org) override {
        TqBuzManager::share().userMsgBuz().markDialogBeenRead(dialogId, org, false);
    }

    void logoutAllOrganizations(std::function<void()> allAnswered) override {
        TqBuzManager::share().logoutAllOrganizations(std::move(allAnswered));
    }

private:
    std::shared_ptr<SoundPlayer> sounds_;
    bool started_ = false;
};

}  // namespace

std::shared_ptr<TqShellBusiness> TqShellBusiness::standard(std::shared_ptr<SoundPlayer> sounds) {
    return std::make_shared<StandardShellBusiness>(std::move(sounds));
}

// --- Creation ---------------------------------------------------------------------

AppDelegate::Environment AppDelegate::Environment::standard() {
    // The desktop parts start as null objects because the delegate calls them, like the two window
    // factories, without a check. The other functions are tested before each call and may be left
    // empty.
    Environment env;
    env.defaults = &TqUserDefaults::standard();
    env.unread = &TqUnReadCalculator::share();
    env.business = TqShellBusiness::standard();
    env.statusIndicator = std::make_shared<TqNullStatusIndicator>();
    env.badge = std::make_shared<TqNullBadgeSink>();
    env.notifier = std::make_shared<TqNullDesktopNotifier>();
    env.urlIngress = std::make_shared<TqNullUrlIngress>();
    env.relauncher = std::make_shared<TqNullAppRelauncher>();
    env.makeLoginWindow = [](std::function<void()> onClosed) {
        return std::make_unique<LoginWindowController>(LoginViewController::Environment::standard(),
                                                       std::move(onClosed));
    };
    env.makeMainWindow = [] {
        return std::make_unique<TqMainWindowController>(TqMainWindowServices::standard());
    };
    env.initLogger = [] { TqLoggerCenter::initLoggerCenter(); };
    env.setLoggerSerInfo = [](const std::shared_ptr<TqOrganization>& profile) {
        TqLoggerCenter::setSerInfo(profile);
    };
    env.downloadFilesPath = [] {
        // A folder the user chose is looked at as it is: made again here, it
        // could never be found gone. The desktop's download folder is made
        // when missing, as whoever needs it would.
        TqPlatMgr& platforms = TqPlatMgr::instance();
        return platforms.isDownloadPathChosen() ? platforms.downloadFilesPathAsSet()
                                                : platforms.downloadFilesPath();
    };
    env.setDownloadFilesPath = [](const std::string& path) {
        TqPlatMgr::instance().setDownloadFilesPath(path);
    };
    // The error_code form does not throw: a folder that cannot be examined counts as missing, and
    // so does an empty path.
    env.folderExists = [](const std::string& path) {
        std::error_code error;
        return !path.empty() && std::filesystem::is_directory(path, error);
    };
    env.startFolderAccess = [](const std::string& path) {
        TqSecurityScopedBookmarks::instance()
            .BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
    };
    env.stopFolderAccess = [](const std::string& path) {
        TqSecurityScopedBookmarks::instance()
            .BookmarkStopAccessingSecurityScopedResourceWithFilePath(path);
    };
    env.showResetDownloadPathWindow = [](QWidget* mainWindow) {
        TqResetDownloadPathWindowController::showResetDownloadPathWindow(mainWindow);
    };
    env.clearWebCaches = [] {};
    env.logPath = [] { return TqPlatMgr::instance().logPath(); };
    env.quitApplication = [] { QCoreApplication::quit(); };
    return env;
}

// The object has to belong to a shared_ptr from the start: weak_from_this() on one that does not
// gives an empty pointer, and each callback made from it would silently do nothing.
std::shared_ptr<AppDelegate> AppDelegate::create(Environment environment) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(environment)));
}

AppDelegate::AppDelegate(Environment environment) : env_(std::move(environment)) {}

// Uninstalls only itself. When a delegate has been replaced, its successor is already installed by
// the time this runs and must stay.
AppDelegate::~AppDelegate() {
    if (TqAppShell::installed() == this) {
        TqAppShell::install(nullptr);
    }
}

AppDelegate* AppDelegate::sharedInstance() { return sharedDelegate().get(); }

// Installing comes first for two reasons: get() would give null after the move, and the assignment
// may destroy the previous delegate, whose destructor would clear the shell if it were still the
// installed one.
void AppDelegate::setSharedInstance(std::shared_ptr<AppDelegate> delegate) {
    TqAppShell::install(delegate.get());
    sharedDelegate() = std::move(delegate);
}

// --- Start-up and shutdown ----------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching() {
    if (env_.initLogger) {
        env_.initLogger();
    }
}

// The notification goes out last, so its observers find the business layer started and the login
// window made.
void AppDelegate::applicationDidFinishLaunching() {
    // Later launches hand their URLs (or a plain "open again") over here.
    env_.urlIngress->setReceiver(
        [weak = weak_from_this()](const TqUrlIngress::Arguments& arguments) {
            if (auto self = weak.lock()) {
                self->handleLaunchArguments(arguments);
            }
        });
    registBadge();
    env_.business->start(std::make_shared<TqShellHooksWhileAlive>(weak_from_this()), env_.notifier);
    showLoginWindow();
    TqNotificationCenter::defaultCenter().post(kTqApplicationDidFinishLaunchingNotification);
}

// Each argument with "://" in it is taken as a URL. One that handleUrl() drops still counts as a
// URL, so the window is not brought forward for it; an empty list, or options alone, acts as a
// plain reopen.
void AppDelegate::handleLaunchArguments(const std::vector<std::string>& arguments) {
    bool anyUrl = false;
    for (const auto& argument : arguments) {
        if (argument.find("://") != std::string::npos) {
            anyUrl = true;
            handleUrl(argument);
        }
    }
    if (!anyUrl) {
        applicationShouldHandleReopen();
    }
}

void AppDelegate::applicationShouldHandleReopen() { trayIconActived(); }

void AppDelegate::applicationWillTerminate() {
    if (terminated_) {
        return;
    }
    // Set before any work, because waitForLogouts() runs an event loop in which a second call
    // could arrive.
    terminated_ = true;
    // The windows close while the organisations are still signed in, so
    // that what they keep on closing (a chat's draft) is stored.
    if (mainWindow_ && mainWindow_->window()) {
        mainWindow_->window()->hide();
    }
    removeStatusBar();
    logoutApp();
    // Pairs with the access started in checkDownloadPath(). The remembered path is used, not the
    // present setting, which may have been cleared or changed since.
    if (mainWindow_ && !accessedDownloadPath_.empty() && env_.stopFolderAccess) {
        env_.stopFolderAccess(accessedDownloadPath_);
    }
    if (env_.clearWebCaches) {
        env_.clearWebCaches();
    }
    // The key is stored and synchronised before the relaunch, so that the new process finds it
    // when it starts. The flag itself was set by enableNewLoginWithExit().
    if (bExitWithNewLogin_) {
        bExitWithNewLogin_ = false;
        env_.defaults->setInteger(kLoginAfterExitKey, 1);
        env_.defaults->synchronize();
        env_.relauncher->relaunch();
    }
    TqNotificationCenter::defaultCenter().post(kTqApplicationWillTerminateNotification);
}

// The blocking form, for the shutdown: returns once the logouts are answered or the bound has
// passed, and only then clears the delivered notifications.
void AppDelegate::logoutApp() {
    waitForLogouts();
    env_.notifier->removeAllDeliveredNotifications();
}

void AppDelegate::logoutApp(std::function<void()> done) {
    // The same logouts and bound as the shutdown's, without a loop of their
    // own: whatever asked goes on from `done`, once.
    struct Pending {
        bool finished = false;
        TqTimerHandle bound;
        std::function<void()> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    // Holds Pending weakly and leaves ownership to the two callbacks below. The delegate is weak
    // too: if it has gone, the notifications are skipped but `done` still runs.
    const auto finish = [weak = weak_from_this(), weakPending = std::weak_ptr<Pending>(pending)] {
        const auto running = weakPending.lock();
        // The answer and the bound can both arrive; exchange() marks the first and makes the
        // second return here, so `done` runs once.
        if (!running || std::exchange(running->finished, true)) {
            return;
        }
        running->bound.cancel();
        if (const auto self = weak.lock()) {
            self->env_.notifier->removeAllDeliveredNotifications();
        }
        // Taken out of Pending before the call, so what it captured is released when it returns.
        // The delegate's lock has ended by now, so `done` may let go of the delegate.
        if (auto done = std::exchange(running->done, nullptr)) {
            done();
        }
    };
    // Held by the business layer's answer and by the bound's firing, which
    // both go once one of them has run.
    env_.business->logoutAllOrganizations([pending, finish] { finish(); });
    // The business layer may answer before logoutAllOrganizations() returns, for instance with
    // nobody signed in. A timer set after that would have no one left to cancel it.
    if (!pending->finished) {
        pending->bound = TqClock::shared().scheduleAfter(env_.logoutBound, TqMainThread::executor(),
                                                         [pending, finish] { finish(); });
    }
}

void AppDelegate::waitForLogouts() {
    // The logout frames get a short while to leave; the loop keeps the
    // main queue running meanwhile, where their answers arrive.
    auto answered = std::make_shared<bool>(false);
    // Shared with `finish` through a weak pointer: an answer that comes after the bound, when this
    // method has returned, finds no loop and does nothing harmful.
    auto loop = std::make_shared<QEventLoop>();
    const auto finish = [answered, weakLoop = std::weak_ptr<QEventLoop>(loop)] {
        *answered = true;
        if (auto running = weakLoop.lock()) {
            running->quit();
        }
    };
    env_.business->logoutAllOrganizations(finish);
    // quit() on a loop that is not yet running is lost, so after an immediate answer exec() would
    // sit until the bound.
    if (*answered) {
        return;
    }
    // Without the bound, one organisation that never answers would hold up the quit for good.
    const TqTimerHandle bound =
        TqClock::shared().scheduleAfter(env_.logoutBound, TqMainThread::executor(), finish);
    loop->exec();
}

void AppDelegate::terminateApp() {
    // Set before the dialogs are rejected, since their answers can run code that calls
    // enableNewLoginWithExit().
    quitting_ = true;
    // Open modal dialogs are ended first, so that the quit is not held up.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
            dialog->reject();
        }
    }
    if (env_.quitApplication) {
        env_.quitApplication();
    }
}

// Only sets a flag, which applicationWillTerminate() reads; it therefore has to be called before
// terminateApp().
void AppDelegate::enableNewLoginWithExit() {
    // A prompt that the quit itself closed (it answers as cancelled) does
    // not turn a quit already asked for into a new login.
    if (quitting_) {
        TQLOG_INFO("new login after exit not set: the application is already quitting");
        return;
    }
    bExitWithNewLogin_ = true;
}

// --- Windows ------------------------------------------------------------------------

void AppDelegate::makeLoginWindowOnce() {
    if (loginWindow_) {
        return;
    }
    loginWindow_ = env_.makeLoginWindow([weak = weak_from_this()] {
        auto self = weak.lock();
        // Closing the login window quits only while there is no main window. Once there is one,
        // the login was for a further organisation and the application goes on.
        if (self && !self->mainWindow_) {
            self->terminateApp();
        }
    });
}

void AppDelegate::showLoginWindow() {
    makeLoginWindowOnce();
    loginWindow_->showLoginWindow();
}

void AppDelegate::showLoginWindow(const std::shared_ptr<LocalOrganization>& org) {
    makeLoginWindowOnce();
    loginWindow_->loginSpecificOrg(org);
}

// Can be called for every login. Only the first call gets past the early return below, so the
// notification handlers, the placing of the window and the download check happen once. Without an
// organisation the domain is empty.
void AppDelegate::showMainWindow(const std::shared_ptr<LocalOrganization>& org) {
    const std::string domain = org ? org->domain() : std::string();
    createStatusBar();
    if (loginWindow_) {
        loginWindow_->dismissLoginWindow();
    }
    if (mainWindow_) {
        mainWindow_->switchMainWindowOrg(domain);
        return;
    }
    env_.notifier->setShouldPresent([weak = weak_from_this()] {
        auto self = weak.lock();
        // With the delegate gone nobody can tell what is on screen, so the notification is shown.
        return !self || self->shouldPresentNotification();
    });
    env_.notifier->setActivationHandler(
        [weak = weak_from_this()](const TqNotificationActivation& activation) {
            if (auto self = weak.lock()) {
                self->didActivateNotification(activation);
            }
        });
    mainWindow_ = env_.makeMainWindow();
    if (QWidget* window = mainWindow_->window()) {
        // A window with a title area of its own moves by that area alone.
        if (qobject_cast<TqResizableWindow*>(window) == nullptr) {
            TqUIUtils::setFullSizeContentViewWindow(window);
        }
        if (const QScreen* screen = window->screen()) {
            // move() places the frame, so the frame's rectangle is centred, within the area that
            // panels leave free. With 1920x1040 free at 0,0 and a frame of 1000x700, the top left
            // corner lands at 460,170.
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window->show();
        window->raise();
        window->activateWindow();
    }
    mainWindow_->switchMainWindowOrg(domain);
    downloadCheck_ = TqClock::shared().scheduleAfter(
        env_.downloadCheckDelay, TqMainThread::executor(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->checkDownloadPath();
            }
        });
}

// Access is started before the folder is looked at, so that one which needs it is not taken for
// gone. For a missing folder the stored path is cleared before the user is asked, and an empty
// path counts as missing.
void AppDelegate::checkDownloadPath() {
    const std::string path = env_.downloadFilesPath ? env_.downloadFilesPath() : std::string();
    if (env_.startFolderAccess) {
        env_.startFolderAccess(path);
        accessedDownloadPath_ = path;
    }
    if (env_.folderExists && !env_.folderExists(path)) {
        TQLOG_WARN("the download folder is gone; asking for a new one");
        if (env_.setDownloadFilesPath) {
            env_.setDownloadFilesPath("");
        }
        if (env_.showResetDownloadPathWindow) {
            env_.showResetDownloadPathWindow(mainWindow_ ? mainWindow_->window() : nullptr);
        }
    }
}

// The event is posted after the switch, so the chat opens with its organisation already in front.
// It is posted under the domain even when there is no main window.
void AppDelegate::openChatWithInfo(const TqOpenConversationEvent& info,
                                   const std::shared_ptr<LocalOrganization>& org) {
    const std::string domain = org ? org->domain() : std::string();
    trayIconActived();
    if (mainWindow_) {
        mainWindow_->switchMainWindowOrg(domain);
    }
    TqNotification::post(domain, info);
}

// Does nothing until there is a main window. The login window is raised second, as raising the
// main window afterwards would cover it.
void AppDelegate::trayIconActived() {
    if (!mainWindow_ || !mainWindow_->window()) {
        return;
    }
    QWidget* window = mainWindow_->window();
    window->show();
    window->raise();
    window->activateWindow();
    // A login under way stays in front of the main window.
    if (loginWindow_ && loginWindow_->window() && loginWindow_->window()->isVisible()) {
        loginWindow_->window()->raise();
        loginWindow_->window()->activateWindow();
    }
}

bool AppDelegate::isAcitiveVisibleView(const QWidget* view) const {
    if (!view || !view->isVisible() ||
        QGuiApplication::applicationState() != Qt::ApplicationActive) {
        return false;
    }
    // Qt counts a minimised window as visible, so that state has to be asked for separately.
    const QWidget* window = view->window();
    return window && window->isVisible() && !window->isMinimized();
}

void AppDelegate::redirectNSLogToLocalFolder() {
    // Flushed first, so that text still buffered goes to the old destination and not into the log
    // file.
    std::fflush(stdout);
    std::fflush(stderr);
    const auto folder = env_.logPath ? env_.logPath() : std::string();
    if (folder.empty()) {
        return;
    }
    tq::shell::redirectStreams(std::filesystem::path(folder), std::time(nullptr), STDOUT_FILENO,
                               STDERR_FILENO);
}

// --- URLs ---------------------------------------------------------------------------

void AppDelegate::handleUrl(const std::string& url) {
    TQLOG_INFO("handleAppleEvent urlString:%s", tq::shell::shortenedForLog(url).c_str());
    const auto dialogId = tq::shell::dialogIdFromUrl(url, env_.business->knownDomains());
    if (!dialogId) {
        TQLOG_WARN("URL dropped: no dialog id of the user's organisations");
        return;
    }
    // openDialogByWebUrl() is called without the id, which reaches it through this key. Stored
    // before the check below, the id of a link opened during login is kept until there is a main
    // window.
    env_.defaults->setString(kWebUrlDialogIdKey, *dialogId);
    if (!mainWindow_) {
        return;
    }
    trayIconActived();
    const auto org = env_.business->localOrganization(tq::shell::domainOfDialogId(*dialogId));
    // An organisation without an account, or whose user name is still empty, is not switched to;
    // the dialog request below is made all the same.
    if (org && !org->userMyName().empty()) {
        mainWindow_->switchMainWindowOrg(org->domain());
    }
    mainWindow_->openDialogByWebUrl();
}

// --- Status item and badge ------------------------------------------------------------

void AppDelegate::registBadge() {
    env_.unread->registerUnReadCalculatorDelegate(
        weak_from_this(), TqUnReadCalculator::kNotifyOthers, std::string(), 0);
}

void AppDelegate::onUnreadNumChanged(std::uint64_t total, std::int32_t, const std::string&,
                                     std::int32_t) {
    setDockUnReadCount(total);
}

// Zero clears the title instead of showing "0"; 12 gives "12".
void AppDelegate::setDockUnReadCount(std::uint64_t count) {
    setStatusTitle(count == 0 ? std::string() : std::to_string(count));
}

// The badge gets the title whether or not there is a status item.
void AppDelegate::setStatusTitle(const std::string& title) {
    if (env_.statusIndicator->exists()) {
        env_.statusIndicator->setTitle(QString::fromStdString(title));
    }
    env_.badge->setBadgeLabel(title);
}

bool AppDelegate::hasStatusItem() const { return env_.statusIndicator->exists(); }

// showMainWindow() calls this each time, so an item that is already there is kept with its
// handler.
void AppDelegate::createStatusBar() {
    if (env_.statusIndicator->exists()) {
        return;
    }
    env_.statusIndicator->create(tq::images::imgStatusbarOnline());
    env_.statusIndicator->setActivated([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->trayIconActived();
        }
    });
}

void AppDelegate::removeStatusBar() {
    if (env_.statusIndicator->exists()) {
        env_.statusIndicator->remove();
    }
}

// --- Notifications --------------------------------------------------------------------

bool AppDelegate::shouldPresentNotification() const {
    // Shown unless the user can be looking at the main window: an active application whose window
    // is hidden or minimised still gets the notification.
    const QWidget* window = mainWindow_ ? mainWindow_->window() : nullptr;
    return QGuiApplication::applicationState() != Qt::ApplicationActive || !window ||
           !window->isVisible() || window->isMinimized();
}

void AppDelegate::didActivateNotification(const TqNotificationActivation& activation) {
    const UserNotification& note = activation.notification;
    const std::string domain = note.domain.value_or("");
    const auto org = env_.business->localOrganization(domain);
    if (!org) {
        // Nothing of an organisation without an account is sent, read or
        // switched to.
        TQLOG_WARN("notification of an organisation without account");
        trayIconActived();
        return;
    }
    const std::string dialogId = note.dialogId.value_or("");
    const std::int32_t dialogType = note.dialogType.value_or(0);
    // A reply is handled without opening the chat or raising the window. A blank one sends
    // nothing, yet the dialog is still marked as read and its unread count refreshed, as the user
    // has plainly seen it.
    if (activation.kind == TqNotificationActivation::Kind::Reply) {
        TqModelConversation conversation;
        conversation.dialogId = dialogId;
        conversation.dialogType = dialogType;
        if (const std::string text = trimmedReply(activation.response); !text.empty()) {
            env_.business->sendText(text, dialogId, dialogType, org);
        }
        env_.business->markDialogBeenRead(dialogId, org);
        TqNotification::post(
            org->domain(),
            TqUpdateConversationEvent{{conversation}, TqConversationUpdate::unreadCounts});
        return;
    }
    TqOpenConversationEvent info;
    info.dialogId = note.dialogId.value_or("");
    info.dialogType = note.dialogType.value_or(0);
    info.name = note.name;
    info.photoResId = note.photoResId;
    info.isNeedScrollToVisible = true;
    openChatWithInfo(info, org);
    env_.notifier->removeDeliveredNotification(activation.id);
}

// --- ShellHooks: the main window's part ---------------------------------------------------

void AppDelegate::createChatViewControllerOrg(const std::string& domain) {
    // This hook and the three after it are dropped while there is no main window, since the
    // business layer is started before one is made.
    if (mainWindow_) {
        mainWindow_->createChatViewControllerOrg(domain);
    }
}

void AppDelegate::updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) {
    if (mainWindow_) {
        mainWindow_->updateOrgOnlineStatus(org);
    }
}

void AppDelegate::checkNeedUpdateTime() {
    if (mainWindow_) {
        mainWindow_->checkNeedUpdateTime();
    }
}

void AppDelegate::removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) {
    if (mainWindow_) {
        mainWindow_->removePlatformTabOrg(org);
    }
}

// Buttons are added in the order given. runModal() holds the caller until the alert is answered,
// and its result is passed on unchanged.
std::int32_t AppDelegate::runInfoAlert(const std::string& message, const std::string& info,
                                       const std::vector<std::string>& buttons) {
    auto alert = TqAlert::alertInfoWithMessage(QString::fromStdString(message),
                                               QString::fromStdString(info));
    for (const auto& title : buttons) {
        alert->addButtonWithTitle(QString::fromStdString(title));
    }
    return alert->runModal();
}

void AppDelegate::setLoggerSerInfo(const std::shared_ptr<TqOrganization>& profile) {
    if (env_.setLoggerSerInfo) {
        env_.setLoggerSerInfo(profile);
    }
}
