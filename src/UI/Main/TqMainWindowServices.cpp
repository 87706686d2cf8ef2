/*
 * Connects the main window's service seam to the running application. Account, settings and card
 * calls go through the shared business manager, while logout, quit and login go to the application
 * shell, if one is installed. Alerts, the browser, hot keys, capture and the settings window are
 * reached directly. Almost nothing is kept here: just the hot-key registrar and the organisation
 * services, made when first asked for. Each call of standard() makes a separate object, so two of
 * them share the singletons underneath but not those organisation services.
 */
#include "UI/Main/TqMainWindowServices.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqContactBus.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Controls/TqKit.h"
#include "UI/ChatHistory/TqFavoritesViewController.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/Conversation/TqConversionViewController.h"
#include "UI/Conversation/TqScreenCapture.h"
#include "UI/Main/MainTabController.h"
#include "UI/Main/TqHotkeyRegistrar.h"
#include "UI/Main/TqPlatformOrgServices.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqViewController.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqCardPopup.h"
#include "UI/Platform/TqHotkeyManager.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/Settings/TqSettingsWindowController.h"

namespace {

// The main window's hot keys as the desktop's grabs; the manager keeps them
// by the ids it hands out.
class TqDesktopHotkeyRegistrar final : public TqHotkeyRegistrar {
public:
    // Hands back just the numeric id; the hot key itself stays with the manager. The caller has to
    // keep that id, as it is the way back to the grab in unregisterHotKey. Nothing is returned
    // when the manager gives no hot key for the text.
    std::optional<HotKeyId> registerHotKey(const std::string& text,
                                           std::function<void()> invoked) override {
        const auto hotKey = manager().registerHotKeyWithString(text, nullptr, std::move(invoked));
        if (!hotKey) {
            return std::nullopt;
        }
        return hotKey->keyId();
    }
    // Finds the hot key by its id in the manager's table first. An id that is not there, such as
    // one already released, is ignored, so releasing twice does no harm.
    void unregisterHotKey(HotKeyId id) override {
        const auto& registered = manager().hotkeys();
        const auto found = registered.find(static_cast<std::uint32_t>(id));
        if (found != registered.end()) {
            // Copied out of the table, so that the argument does not refer to an entry the manager
            // may erase during the call.
            const auto hotKey = found->second;
            manager().unregisterHotKey(hotKey);
        }
    }

private:
    static TqHotkeyManager& manager() { return TqHotkeyManager::sharedHotKeyManager(); }
};

class StandardMainWindowServices final : public TqMainWindowServices {
public:
    std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() override {
        return manager().organizationMgr().allOrganizations();
    }
    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        return manager().organizationMgr().getLocalOrganizaton(domain);
    }
    std::shared_ptr<LocalOrganization> setCurrentOrganization(const std::string& domain) override {
        return manager().organizationMgr().setCurrentOrganizationWithDomain(domain);
    }
    std::shared_ptr<LocalOrganization> currentOrganization() override {
        return manager().organizationMgr().currentOrganization();
    }

    std::string screenCaptureShortcut() override {
        return manager().globalSettingsBuz().getScreenCaptureShortcut();
    }
    std::string openTuqoraShortcut() override {
        return manager().globalSettingsBuz().getOpenTuqoraShortcut();
    }
    std::string versionMajor() override { return TqGlobalSettingsBus::getVersionMajor(); }
    std::string versionMin() override { return TqGlobalSettingsBus::getVersionMin(); }

    TqUnReadCalculator& unread() override { return TqUnReadCalculator::share(); }
    void contactInvitationUnreadCount(const std::shared_ptr<LocalOrganization>& org,
                                      std::function<void(std::int32_t)> cb) override {
        manager().contactBuz().getContactInvitationUnreadCount(org, std::move(cb));
    }
    void ownCard(const std::string& userUniId, const std::shared_ptr<LocalOrganization>& org,
                 std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        manager().orgBuz().getOrgCard(userUniId, org, std::move(cb));
    }

    // Without an installed shell there is no logout to wait for, so `done` runs at once, before
    // this call returns; a flow that continues in `done` therefore still goes on. A caller must
    // have its own state ready before calling.
    void logoutApp(std::function<void()> done) override {
        if (TqAppShell* shell = TqAppShell::installed()) {
            shell->logoutApp(std::move(done));
        } else if (done) {
            done();
        }
    }
    // Does nothing without an installed shell, so a caller cannot take it that the process ends
    // here.
    void terminateApp() override {
        if (TqAppShell* shell = TqAppShell::installed()) {
            shell->terminateApp();
        }
    }

    // Ownership of the alert is given up with release() because the alert has to outlive this
    // function: held by the local pointer, it would be destroyed on return while still on the
    // screen. The handler ignores which button was pressed, as OK is the one button added.
    void showForcedLogoutAlert(const std::string& reason, std::function<void()> closed) override {
        auto alert = TqAlert::alertInfoWithMessage(QString(), QString::fromStdString(reason));
        alert->addOKButton();
        // Without a window the alert is modal to the whole application.
        alert.release()->beginSheetModal(nullptr, [closed = std::move(closed)](int) {
            if (closed) {
                closed();
            }
        });
    }
    // Blocks until the prompt is answered and passes the alert's result on unchanged.
    int runUpdateAlert(const std::string& message, const std::string& info, bool forced) override {
        auto alert = TqAlert::alertInfoWithMessage(QString::fromStdString(message),
                                                   QString::fromStdString(info));
        alert->setWindowTitle(tq::uiText("更新"));
        // Has to be added before the other button: callers know the update choice by the first
        // button's answer, 1000, so swapping the two would turn a postponement into an update.
        alert->addButtonWithTitle(tq::uiText("立即更新"));
        if (!forced) {
            alert->addButtonWithTitle(tq::uiText("以后提醒"));
        }
        return alert->runModal();
    }
    // Strict parsing makes a malformed address, for example one with a bare space, an invalid URL
    // instead of quietly repairing it. The result of opening is dropped, so the caller learns
    // nothing of a failure.
    void openAddress(const std::string& address) override {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
    }
    // The reference points into this object, so it is valid only as long as the services live.
    TqHotkeyRegistrar& hotkeys() override { return hotkeys_; }

    // Asked afresh each time, so the answer follows a capture window being installed or removed.
    bool hasScreenCapture() override { return tq::installedScreenCapture() != nullptr; }
    void startScreenCapture(std::function<void(const QImage&, const QByteArray&)> done) override {
        TqCaptureManager::sharedInstance().startCaptureWithDelegate(std::move(done));
    }
    // A null account shows no card, since its user id and name are read here.
    void showOwnCard(const std::shared_ptr<LocalOrganization>& org, QWidget* window,
                     const QRect& rect) override {
        if (!org) {
            return;
        }
        TqCardPopup::shared().showCardDetail(org, window, org->userUniId().value_or(""),
                                             org->userMyName(), std::string(), rect);
    }
    // The settings window is one shared instance that may still hold the account of an earlier
    // call, so the account is set before the page is opened.
    void openSettings(const std::shared_ptr<LocalOrganization>& org) override {
        auto& settings = TqSettingsWindowController::instance();
        settings.setSvrOrg(org);
        settings.viewMySetting();
    }
    void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) override {
        if (TqAppShell* shell = TqAppShell::installed()) {
            shell->showLoginWindow(org);
        }
    }
    // Made on the first call and kept, so later callers get the same object. There is no lock
    // around the check.
    std::shared_ptr<TqPlatformOrgServices> platformOrgServices() override {
        if (!platformOrgs_) {
            platformOrgs_ = TqPlatformOrgServices::standard();
        }
        return platformOrgs_;
    }
    // Makes a new module on every call and caches none; the caller owns it and must be ready for
    // null.
    std::unique_ptr<TqViewController> makeModule(const std::string& identifier) override {
        if (identifier == MainTabController::kChatTab) {
            return std::make_unique<TqConversionViewController>();
        }
        if (identifier == MainTabController::kContactTab) {
            return std::make_unique<TqContactsViewController>();
        }
        if (identifier == MainTabController::kFavoriteTab) {
            return std::make_unique<TqFavoritesViewController>();
        }
        // "doctab" has no module of its own: its tab stays hidden.
        return nullptr;
    }

private:
    // Fetched at each use, so making the services does not yet touch the business manager.
    static TqBuzManager& manager() { return TqBuzManager::share(); }

    TqDesktopHotkeyRegistrar hotkeys_;
    std::shared_ptr<TqPlatformOrgServices> platformOrgs_;
};

}  // namespace

std::shared_ptr<TqMainWindowServices> TqMainWindowServices::standard() {
    return std::make_shared<StandardMainWindowServices>();
}
