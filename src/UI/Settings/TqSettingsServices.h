#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Org/TqModelBizcardDetail.h"

class LocalOrganization;
class QWidget;

// What the settings window hands over to the main window: hot keys are
// registered through it (it owns what they do) and the settings window is
// placed against it. The main window implements it; while there is none
// the standard services answer "no main window".
class TqSettingsMainWindowHost {
public:
    virtual ~TqSettingsMainWindowHost() = default;

    // Hot-key types.
    static constexpr int kScreenCapture = 0;
    static constexpr int kShowHide = 1;

    // Registers the hot-key text for the type; on success the previous hot
    // key of the type is dropped, on failure it stays. True on success.
    virtual bool registerHotKey(const std::string& text, int type) = 0;
    // The main window's frame on screen; nothing without a main window.
    virtual std::optional<QRect> mainWindowFrame() = 0;
};

// Everything the settings and diagnostic windows use of the business layer,
// the application delegate and the desktop, so that they can be tested with
// a fake. standard() is the process's.
class TqSettingsServices {
public:
    using CardAnswer = std::function<void(std::optional<TqModelBizcardDetail>)>;
    using FolderAnswer = std::function<void(std::optional<std::string>)>;

    virtual ~TqSettingsServices() = default;

    // --- Global settings ---
    virtual bool isEnterSend() = 0;
    virtual void setEnterSend(bool enterSend) = 0;
    virtual std::string openTuqoraShortcut() = 0;
    virtual void setOpenTuqoraShortcut(const std::string& text) = 0;
    virtual std::string screenCaptureShortcut() = 0;
    virtual void setScreenCaptureShortcut(const std::string& text) = 0;
    virtual bool msgIncommingSound() = 0;
    virtual void setMsgIncommingSound(bool on) = 0;

    // --- The main window ---
    virtual TqSettingsMainWindowHost& mainWindow() = 0;

    // --- Account ---
    // The user's card from the store unless missing; answers on the main
    // queue.
    virtual void queryCardDetail(const std::shared_ptr<LocalOrganization>& org,
                                 CardAnswer answer) = 0;
    // Relaunch for a new login once the process exits, then quit.
    virtual void enableNewLoginWithExit() = 0;
    virtual void terminateApp() = 0;
    virtual void openLinkByBrowser(const std::string& url,
                                   const std::shared_ptr<LocalOrganization>& org) = 0;
    // Opens the diagnostic window for the organisation, centred on
    // `opener` (the settings window) when it was not open.
    virtual void openDiagnosticWindow(const std::shared_ptr<LocalOrganization>& org,
                                      QWidget* opener) = 0;

    // --- Download folder ---
    virtual std::string downloadFilesPath() = 0;
    // Stores the folder (with a trailing "/").
    virtual void setDownloadFilesPath(const std::string& path) = 0;
    virtual void saveFolderBookmark(const std::string& path) = 0;
    virtual void startFolderAccess(const std::string& path) = 0;
    virtual void stopFolderAccess(const std::string& path) = 0;
    // The folder chooser, window-modal on `window`, starting in `start`.
    virtual void chooseFolder(const std::string& start, QWidget* window, FolderAnswer answer) = 0;

    // --- Alerts ---
    // A modal information alert; returns once it was closed.
    virtual void alertInfoRunModal(const QString& message, const QString& info) = 0;

    // --- Diagnostics ---
    virtual bool outPutPtclBody() = 0;
    virtual void setOutPutPtclBody(bool on) = 0;
    virtual bool logLocalFile() = 0;
    virtual void setLogLocalFile(bool on) = 0;
    virtual void redirectLogToLocalFolder() = 0;
    virtual void forceUploadLogs() = 0;
    // Zeroes the organisation's fourteen synchronisation times (nothing
    // without its store) and starts a new full synchronisation.
    virtual void forceFullSync(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void showDataFolder() = 0;

    static std::shared_ptr<TqSettingsServices> standard();
};

// The address of the change-password page of the organisation: its web
// server followed by "/pc/forgetPasswd.do?orgid=" and the organisation id;
// nothing without a web server.
std::optional<std::string> tqChangePasswordUrl(const std::shared_ptr<LocalOrganization>& org);
