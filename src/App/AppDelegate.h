#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/ShellHooks.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqDesktopNotifier.h"
#include "UI/Platform/TqUrlIngress.h"

class LocalOrganization;
class QWidget;
class SoundPlayer;
class TqAppRelauncher;
class TqBadgeSink;
class TqShellLoginWindow;
class TqShellMainWindow;
class TqStatusIndicator;
class TqUserDefaults;

// What the application delegate asks of the business layer, so that the
// shell can be tested with a fake in its place. standard() is the
// business manager's.
class TqShellBusiness {
public:
    virtual ~TqShellBusiness() = default;

    // Makes the business manager with the shell handed in.
    virtual void start(std::shared_ptr<ShellHooks> hooks,
                       std::shared_ptr<TqDesktopNotifier> notifier) = 0;
    virtual std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) = 0;
    // The user's organisations: the accounts, or before there are any the
    // organisation list saved for the current number.
    virtual std::vector<std::string> knownDomains() = 0;
    virtual void sendText(const std::string& text, const std::string& dialogId,
                          std::int32_t dialogType,
                          const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void markDialogBeenRead(const std::string& dialogId,
                                    const std::shared_ptr<LocalOrganization>& org) = 0;
    // `allAnswered` runs on the main queue once every logout was answered.
    virtual void logoutAllOrganizations(std::function<void()> allAnswered) = 0;

    // `sounds` plays the new-message sounds (none without).
    static std::shared_ptr<TqShellBusiness> standard(std::shared_ptr<SoundPlayer> sounds = nullptr);
};

// The application delegate: start-up and shutdown in their fixed order, the
// login and main windows (each made once and kept), the status item and
// launcher badge with the unread total, conversations opened from URLs and
// from notifications, and the shared operations other windows call through
// the shell seam (`TqAppShell`, installed with the shared instance). One per
// process (sharedInstance); everything runs on the main thread.
class AppDelegate final : public ShellHooks,
                          public TqAppShell,
                          public TqUnReadCalculatorDelegate,
                          public std::enable_shared_from_this<AppDelegate> {
public:
    // What the delegate is built on; tests hand in fakes.
    struct Environment {
        TqUserDefaults* defaults = nullptr;
        TqUnReadCalculator* unread = nullptr;
        std::shared_ptr<TqShellBusiness> business;
        std::shared_ptr<TqStatusIndicator> statusIndicator;
        std::shared_ptr<TqBadgeSink> badge;
        std::shared_ptr<TqDesktopNotifier> notifier;
        std::shared_ptr<TqUrlIngress> urlIngress;
        std::shared_ptr<TqAppRelauncher> relauncher;
        // The login window's `onClosed` quits when no main window exists.
        std::function<std::unique_ptr<TqShellLoginWindow>(std::function<void()> onClosed)>
            makeLoginWindow;
        std::function<std::unique_ptr<TqShellMainWindow>()> makeMainWindow;
        // The logging set-up of the launch.
        std::function<void()> initLogger;
        // Hands the current organisation's profile to the logging set-up.
        std::function<void(const std::shared_ptr<TqOrganization>&)> setLoggerSerInfo;
        // The download folder and where the user picks a new one (the
        // settings' reset window).
        std::function<std::string()> downloadFilesPath;
        std::function<void(const std::string&)> setDownloadFilesPath;
        std::function<bool(const std::string&)> folderExists;
        std::function<void(const std::string&)> startFolderAccess;
        std::function<void(const std::string&)> stopFolderAccess;
        // Modal to the main window given (the whole application without).
        std::function<void(QWidget* mainWindow)> showResetDownloadPathWindow;
        // Empties the web pages' caches and cookies (nothing until in-app
        // web pages exist).
        std::function<void()> clearWebCaches;
        // The log folder of the standard-stream redirection.
        std::function<std::string()> logPath;
        // Asks the application to quit (its shutdown then runs).
        std::function<void()> quitApplication;
        // How long the logouts of the shutdown may take to leave.
        std::chrono::milliseconds logoutBound{1000};
        // The delayed download-folder check after the main window is first
        // shown.
        std::chrono::milliseconds downloadCheckDelay{1000};

        // The process's business layer, settings and desktop, over the
        // given desktop layers (null ones where none is given).
        static Environment standard();
    };

    static std::shared_ptr<AppDelegate> create(Environment environment);
    // The process's delegate, set by the program before start-up and
    // installed as the windows' shell; null in tests that have none.
    static AppDelegate* sharedInstance();
    static void setSharedInstance(std::shared_ptr<AppDelegate> delegate);
    ~AppDelegate() override;

    // --- Start-up and shutdown ---
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The arguments of this launch or of a later one: every URL among them
    // goes to the URL handler; none at all brings the application forward.
    void handleLaunchArguments(const std::vector<std::string>& arguments);
    // One URL of the application's scheme.
    void handleUrl(const std::string& url);
    // A click on the status item or a new launch without URLs.
    void applicationShouldHandleReopen();

    // --- Operations of other windows ---
    void showLoginWindow();
    void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) override;
    void showMainWindow(const std::shared_ptr<LocalOrganization>& org) override;
    void openChatWithInfo(const TqOpenConversationEvent& info,
                          const std::shared_ptr<LocalOrganization>& org) override;
    void trayIconActived();
    void enableNewLoginWithExit() override;
    // Logs out of every organisation and removes the delivered
    // notifications; returns once the logouts were answered or their bound
    // passed (the shutdown's wait).
    void logoutApp();
    // The same without waiting in place: `done` runs on the main thread once
    // the logouts were answered or their bound passed, and never twice.
    void logoutApp(std::function<void()> done) override;
    void terminateApp() override;
    // The view, its ancestors and its window are shown and the application
    // is the active one.
    bool isAcitiveVisibleView(const QWidget* view) const;
    void redirectNSLogToLocalFolder() override;

    TqShellMainWindow* mainWindowController() const override { return mainWindow_.get(); }
    TqShellLoginWindow* loginWindowController() const { return loginWindow_.get(); }
    bool hasStatusItem() const;

    // --- Notifications ---
    // Banners show unless the user looks at the main window.
    bool shouldPresentNotification() const;
    void didActivateNotification(const TqNotificationActivation& activation);

    // --- TqUnReadCalculatorDelegate ---
    void onUnreadNumChanged(std::uint64_t total, std::int32_t notifyType, const std::string& domain,
                            std::int32_t tabType) override;

    // --- ShellHooks: the main window's part ---
    void createChatViewControllerOrg(const std::string& domain) override;
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) override;
    void checkNeedUpdateTime() override;
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) override;
    std::int32_t runInfoAlert(const std::string& message, const std::string& info,
                              const std::vector<std::string>& buttons) override;
    void setLoggerSerInfo(const std::shared_ptr<TqOrganization>& profile) override;

private:
    explicit AppDelegate(Environment environment);

    void makeLoginWindowOnce();
    void registBadge();
    void setDockUnReadCount(std::uint64_t count);
    void setStatusTitle(const std::string& title);
    void createStatusBar();
    void removeStatusBar();
    void checkDownloadPath();
    void waitForLogouts();

    Environment env_;
    std::unique_ptr<TqShellLoginWindow> loginWindow_;
    std::unique_ptr<TqShellMainWindow> mainWindow_;
    bool bExitWithNewLogin_ = false;
    bool terminated_ = false;
    // terminateApp asked for the quit.
    bool quitting_ = false;
    std::string accessedDownloadPath_;
    TqTimerHandle downloadCheck_;
};
