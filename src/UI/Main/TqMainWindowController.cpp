/*
 * Runs the main window: it shows one organisation at a time, each with a column of tabs and its
 * own set of modules, all built on demand and kept afterwards. A switch sets currentOrgKey_, shows
 * that domain's column, and the tab changes reported to tabItemDidChanged then make or show the
 * module view. The columns share one grid cell and the modules another, so visibility alone
 * decides what is on screen. Around that it handles the offline indicator, a timer for local
 * midnight, two system-wide hot keys, forced logout and update notices. Delayed work runs on the
 * main thread and checks first that the controller still exists.
 */
#include "UI/Main/TqMainWindowController.h"

#include <QtCore/QEvent>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/ShellHooks.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqScreenCapture.h"
#include "UI/Main/TqChatModule.h"
#include "UI/Main/TqMainWindowServices.h"
#include "UI/Main/TqShellEvents.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqHotkeyKeys.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 640;
constexpr int kMinimumWidth = 720;
constexpr int kMinimumHeight = 480;
// Size and margins of the switch button, which eventFilter puts in place from the strip's right
// and bottom edges.
constexpr int kSwitchWidth = 26;
constexpr int kSwitchHeight = 24;
constexpr int kSwitchBottom = 3;
constexpr int kSwitchRight = 20;
constexpr QColor kDividerColor(0, 0, 0, 8);  // alpha 0.03

// The four places take the offered major and minor version first and the running ones second, in
// the order updateMessage passes them.
const char* const kUpdateFormat =
    "Tuqora最新版本V%@(%@)发布了，您现在的版本是V%@(%@)，是否要立即更新？";

// Fills the "%@" of a format in order.
std::string fillFormat(const std::string& format, const std::vector<std::string>& values) {
    // Only the format is searched, not the text already filled in, so a value that itself contains
    // "%@" goes through unchanged. Places without a value become empty and surplus values are
    // dropped.
    std::string out;
    std::size_t from = 0;
    std::size_t next = 0;
    for (std::size_t at = format.find("%@"); at != std::string::npos;
         at = format.find("%@", from)) {
        out.append(format, from, at - from);
        out += next < values.size() ? values[next++] : std::string();
        from = at + 2;
    }
    out.append(format, from, std::string::npos);
    return out;
}

// Every part of a dotted version as a number; none when a part is not.
std::optional<std::vector<std::uint64_t>> versionNumbers(const std::string& text) {
    // "5.12" gives {5, 12}. An empty text, an empty part as in "5." or "5..1", a sign, a letter or
    // a number too large for 64 bits gives none, so callers can tell "unreadable" from version 0.
    std::vector<std::uint64_t> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = text.find('.', from);
        const std::string part =
            text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character that is not a digit and still reports success,
        // so "3b" is caught only by checking that the whole part was used.
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            return std::nullopt;
        }
        parts.push_back(value);
        if (dot == std::string::npos) {
            return parts;
        }
        from = dot + 1;
    }
}

// -1, 0 or 1 as a is older than, the same as or newer than b (shorter
// versions count their missing parts as 0).
int compareNumbers(std::vector<std::uint64_t> a, std::vector<std::uint64_t> b) {
    // Padding makes 5.2 equal to 5.2.0. The vectors then compare part by part as numbers, so 5.9
    // is older than 5.10, which a text comparison would get the wrong way round.
    const std::size_t size = std::max(a.size(), b.size());
    a.resize(size, 0);
    b.resize(size, 0);
    return a < b ? -1 : (a == b ? 0 : 1);
}

std::tm localTime(TqClock::WallTime time) {
    // Rounded down first, because the standard leaves it open whether to_time_t rounds or
    // truncates fractions; 23:59:59.9 must not end up on the next day.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

std::int64_t TqMainWindowRules::secondsToNextLocalMidnight(TqClock::WallTime now) {
    // mktime normalises the date, so day 32 of a month becomes the 1st of the next and no calendar
    // arithmetic is needed here.
    std::tm next = localTime(now);
    next.tm_mday += 1;
    next.tm_hour = 0;
    next.tm_min = 0;
    next.tm_sec = 0;
    // The zone's rules decide whether that midnight is summer or winter time.
    next.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&next);
    const auto delay = std::chrono::system_clock::from_time_t(midnight) - now;
    // Rounded up so that the timer does not fire just before midnight: at 23:59:30.4 the 29.6
    // seconds left become 30. The floor of 1 keeps a timer armed on the result from firing at
    // once.
    return std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(delay).count());
}

// Compares year and day of the year, not elapsed time: 23:59 to 00:01 counts as a later day, 00:01
// to 23:59 does not. A clock set back to an earlier day gives false.
bool TqMainWindowRules::isLaterLocalDay(TqClock::WallTime last, TqClock::WallTime now) {
    const std::tm a = localTime(last);
    const std::tm b = localTime(now);
    return std::pair(b.tm_year, b.tm_yday) > std::pair(a.tm_year, a.tm_yday);
}

// The major version decides, and the minor one counts only when the majors are equal: 5.2 (30) is
// newer than 5.2.0 (9), but 5.1 (99) is not newer than 5.2 (1). A version that has to be compared
// and cannot be read makes the answer false, so a malformed notice offers nothing.
bool TqMainWindowRules::isNewerVersion(const std::string& major, const std::string& minor,
                                       const std::string& ownMajor, const std::string& ownMinor) {
    const auto offered = versionNumbers(major);
    const auto own = versionNumbers(ownMajor);
    if (!offered || !own) {
        return false;
    }
    if (const int order = compareNumbers(*offered, *own); order != 0) {
        return order > 0;
    }
    const auto offeredMinor = versionNumbers(minor);
    const auto ownMinorNumbers = versionNumbers(ownMinor);
    return offeredMinor && ownMinorNumbers && compareNumbers(*offeredMinor, *ownMinorNumbers) > 0;
}

// Doubles as the test whether an address may be opened: a host comes back only for a well-formed
// http or https address, and showUpdateWindow takes none as "do not open".
std::optional<std::string> TqMainWindowRules::openableAddressHost(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        return std::nullopt;
    }
    return url.host().toStdString();
}

std::string TqMainWindowRules::updateMessage(const std::string& major, const std::string& minor,
                                             const std::string& ownMajor,
                                             const std::string& ownMinor) {
    // With 5.2, 30, 5.1 and 9 the text names V5.2(30) as the new version and V5.1(9) as the
    // running one.
    return fillFormat(tq::uiText(kUpdateFormat).toStdString(), {major, minor, ownMajor, ownMinor});
}

std::string TqMainWindowRules::updateInfo(const std::optional<std::string>& packageDesc,
                                          const std::optional<std::string>& host) {
    std::string info;
    if (packageDesc) {
        info = fillFormat(tq::uiText("更新日志：\n%@").toStdString(), {*packageDesc});
    }
    if (host) {
        // The blank line goes in only when the release notes stand above it, so an address on its
        // own starts at the top.
        info += (info.empty() ? "" : "\n\n") +
                fillFormat(tq::uiText("下载地址：%@").toStdString(), {*host});
    }
    return info;
}

// ---------------------------------------------------------------------------
// The strip's background

TqPlatformGroundView::TqPlatformGroundView(QWidget* parent) : QWidget(parent) {}

void TqPlatformGroundView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), kColor);
}

// ---------------------------------------------------------------------------
// The window

TqMainWindowController::TqMainWindowController(std::shared_ptr<TqMainWindowServices> services)
    : services_(std::move(services)) {
    window_ = new TqResizableWindow;
    window_->setObjectName(QStringLiteral("TqMainWindowController"));
    window_->setWindowTitle(TqUIUtils::appDisplayName());
    window_->setTitleBarHeight(kTitleBarHeight);
    window_->resize(kDefaultWidth, kDefaultHeight);
    window_->setMinimumSize(kMinimumWidth, kMinimumHeight);
    // eventFilter keeps the offline indicator in step with the window's moves, resizes, hiding and
    // showing.
    window_->installEventFilter(this);

    grid_ = new QGridLayout(window_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    mainTabPlaceHolder_ = new QWidget;
    mainTabPlaceHolder_->setObjectName(QStringLiteral("mainTabPlaceHolder"));
    mainTabPlaceHolder_->setFixedWidth(MainTabController::kColumnWidth);
    columnsGrid_ = new QGridLayout(mainTabPlaceHolder_);
    columnsGrid_->setContentsMargins(0, 0, 0, 0);
    contentPlaceHolder_ = new TqBackgroundColorView;
    contentPlaceHolder_->setObjectName(QStringLiteral("contentPlaceHolder"));
    contentPlaceHolder_->setBackgroundColor(kContentColor);
    modulesGrid_ = new QGridLayout(contentPlaceHolder_);
    modulesGrid_->setContentsMargins(0, 0, 0, 0);
    // The tab column spans both rows on the left; on the right, row 0 is for the organisation
    // strip and row 1 for the content. Without a strip, row 0 has no height and the content
    // reaches the top.
    grid_->addWidget(mainTabPlaceHolder_, 0, 0, 2, 1);
    grid_->addWidget(contentPlaceHolder_, 1, 1);
    grid_->setRowStretch(1, 1);
    grid_->setColumnStretch(1, 1);

    switchOrgHandler_ = [this](QPoint anchor) { showSwitchOrgWindow(anchor); };
    createPlatformStrip();

    // Takes the capture combination only if a capture is already available. The observer below
    // repeats the call when one is installed later.
    screenCaptureInstallChanged();
    // Not announced, since this only puts the stored setting into force. If the combination is
    // refused, the slot stays empty and the window works without it.
    installHotKey(services_->openTuqoraShortcut(), kHotKeyOpenTuqora, false);
    captureInstalled_ = TqNotification::observe<TqScreenCaptureInstalledEvent>(
        [this](const TqScreenCaptureInstalledEvent&) { screenCaptureInstallChanged(); });

    forceLogout_ =
        TqNotification::observe<TqForceLogoutEvent>([this](const TqForceLogoutEvent& event) {
            onForceLogout(event.notification ? event.notification->reason.value_or("")
                                             : std::string());
        });
    updatePackage_ = TqNotification::observe<TqUpdatePackageEvent>(
        [this](const TqUpdatePackageEvent& event) { onUpdatePackage(event.update); });
    openConversation_ = TqNotification::observe<TqOpenConversationEvent>(
        [this](const TqOpenConversationEvent&, const std::string& domain) {
            // A request for an organisation that is not on screen is ignored here; it does not
            // switch the window.
            if (currentOrgKey_ == domain && tabController_ != nullptr) {
                tabController_->selectChatTab();
            }
        });

    // No application menu on this desktop: the preferences are a window
    // action.
    preferencesAction_ = new QAction(tq::uiText("偏好设置…"), window_);
    preferencesAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferencesAction_->setShortcutContext(Qt::WindowShortcut);
    // With no menu holding it, the action has to be attached to the window, or its shortcut would
    // not be listened for.
    window_->addAction(preferencesAction_);
    connect(preferencesAction_, &QAction::triggered, this, [this] { showPreferences(); });

    // The window buttons above everything made so far.
    window_->setTitleBarHeight(kTitleBarHeight);
}

TqMainWindowController::~TqMainWindowController() {
    removeStatusWindow();
    switchWindowController_.reset();
    // A grab outliving its window would take the combination from every
    // program for nothing.
    for (auto* slot : {&shortcutScreenCapture_, &shortcutOpenTuqora_}) {
        if (*slot) {
            services_->hotkeys().unregisterHotKey(**slot);
        }
    }
    // Cuts the columns off from this controller before they are destroyed, so that none of them
    // reports a tab change while the maps are being emptied.
    for (auto& [domain, column] : tabViewDic_) {
        column->setTabDelegate(nullptr);
    }
    // The window owns the views of the columns and modules; the controllers
    // go first, each leaving its view to the window, then the window.
    containerDic_.clear();
    tabViewDic_.clear();
    // The window may already be gone, and strip_ with it as its child, so both are touched only
    // while window_ is still set. The filters come off first because deleting a window can deliver
    // further events, which would run eventFilter in the middle of the teardown.
    if (window_) {
        window_->removeEventFilter(this);
        if (strip_ != nullptr) {
            strip_->removeEventFilter(this);
        }
        delete window_.data();
    }
}

QWidget* TqMainWindowController::window() { return window_; }

int TqMainWindowController::layoutContentTop() const { return contentPlaceHolder_->y(); }

// --- The organisation strip ------------------------------------------------------

void TqMainWindowController::createPlatformStrip() {
    // With fewer than two accounts there is nothing to switch between and no strip is made.
    // tabSlot_ and platformTabView_ then stay null, and the tab functions below quietly do
    // nothing.
    if (strip_ != nullptr || services_->allOrganizations().size() < 2) {
        return;
    }
    strip_ = new TqPlatformGroundView;
    strip_->setObjectName(QStringLiteral("platformStrip"));
    strip_->setFixedHeight(kStripHeight);
    // The strip has no layout: eventFilter places its children at each resize. It uses
    // switchButton_ and tabSlot_ without a check, so both must exist before the strip is first
    // shown.
    strip_->installEventFilter(this);
    grid_->addWidget(strip_, 0, 1);

    switchButton_ = new TqStateButton(strip_);
    switchButton_->setImgNormal(tq::images::imgPlatformSwitchNormal());
    switchButton_->setImgHighlighted(tq::images::imgPlatformSwitchHover());
    switchButton_->setHover(false);
    switchButton_->resize(kSwitchWidth, kSwitchHeight);
    switchButton_->setToolTip(tq::uiText("切换组织"));
    connect(switchButton_, &QAbstractButton::clicked, this, [this] { btnSwitchOrgPress(); });

    tabSlot_ = new QWidget(strip_);
    tabSlot_->setObjectName(QStringLiteral("platformTabSlot"));
    slotGrid_ = new QGridLayout(tabSlot_);
    slotGrid_->setContentsMargins(0, 0, 0, 0);

    // Made after the tab slot, so it is stacked above it: the line covers the strip's last pixel
    // row, which the slot also reaches.
    auto* divider = new TqBackgroundColorView(strip_);
    divider->setObjectName(QStringLiteral("platformDivider"));
    divider->setBackgroundColor(kDividerColor);

    auto* bar = new TqPlatformTabView(services_->platformOrgServices(), tabSlot_);
    bar->setObjectName(QStringLiteral("platformTabView"));
    bar->setDelegate(this);
    // The hooks are stored apart from the bar, and installPlatformTabView can delete the bar for
    // another one, so they hold a pointer that turns null with it.
    const QPointer<TqPlatformTabView> tabs(bar);
    installPlatformTabView(bar, {[tabs](const std::shared_ptr<LocalOrganization>& org) {
                                     if (tabs) {
                                         tabs->addTabWithOrg(org);
                                     }
                                 },
                                 [tabs](const std::shared_ptr<LocalOrganization>& org) {
                                     if (tabs) {
                                         tabs->removeTabWithOrg(org);
                                     }
                                 },
                                 [tabs](const std::shared_ptr<LocalOrganization>& org) {
                                     if (tabs) {
                                         tabs->selectTabWithOrg(org);
                                     }
                                 }});
}

void TqMainWindowController::installPlatformTabView(QWidget* tabBar, PlatformTabHooks hooks) {
    if (tabSlot_ == nullptr || tabBar == nullptr) {
        return;
    }
    // A different bar replaces the old one, which is deleted. Installing the same bar again keeps
    // the widget and only exchanges the hooks.
    if (platformTabView_ && platformTabView_ != tabBar) {
        delete platformTabView_.data();
    }
    platformTabView_ = tabBar;
    platformTabHooks_ = std::move(hooks);
    slotGrid_->addWidget(tabBar, 0, 0);
    // A widget added to a parent that is already visible does not appear at once by itself.
    tabBar->show();
}

void TqMainWindowController::addPlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) {
    // The hook can get the same organisation more than once: a switch to a new one comes through
    // here from createModuleColumn and again from switchMainWindowOrg.
    if (org && platformTabView_ && platformTabHooks_.addTab) {
        platformTabHooks_.addTab(org);
    }
}

void TqMainWindowController::removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) {
    if (org && platformTabView_ && platformTabHooks_.removeTab) {
        platformTabHooks_.removeTab(org);
    }
}

void TqMainWindowController::platformTabViewDidSelect(
    const std::shared_ptr<LocalOrganization>& org) {
    if (!org) {
        return;
    }
    const std::string domain = org->domain();
    // An organisation comes back when the window has moved to another one, and the click is then
    // done. Null while a column is on screen is taken as a click on the organisation already
    // shown.
    if (switchInnerMainWindowOrg(domain) || tabController_ == nullptr) {
        return;
    }
    // A second click on the current organisation's tab.
    if (tabController_->isChatTabSelected()) {
        // Goes straight to tabItemDidChanged, which finds the chat module already showing and
        // scrolls to the next unread conversation.
        tabItemDidChanged(MainTabController::kChatTab, domain);
    } else {
        tabController_->selectChatTab();
    }
}

void TqMainWindowController::btnSwitchOrgPress() {
    if (switchButton_ == nullptr || tabSlot_ == nullptr || !switchOrgHandler_) {
        return;
    }
    // Under the strip's lower edge, 13 right of the tab bar's end: the
    // middle of the switch button's width.
    switchOrgHandler_(TqPlatformSwitchWindowController::anchorUnder(*tabSlot_));
}

void TqMainWindowController::showSwitchOrgWindow(QPoint anchor) {
    // The earlier pop-up is closed before its controller is replaced, so a second press does not
    // leave two of them open.
    if (switchWindowController_ && switchWindowController_->window() != nullptr) {
        switchWindowController_->window()->close();
    }
    switchWindowController_ =
        std::make_unique<TqPlatformSwitchWindowController>(services_->platformOrgServices(), this);
    switchWindowController_->showSwitchOrgWindow(anchor, window_);
}

void TqMainWindowController::platformTabViewDidSelecedAtIndex(
    TqPlatformTabView&, int, const std::shared_ptr<LocalOrganization>& org) {
    platformTabViewDidSelect(org);
}

void TqMainWindowController::showLoginWindow(const std::shared_ptr<LocalOrganization>& org) {
    services_->showLoginWindow(org);
}

// --- Organisations -------------------------------------------------------------------

void TqMainWindowController::switchMainWindowOrg(const std::string& domain) {
    // For switches that do not start in the tab bar, so the bar is brought into line afterwards; a
    // click in the bar goes to switchInnerMainWindowOrg directly. Null, as for an empty or already
    // current domain, leaves the bar as it is.
    const auto org = switchInnerMainWindowOrg(domain);
    if (!org) {
        return;
    }
    addPlatformTabOrg(org);
    if (platformTabView_ && platformTabHooks_.selectTab) {
        platformTabHooks_.selectTab(org);
    }
}

std::shared_ptr<LocalOrganization> TqMainWindowController::switchInnerMainWindowOrg(
    const std::string& domain) {
    if (domain.empty() || currentOrgKey_ == domain) {
        return nullptr;
    }
    // The old column has to be hidden while tabController_ still points to it; after the
    // reassignment below this function has no other hold on it.
    if (tabController_ != nullptr) {
        tabController_->setRootViewHidden(true);
    }
    services_->setCurrentOrganization(domain);
    // Set before a column is made or shown, because tabItemDidChanged compares against it: a tab
    // reported for a domain that is not yet current would have its module made but left hidden.
    currentOrgKey_ = domain;
    getModuleContainerDict(domain);
    const auto org = services_->currentOrganization();
    if (MainTabController* existing = tabControllerOf(domain)) {
        tabController_ = existing;
        tabController_->setRootViewHidden(false);
        updateOrgOnlineStatus(org);
    } else {
        // Null when the domain has no local account. currentOrgKey_ then already names the domain
        // while no column is shown, which is why users of tabController_ test it first.
        tabController_ = createModuleColumn(domain);
        if (tabController_ != nullptr) {
            tabController_->setRootViewHidden(false);
        }
    }
    // onUpdatePackage only stores a notice for an organisation in the background; its alert gets
    // scheduled here, once that organisation comes on screen.
    if (org && org->updateInfo()) {
        scheduleUpdateWindow(org);
    }
    return org;
}

void TqMainWindowController::createChatViewControllerOrg(const std::string& domain) {
    // Prepares the column and its chat tab without switching: the column stays hidden until
    // switchInnerMainWindowOrg shows it.
    createModuleColumn(domain);
}

MainTabController* TqMainWindowController::createModuleColumn(const std::string& domain) {
    if (domain.empty()) {
        return nullptr;
    }
    const auto org = services_->localOrganization(domain);
    if (!org) {
        TQLOG_WARN("no account of domain:%s: no module column", domain.c_str());
        return nullptr;
    }
    // Comes before the check for an existing column, so the tab is also asked for when the column
    // was made earlier.
    addPlatformTabOrg(org);
    if (MainTabController* existing = tabControllerOf(domain)) {
        return existing;
    }
    auto column = std::make_unique<MainTabController>(services_);
    column->setSvrOrg(org);
    columnsGrid_->addWidget(column->view(), 0, 0);
    // The columns lie in the same grid cell, so a new one starts hidden and the switch decides
    // when it shows.
    column->setRootViewHidden(true);
    column->setTabDelegate(this);
    // Moving the unique_ptr into the map does not move the column itself, so this pointer stays
    // valid. The column is stored and has its delegate before the chat tab is selected, so that
    // whatever the selection sets off finds it registered.
    MainTabController* made = column.get();
    tabViewDic_[domain] = std::move(column);
    made->selectChatTab();
    return made;
}

MainTabController* TqMainWindowController::tabControllerOf(const std::string& domain) const {
    const auto found = tabViewDic_.find(domain);
    return found != tabViewDic_.end() ? found->second.get() : nullptr;
}

// --- Modules ---------------------------------------------------------------------------

std::map<std::string, std::unique_ptr<TqViewController>>&
TqMainWindowController::getModuleContainerDict(const std::string& domain) {
    // Makes an empty entry for a domain seen for the first time. References into a std::map
    // survive later insertions, so tabItemDidChanged can hold on to this one while other domains
    // are added. moduleOf looks up with find instead and adds nothing.
    return containerDic_[domain];
}

TqViewController* TqMainWindowController::moduleOf(const std::string& domain,
                                                   const std::string& identifier) const {
    const auto modules = containerDic_.find(domain);
    if (modules == containerDic_.end()) {
        return nullptr;
    }
    const auto found = modules->second.find(identifier);
    return found != modules->second.end() ? found->second.get() : nullptr;
}

std::size_t TqMainWindowController::moduleCount() const {
    std::size_t count = 0;
    for (const auto& [domain, modules] : containerDic_) {
        count += modules.size();
    }
    return count;
}

void TqMainWindowController::tabItemDidChanged(const std::string& identifier,
                                               const std::string& domain) {
    if (domain.empty()) {
        return;
    }
    // A module is made the first time its tab is reported, even for an organisation in the
    // background. Only the current organisation may change what is on screen.
    const bool current = currentOrgKey_ == domain;
    auto& modules = getModuleContainerDict(domain);
    if (const auto found = modules.find(identifier); found != modules.end()) {
        if (!current) {
            return;
        }
        QWidget* view = found->second->view();
        // The chat tab was chosen while its module is already showing, which means "next unread".
        // isVisibleTo looks only at the widgets up to the window, so the test also holds while the
        // window itself is hidden.
        if (identifier == MainTabController::kChatTab && !view->isHidden() &&
            view->isVisibleTo(window_)) {
            // A cast across to an interface the module may implement next to TqViewController; a
            // module without it is simply shown again.
            if (auto* chat = dynamic_cast<TqChatModule*>(found->second.get())) {
                chat->scrollToUnReadChat();
            }
        }
        showModuleView(identifier, domain);
        return;
    }
    // When no module comes back, nothing is stored and the view on screen stays. The next report
    // of the same tab asks again.
    auto module = services_->makeModule(identifier);
    if (!module) {
        return;
    }
    module->setSvrOrg(services_->localOrganization(domain));
    QWidget* view = module->view();
    modulesGrid_->addWidget(view, 0, 0);
    // Hidden explicitly, because Qt would otherwise show a widget added to the layout of a visible
    // parent, here on top of the current module in the same cell.
    view->setHidden(true);
    modules[identifier] = std::move(module);
    if (current) {
        showModuleView(identifier, domain);
    }
}

void TqMainWindowController::showModuleView(const std::string& identifier,
                                            const std::string& domain) {
    // Goes through the modules of every organisation, not just this one, since they share one cell
    // and the view to be hidden may belong to the organisation left behind.
    for (const auto& [moduleDomain, modules] : containerDic_) {
        for (const auto& [moduleIdentifier, module] : modules) {
            module->view()->setVisible(moduleDomain == domain && moduleIdentifier == identifier);
        }
    }
}

void TqMainWindowController::openDialogByWebUrl() {
    if (!currentOrgKey_) {
        return;
    }
    // Does nothing as long as the current organisation's chat module has not been made; the
    // request is not remembered here.
    if (auto* chat =
            dynamic_cast<TqChatModule*>(moduleOf(*currentOrgKey_, MainTabController::kChatTab))) {
        chat->openWebUrlDialogId();
    }
}

// --- Offline indicator -------------------------------------------------------------------

void TqMainWindowController::updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) {
    if (!org || !currentOrgKey_ || org->domain() != *currentOrgKey_) {
        return;
    }
    if (org->userStatus() == LocalOrganization::kOnline) {
        removeStatusWindow();
        return;
    }
    // Only a logged-out state brings up the indicator. A status that is neither online nor logged
    // out leaves things as they are, and an indicator already there is not made twice.
    if (org->userStatus() != LocalOrganization::kLoggedOut || statusWindow_) {
        return;
    }
    // A tool window of its own, since it reaches above the main window's top edge where a child
    // widget would be clipped. Having window_ as parent keeps it tied to that window, and the
    // flags and attributes keep it from taking the keyboard focus.
    auto* indicator =
        new QWidget(window_, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                 Qt::NoDropShadowWindowHint);
    indicator->setObjectName(QStringLiteral("offlineIndicator"));
    indicator->setAttribute(Qt::WA_TranslucentBackground);
    indicator->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* toast = new TqToastGeneralView(TqToastGeneralView::kCritical,
                                         tq::uiText("网络异常，请检查您的网络设置"), indicator, 0);
    indicator->resize(toast->size());
    toast->move(0, 0);
    statusWindow_ = indicator;
    placeStatusWindow();
    // It belongs to the window: shown with it, never on its own.
    if (window_ && window_->isVisible() && !window_->isMinimized()) {
        indicator->show();
    }
}

void TqMainWindowController::placeStatusWindow() {
    if (!statusWindow_ || !window_) {
        return;
    }
    // Centred over the window, its lower edge just below the window's top.
    const QRect frame = window_->geometry();
    // For a window at x 100 that is 960 wide and an indicator 300 wide, x becomes 100 + 330 = 430.
    // The lower edge lies kIndicatorOverlap below the window's top, whatever the indicator's
    // height.
    const QSize size = statusWindow_->size();
    statusWindow_->move(frame.x() + (frame.width() - size.width()) / 2,
                        frame.y() + kIndicatorOverlap - size.height());
}

void TqMainWindowController::removeStatusWindow() {
    if (statusWindow_) {
        statusWindow_->close();
        // The guarded pointer turns null with the deletion, which lets updateOrgOnlineStatus build
        // a new indicator at the next logout.
        delete statusWindow_.data();
    }
}

bool TqMainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.data() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The indicator is a separate top-level window, so it does not follow the main window by
        // itself.
        placeStatusWindow();
    }
    // The offline indicator hides and shows with the window (also when the
    // window is minimised and restored).
    if (watched == window_.data() && statusWindow_ &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        if (event->type() == QEvent::Show) {
            // Placed before it becomes visible, so that it does not appear in an old spot and then
            // jump.
            placeStatusWindow();
        }
        statusWindow_->setVisible(event->type() == QEvent::Show);
    }
    if (watched == strip_ && event->type() == QEvent::Resize) {
        // On a strip 800 wide the button starts at 800 - 20 - 26 = 754. The tab slot's width stops
        // at 0 when the strip is narrower than the inset.
        const int width = strip_->width();
        switchButton_->move(width - kSwitchRight - kSwitchWidth,
                            kStripHeight - kSwitchBottom - kSwitchHeight);
        tabSlot_->setGeometry(0, kStripHeight - kTabBarHeight,
                              std::max(0, width - kTabBarRightInset), kTabBarHeight);
        // No member holds the divider, so it is found by the object name given in
        // createPlatformStrip; the two names must stay the same.
        if (auto* divider = strip_->findChild<QWidget*>(QStringLiteral("platformDivider"))) {
            divider->setGeometry(0, kStripHeight - 1, width, 1);
        }
    }
    // The events are only observed here; the base class lets them go on to the widget.
    return QObject::eventFilter(watched, event);
}

// --- Midnight ------------------------------------------------------------------------------

void TqMainWindowController::startCheckTimeTimer() {
    TqClock& clock = TqClock::shared();
    // Remembers the moment of arming. checkNeedUpdateTime compares the current day with it, and 0
    // stands for a timer that was never started.
    lastTime_ = clock.wallMillis();
    midnightDelay_ = TqMainWindowRules::secondsToNextLocalMidnight(clock.wallNow());
    // Fires once, for the next midnight only. doCheckTimeOut arms the one after, with a freshly
    // computed delay, as a day with a clock change does not last 24 hours.
    timer_ = clock.scheduleAfter(std::chrono::seconds(midnightDelay_), TqMainThread::executor(),
                                 [self = QPointer<TqMainWindowController>(this)] {
                                     if (self) {
                                         self->doCheckTimeOut();
                                     }
                                 });
}

void TqMainWindowController::doCheckTimeOut() {
    TQLOG_INFO("notify time changed");
    TqNotification::post("", TqTimeChangedEvent{});
    // The call may come from checkNeedUpdateTime while the old timer is still pending; left
    // running, it would announce the change a second time.
    timer_.cancel();
    startCheckTimeTimer();
}

void TqMainWindowController::checkNeedUpdateTime() {
    // The first call starts the timer. Later calls catch a midnight that the timer has not
    // reported yet: armed at 23:50 and checked at 00:10, the change is announced now and the timer
    // armed anew.
    if (lastTime_ == 0) {
        startCheckTimeTimer();
        return;
    }
    const TqClock::WallTime last{std::chrono::milliseconds(lastTime_)};
    if (TqMainWindowRules::isLaterLocalDay(last, TqClock::shared().wallNow())) {
        doCheckTimeOut();
    }
}

// --- Hot keys --------------------------------------------------------------------------------

bool TqMainWindowController::registerHotKey(const std::string& text, int type) {
    // True in this case says only that the text can be parsed, not that the combination is held.
    if (type == kHotKeyScreenCapture && !services_->hasScreenCapture()) {
        // Kept for the capture to come (the settings store it); grabbed
        // once a capture is installed.
        return tq::hotkey::parseHotkeyText(text).has_value();
    }
    return installHotKey(text, type, true);
}

void TqMainWindowController::screenCaptureInstallChanged() {
    if (services_->hasScreenCapture()) {
        // An install event can come when the combination is already held; it is then kept rather
        // than registered again.
        if (!shortcutScreenCapture_) {
            installHotKey(services_->screenCaptureShortcut(), kHotKeyScreenCapture, false);
        }
        return;
    }
    // Nothing captures: the combination goes back to the other programs.
    if (shortcutScreenCapture_) {
        services_->hotkeys().unregisterHotKey(*shortcutScreenCapture_);
        shortcutScreenCapture_.reset();
    }
}

std::optional<QRect> TqMainWindowController::mainWindowFrame() {
    if (!window_) {
        return std::nullopt;
    }
    return window_->geometry();
}

bool TqMainWindowController::installHotKey(const std::string& text, std::int32_t type,
                                           bool announce) {
    std::optional<TqHotkeyRegistrar::HotKeyId>* slot = nullptr;
    std::function<void()> action;
    // The registrar keeps the action and runs it at later presses, so it goes through a guarded
    // pointer rather than a bare this.
    const QPointer<TqMainWindowController> self(this);
    if (type == kHotKeyOpenTuqora) {
        slot = &shortcutOpenTuqora_;
        action = [self] {
            if (self) {
                self->openTuqoraInvoked();
            }
        };
    } else if (type == kHotKeyScreenCapture) {
        slot = &shortcutScreenCapture_;
        action = [self] {
            if (self) {
                self->screenCaptureInvoked();
            }
        };
    } else {
        // An unknown type is turned away before anything is registered.
        return false;
    }
    const auto registered = services_->hotkeys().registerHotKey(text, std::move(action));
    if (!registered) {
        return false;
    }
    // The old combination is given up only after the new one has been granted. If the new one is
    // refused, the function has already returned and the old one keeps working.
    if (*slot) {
        services_->hotkeys().unregisterHotKey(**slot);
    }
    *slot = registered;
    // Posted only for changes through registerHotKey, not when the constructor or an install event
    // puts the stored setting into force.
    if (announce && type == kHotKeyScreenCapture) {
        TqNotification::post("", TqShortcutModifyEvent{"ScreenCapture"});
    }
    return true;
}

std::optional<TqHotkeyRegistrar::HotKeyId> TqMainWindowController::hotKey(std::int32_t type) const {
    return type == kHotKeyOpenTuqora      ? shortcutOpenTuqora_
           : type == kHotKeyScreenCapture ? shortcutScreenCapture_
                                          : std::nullopt;
}

// The hot key's capture goes to the chat pane on screen, if one is.
void TqMainWindowController::screenCaptureInvoked() {
    services_->startScreenCapture(
        tq::guarded(this, [this](const QImage& image, const QByteArray& png) {
            // The organisation is looked up when the capture arrives, not when the key is pressed,
            // so the picture goes to the chat that is current by then. A null image is dropped.
            if (!currentOrgKey_ || image.isNull()) {
                return;
            }
            if (auto* chat = dynamic_cast<TqChatModule*>(
                    moduleOf(*currentOrgKey_, MainTabController::kChatTab))) {
                chat->onEndCapture(image, png);
            }
        }));
}

void TqMainWindowController::openTuqoraInvoked() {
    if (!window_) {
        return;
    }
    // The hot key toggles: it hides the window only when it is both visible and active. A window
    // behind others is brought to the front instead.
    if (window_->isVisible() && window_->isActiveWindow()) {
        window_->hide();
        return;
    }
    // show() alone would leave a minimised window minimised.
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TqMainWindowController::showPreferences() {
    // Without a current organisation the settings open with none.
    services_->openSettings(currentOrgKey_ ? services_->localOrganization(*currentOrgKey_)
                                           : nullptr);
}

// --- Forced logout and updates ----------------------------------------------------------------

// One flow at a time: a second organisation forced out meanwhile (two at
// once) is logged out by the first flow, and its alert would only stack.
// Nothing waits inside the notification: each step goes on from the answer
// of the one before, to the quit.
void TqMainWindowController::onForceLogout(const std::string& reason) {
    if (forcedLogoutRunning_) {
        TQLOG_INFO("forced logout: one is already under way");
        return;
    }
    // Not reset in this flow, which ends with the application quitting.
    forcedLogoutRunning_ = true;
    // The steps hold the services themselves and not this controller, so the flow reaches the quit
    // even if the window goes away in between.
    const auto services = services_;
    services->logoutApp([services, reason] {
        services->showForcedLogoutAlert(reason, [services] { services->terminateApp(); });
    });
}

void TqMainWindowController::onUpdatePackage(
    const std::shared_ptr<const TqRespQueryUpdatePackage>& update) {
    if (!update || !update->updatePackageInfo) {
        return;
    }
    const std::string domain = update->updatePackageInfo->recordDomain.value_or("");
    const auto org = services_->localOrganization(domain);
    if (!org) {
        TQLOG_WARN("update notice dropped: no account of domain:%s", domain.c_str());
        return;
    }
    // The account keeps its own copy of the answer. For an organisation in the background this is
    // all that happens now; switchInnerMainWindowOrg schedules the alert later.
    org->setUpdateInfo(std::make_shared<TqRespQueryUpdatePackage>(*update));
    if (currentOrgKey_ == domain) {
        scheduleUpdateWindow(org);
    }
}

void TqMainWindowController::scheduleUpdateWindow(const std::shared_ptr<LocalOrganization>& org) {
    // Handles of timers that have already fired are dropped here, so the list holds little more
    // than the pending ones.
    std::erase_if(updateTimers_, [](const TqTimerHandle& timer) { return !timer.isScheduled(); });
    updateTimers_.push_back(TqClock::shared().scheduleAfter(
        kUpdateDelay, TqMainThread::executor(),
        [self = QPointer<TqMainWindowController>(this), weak = std::weak_ptr(org)] {
            if (auto account = weak.lock(); self && account) {
                self->showUpdateWindow(account);
            }
        }));
}

void TqMainWindowController::showUpdateWindow(const std::shared_ptr<LocalOrganization>& org) {
    // Read again when the timer fires, so a notice that arrived during the delay replaces the one
    // that scheduled it.
    const auto answer = org ? org->updateInfo() : nullptr;
    if (!answer || !answer->updatePackageInfo) {
        return;
    }
    const TqModelUpdatePackageInfo& package = *answer->updatePackageInfo;
    const std::int64_t now = TqClock::shared().wallMillis();
    const std::int64_t shown = org->updateShowTime();
    // A time of 0 means the alert was not shown yet. The quiet period comes before any look at the
    // package, so it holds back forced updates as well.
    if (shown > 0 && now - shown < kUpdateQuietMillis) {
        return;
    }
    const std::string major = package.versionMajor.value_or("");
    const std::string minor = package.versionMin.value_or("");
    const std::string ownMajor = services_->versionMajor();
    const std::string ownMinor = services_->versionMin();
    // Applies to forced updates too: one that is not newer than the running version is only
    // logged.
    if (!TqMainWindowRules::isNewerVersion(major, minor, ownMajor, ownMinor)) {
        TQLOG_INFO("update V%s(%s)%s is not newer than V%s(%s): ignored", major.c_str(),
                   minor.c_str(), package.isForceUpdate() ? " (forced)" : "", ownMajor.c_str(),
                   ownMinor.c_str());
        return;
    }
    const std::string address = package.packageUrl.value_or("");
    const auto host = TqMainWindowRules::openableAddressHost(address);
    // A forced update that could not be fetched would only quit the
    // application again and again.
    const bool forced = package.isForceUpdate() && host.has_value();
    if (package.isForceUpdate() && !forced) {
        TQLOG_WARN("forced update without an http or https address: offered as optional");
    }
    const int chosen = services_->runUpdateAlert(
        TqMainWindowRules::updateMessage(major, minor, ownMajor, ownMinor),
        TqMainWindowRules::updateInfo(package.packageDesc, host), forced);
    // Taken after the alert has returned, so the quiet period counts from the answer, whichever
    // button was chosen.
    org->setUpdateShowTime(TqClock::shared().wallMillis());
    if (chosen != ShellHooks::kAlertFirstButton) {
        return;
    }
    if (host) {
        services_->openAddress(address);
    } else {
        TQLOG_WARN("update address not opened: not an http or https address");
    }
    // The address is handed over before the quit, so the user has the download at hand when the
    // application closes.
    if (forced) {
        services_->terminateApp();
    }
}

#include "moc_TqMainWindowController.cpp"
