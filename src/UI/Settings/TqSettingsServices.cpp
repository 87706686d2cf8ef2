/*
 * Carries out the settings and diagnostic windows' requests by passing them on to the process-wide
 * objects for settings, organisations, paths, folder bookmarks, logs and the application shell.
 * The services object keeps no state of its own: the object behind a call is looked up when the
 * call is made, so a shell or main window that appears later is picked up without any notice.
 * Requests that need the shell do nothing while none is installed. The change-password address is
 * built by a free function from the organisation's profile alone.
 */
#include "UI/Settings/TqSettingsServices.h"

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "TqDB/TqPlatMgr.h"
#include "TqLogger/TqOutputLogger.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Settings/TqInnerConfigWindowController.h"

namespace {

// Before the main window exists (or after it closed) nothing registers them.
class TqNoMainWindowHost final : public TqSettingsMainWindowHost {
public:
    // Answers false, the same result as a refused registration, so a caller handles "no main
    // window" and "hot key not accepted" in one branch.
    bool registerHotKey(const std::string&, int) override {
        TQLOG_WARN("hot key not registered: there is no main window to own it");
        return false;
    }
    std::optional<QRect> mainWindowFrame() override { return std::nullopt; }
};

class TqStandardSettingsServices final : public TqSettingsServices {
public:
    // Fetched at each use instead of being kept as a member, so making the services object does
    // not yet touch the business manager.
    TqGlobalSettingsBus& settings() { return TqBuzManager::share().globalSettingsBuz(); }

    bool isEnterSend() override { return settings().isEnterSend(); }
    void setEnterSend(bool on) override { settings().setEnterSend(on); }
    std::string openTuqoraShortcut() override { return settings().getOpenTuqoraShortcut(); }
    void setOpenTuqoraShortcut(const std::string& text) override {
        settings().setOpenTuqoraShortcut(text);
    }
    std::string screenCaptureShortcut() override { return settings().getScreenCaptureShortcut(); }
    void setScreenCaptureShortcut(const std::string& text) override {
        settings().setScreenCaptureShortcut(text);
    }
    bool msgIncommingSound() override { return settings().getMsgIncommingSound(); }
    void setMsgIncommingSound(bool on) override { settings().setMsgIncommingSound(on); }

    // The host is worked out anew on each call because the main window can come and go while the
    // services live on. Ask again for each use and do not keep the reference. The fallback is a
    // function static, so a reference to it stays valid after the return.
    TqSettingsMainWindowHost& mainWindow() override {
        static TqNoMainWindowHost none;
        const TqAppShell* shell = TqAppShell::installed();
        // The cast yields null both for a missing controller and for one of another class, so both
        // cases end at the fallback host.
        auto* main = shell != nullptr
                         ? dynamic_cast<TqMainWindowController*>(shell->mainWindowController())
                         : nullptr;
        // The two hosts are separate classes, so one side is cast to the interface they share;
        // without that the conditional has no common type.
        return main != nullptr ? static_cast<TqSettingsMainWindowHost&>(*main) : none;
    }

    void queryCardDetail(const std::shared_ptr<LocalOrganization>& org,
                         CardAnswer answer) override {
        // Covers a null organisation as well as one without a user id. The answer then runs before
        // this method returns, so a caller must be ready for its callback during the call itself.
        const auto user = org ? org->userUniId() : std::nullopt;
        if (!user) {
            answer(std::nullopt);
            return;
        }
        TqBuzManager::share().orgBuz().getBizcardDetail(*user, org, false, std::move(answer));
    }
    // Without a shell the request is dropped and the caller is not told.
    void enableNewLoginWithExit() override {
        if (auto* shell = TqAppShell::installed()) {
            shell->enableNewLoginWithExit();
        }
    }
    void terminateApp() override {
        if (auto* shell = TqAppShell::installed()) {
            shell->terminateApp();
        }
    }
    void openLinkByBrowser(const std::string& url,
                           const std::shared_ptr<LocalOrganization>& org) override {
        TqUIUtils::openLinkByBrowser(url, org, 0, std::nullopt);
    }
    void openDiagnosticWindow(const std::shared_ptr<LocalOrganization>& org,
                              QWidget* opener) override {
        // The diagnostic window is one shared object, so the organisation is set on each opening
        // and before the window is shown; otherwise it would come up with the one set last.
        auto& window = TqInnerConfigWindowController::instance();
        window.setSvrOrg(org);
        window.viewMyConfig(opener);
    }

    std::string downloadFilesPath() override { return TqPlatMgr::instance().downloadFilesPath(); }
    void setDownloadFilesPath(const std::string& path) override {
        TqPlatMgr::instance().setDownloadFilesPath(path);
    }
    void saveFolderBookmark(const std::string& path) override {
        TqSecurityScopedBookmarks::instance().saveOpenFileToBookmarkWithFilePath(path);
    }
    void startFolderAccess(const std::string& path) override {
        TqSecurityScopedBookmarks::instance()
            .BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
    }
    void stopFolderAccess(const std::string& path) override {
        TqSecurityScopedBookmarks::instance()
            .BookmarkStopAccessingSecurityScopedResourceWithFilePath(path);
    }
    void chooseFolder(const std::string& start, QWidget* window, FolderAnswer answer) override {
        // An empty start is turned into "no start folder", so the panel is not handed an empty
        // path as if it were a real one.
        TqUIUtils::openChooseFolderPanel(start.empty() ? std::nullopt : std::optional(start),
                                         std::move(answer), window);
    }

    void alertInfoRunModal(const QString& message, const QString& info) override {
        TqAlert::alertInfoRunModal(message, info);
    }

    bool outPutPtclBody() override { return settings().outPutPtclBody(); }
    void setOutPutPtclBody(bool on) override { settings().setOutPutPtclBody(on); }
    bool logLocalFile() override { return settings().logLocalFile(); }
    void setLogLocalFile(bool on) override { settings().setLogLocalFile(on); }
    void redirectLogToLocalFolder() override {
        // The redirection is done by the shell, so it needs one to be installed; the stored
        // logLocalFile setting is not changed here.
        if (auto* shell = TqAppShell::installed()) {
            shell->redirectNSLogToLocalFolder();
        }
    }
    void forceUploadLogs() override { TqOutputLogger::sharedInstance().forceUpload(); }
    void forceFullSync(const std::shared_ptr<LocalOrganization>& org) override {
        TqBuzManager::share().forceSyncData(org, {});
    }
    void showDataFolder() override {
        TqDesktopOpener::shared().reveal(TqPlatMgr::instance().appPath());
    }
};

}  // namespace

// Made on the first call and shared by all callers. The static keeps one reference for the life of
// the process, so a window that drops its own reference does not destroy the services for the
// others.
std::shared_ptr<TqSettingsServices> TqSettingsServices::standard() {
    static auto services = std::make_shared<TqStandardSettingsServices>();
    return services;
}

// Each link of the chain from organisation to profile to its info may be null, and a null is
// carried on to the one check below instead of being followed.
std::optional<std::string> tqChangePasswordUrl(const std::shared_ptr<LocalOrganization>& org) {
    const auto profile = org ? org->organization() : nullptr;
    const auto info = profile ? profile->info() : nullptr;
    // The optional is tested before it is read, and an empty server text counts as no server,
    // since the path alone would be no usable address.
    if (!info || !info->serverAttr.tuqoraWebServer || info->serverAttr.tuqoraWebServer->empty()) {
        return std::nullopt;
    }
    // The server text is used as stored and the path brings its own leading slash. With a server
    // text S and the id 42 the result is S followed by "/pc/forgetPasswd.do?orgid=42".
    return *info->serverAttr.tuqoraWebServer +
           "/pc/forgetPasswd.do?orgid=" + std::to_string(info->orgId);
}
