#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqSubscription.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqHotkeyRegistrar.h"
#include "UI/Main/TqPlatformSwitchWindowController.h"
#include "UI/Main/TqPlatformTabView.h"
#include "UI/Main/TqShellWindows.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/Settings/TqSettingsServices.h"

class LocalOrganization;
class QAction;
class QGridLayout;
class TqBackgroundColorView;
class TqMainWindowServices;
class TqRespQueryUpdatePackage;
class TqStateButton;
class TqViewController;

// The rules of the main window that need no widget.
struct TqMainWindowRules {
    // Seconds from `now` to the next local midnight by the local time zone's
    // rules (daylight-saving changes included), rounded up; a full day at
    // midnight itself.
    static std::int64_t secondsToNextLocalMidnight(TqClock::WallTime now);
    // Whether `now` falls on a later local calendar day than `last`.
    static bool isLaterLocalDay(TqClock::WallTime last, TqClock::WallTime now);
    // Whether the offered version is newer than the own one: the major
    // versions compared number by number ("4.0.10" > "4.0.9"), then the
    // minor ones as numbers. A version that does not read as numbers is
    // never newer.
    static bool isNewerVersion(const std::string& major, const std::string& minor,
                               const std::string& ownMajor, const std::string& ownMinor);
    // The host of an http or https package address; none for any other.
    static std::optional<std::string> openableAddressHost(const std::string& address);
    // The prompt's message and informative text.
    static std::string updateMessage(const std::string& major, const std::string& minor,
                                     const std::string& ownMajor, const std::string& ownMinor);
    static std::string updateInfo(const std::optional<std::string>& packageDesc,
                                  const std::optional<std::string>& host);
};

// The organisation strip's background: a light grey over what lies under it.
class TqPlatformGroundView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QColor kColor{230, 230, 234, 217};  // alpha 0.85

    explicit TqPlatformGroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The main window: made at the first shown login and kept until the
// process ends (closing it only hides it).
//
// - One module column (MainTabController) and one set of module views per
//   organisation, made on first need and kept alive, hidden while their
//   organisation is not current; switching back shows an organisation as
//   it was left.
// - The organisation strip above the content exists only when two or more
//   organisations were listed when the window was made; it holds the
//   organisation tab bar (installed by installPlatformTabView) and the
//   switch button.
// - The offline indicator: a critical toast in a frameless child window
//   over the top edge, at most one, only for the current organisation,
//   shown only while the window is.
// - "NFCTimeChanged" at every local midnight (timer on the clock seam) and
//   when a login finds the day changed.
// - The two global hot keys through the hot-key registrar; the capture's
//   only while a capture window is installed (TqScreenCapture.h).
// - A forced logout logs out, tells the server's reason and quits.
// - An update prompt for a client version newer than the own one.
// - "NFCOpenConversation" for the current organisation selects its chat tab.
//
// GUI thread only.
class TqMainWindowController final : public QObject,
                                     public TqShellMainWindow,
                                     public MainTabControllerDelegate,
                                     public TqSettingsMainWindowHost,
                                     public TqPlatformTabViewDelegate,
                                     public TqPlatformSwitchDelegate {
    Q_OBJECT

public:
    static constexpr int kTitleBarHeight = 44;
    static constexpr int kStripHeight = 40;
    static constexpr int kTabBarHeight = 28;
    static constexpr int kTabBarRightInset = 46;
    static constexpr QColor kContentColor{246, 246, 249};
    static constexpr std::chrono::milliseconds kUpdateDelay{1000};
    static constexpr std::int64_t kUpdateQuietMillis = 86'400'000;
    static constexpr int kIndicatorOverlap = 6;
    static constexpr std::int32_t kHotKeyScreenCapture = 0;
    static constexpr std::int32_t kHotKeyOpenTuqora = 1;

    // How the organisation tab bar of the strip is driven (all optional).
    struct PlatformTabHooks {
        std::function<void(const std::shared_ptr<LocalOrganization>&)> addTab;
        std::function<void(const std::shared_ptr<LocalOrganization>&)> removeTab;
        std::function<void(const std::shared_ptr<LocalOrganization>&)> selectTab;
    };

    explicit TqMainWindowController(std::shared_ptr<TqMainWindowServices> services);
    ~TqMainWindowController() override;

    // --- TqShellMainWindow ---
    QWidget* window() override;
    void switchMainWindowOrg(const std::string& domain) override;
    void openDialogByWebUrl() override;
    void createChatViewControllerOrg(const std::string& domain) override;
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) override;
    void checkNeedUpdateTime() override;
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) override;

    // The module column of the domain, made (hidden) when missing; none for
    // an empty domain.
    MainTabController* createModuleColumn(const std::string& domain);

    // --- The organisation strip ---
    // Puts the organisation tab bar into the strip (nothing without a
    // strip; a second call replaces the first bar) and keeps its hooks.
    void installPlatformTabView(QWidget* tabBar, PlatformTabHooks hooks);
    // The tab bar's click on an organisation's tab.
    void platformTabViewDidSelect(const std::shared_ptr<LocalOrganization>& org);
    // What the switch button opens, with the middle of its lower edge on
    // the screen (the switch window unless set otherwise).
    void setSwitchOrgHandler(std::function<void(QPoint anchor)> handler) {
        switchOrgHandler_ = std::move(handler);
    }
    void btnSwitchOrgPress();
    // Closes the switch window open and opens a new one at the anchor.
    void showSwitchOrgWindow(QPoint anchor);
    TqPlatformSwitchWindowController* switchWindowController() const {
        return switchWindowController_.get();
    }

    // --- TqPlatformTabViewDelegate ---
    void platformTabViewDidSelecedAtIndex(TqPlatformTabView& bar, int index,
                                          const std::shared_ptr<LocalOrganization>& org) override;
    // --- TqPlatformSwitchDelegate (switchMainWindowOrg above) ---
    void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) override;

    // --- Settings ---
    // Registers a hot key of type 0 (screen capture) or 1 (show or hide the
    // window); true when the new one is registered. The new one is
    // registered before the old one goes; a failure keeps the old one.
    // Without a capture window a capture text is only checked (true when
    // it names a key): it is grabbed once a capture comes.
    bool registerHotKey(const std::string& text, int type) override;
    std::optional<QRect> mainWindowFrame() override;
    // Opens the settings of the current organisation (Ctrl+, and the
    // settings buttons).
    void showPreferences();

    // --- MainTabControllerDelegate ---
    void tabItemDidChanged(const std::string& identifier, const std::string& domain) override;

    // --- Hot-key actions ---
    void screenCaptureInvoked();
    void openTuqoraInvoked();

    // --- State, for the delegate's operations and tests ---
    const std::optional<std::string>& currentOrgKey() const { return currentOrgKey_; }
    MainTabController* tabController() const { return tabController_; }
    MainTabController* tabControllerOf(const std::string& domain) const;
    // The module of the identifier of the domain, when made.
    TqViewController* moduleOf(const std::string& domain, const std::string& identifier) const;
    std::size_t moduleCount() const;
    TqResizableWindow* resizableWindow() const { return window_; }
    QWidget* mainTabPlaceHolder() const { return mainTabPlaceHolder_; }
    TqBackgroundColorView* contentPlaceHolder() const { return contentPlaceHolder_; }
    // The content area's distance from the window's top.
    int layoutContentTop() const;
    TqPlatformGroundView* platformStrip() const { return strip_; }
    QWidget* platformTabSlot() const { return tabSlot_; }
    TqStateButton* switchButton() const { return switchButton_; }
    QWidget* statusWindow() const { return statusWindow_; }
    QAction* preferencesAction() const { return preferencesAction_; }
    std::optional<TqHotkeyRegistrar::HotKeyId> hotKey(std::int32_t type) const;
    std::int64_t lastTimeMillis() const { return lastTime_; }
    bool hasMidnightTimer() const { return timer_.isScheduled(); }
    // The delay of the midnight timer when it was last started.
    std::int64_t midnightDelaySeconds() const { return midnightDelay_; }

    // Shows the update prompt of the account's update answer now.
    void showUpdateWindow(const std::shared_ptr<LocalOrganization>& org);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<LocalOrganization> switchInnerMainWindowOrg(const std::string& domain);
    void createPlatformStrip();
    void addPlatformTabOrg(const std::shared_ptr<LocalOrganization>& org);
    std::map<std::string, std::unique_ptr<TqViewController>>& getModuleContainerDict(
        const std::string& domain);
    void showModuleView(const std::string& identifier, const std::string& domain);
    void scheduleUpdateWindow(const std::shared_ptr<LocalOrganization>& org);
    void startCheckTimeTimer();
    void doCheckTimeOut();
    void placeStatusWindow();
    void removeStatusWindow();
    void onForceLogout(const std::string& reason);
    bool installHotKey(const std::string& text, std::int32_t type, bool announce);
    void onUpdatePackage(const std::shared_ptr<const TqRespQueryUpdatePackage>& update);
    // Grabs the capture hot key when a capture window is installed and
    // lets go of it when none is.
    void screenCaptureInstallChanged();

    std::shared_ptr<TqMainWindowServices> services_;
    QPointer<TqResizableWindow> window_;
    QGridLayout* grid_ = nullptr;
    // Each stacks its views in one cell (pinned to the whole area).
    QGridLayout* columnsGrid_ = nullptr;
    QGridLayout* modulesGrid_ = nullptr;
    QGridLayout* slotGrid_ = nullptr;
    QWidget* mainTabPlaceHolder_ = nullptr;
    TqBackgroundColorView* contentPlaceHolder_ = nullptr;
    TqPlatformGroundView* strip_ = nullptr;
    QWidget* tabSlot_ = nullptr;
    QPointer<QWidget> platformTabView_;
    PlatformTabHooks platformTabHooks_;
    TqStateButton* switchButton_ = nullptr;
    std::function<void(QPoint)> switchOrgHandler_;
    std::unique_ptr<TqPlatformSwitchWindowController> switchWindowController_;
    QAction* preferencesAction_ = nullptr;

    std::optional<std::string> currentOrgKey_;
    MainTabController* tabController_ = nullptr;
    std::map<std::string, std::unique_ptr<MainTabController>> tabViewDic_;
    std::map<std::string, std::map<std::string, std::unique_ptr<TqViewController>>> containerDic_;

    std::optional<TqHotkeyRegistrar::HotKeyId> shortcutScreenCapture_;
    std::optional<TqHotkeyRegistrar::HotKeyId> shortcutOpenTuqora_;

    QPointer<QWidget> statusWindow_;
    TqTimerHandle timer_;
    std::int64_t lastTime_ = 0;
    std::int64_t midnightDelay_ = 0;
    std::vector<TqTimerHandle> updateTimers_;

    TqSubscription forceLogout_;
    // A forced logout's flow has started (it ends with the application).
    bool forcedLogoutRunning_ = false;
    TqSubscription updatePackage_;
    TqSubscription openConversation_;
    TqSubscription captureInstalled_;
};
