#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelOrgCard.h"

class LocalOrganization;
class QWidget;
class TqHotkeyRegistrar;
class TqPlatformOrgServices;
class TqResImageSource;
class TqUnReadCalculator;
class TqViewController;

// What the main window and its module columns use of the business layer,
// the application delegate and the windows of other areas, in one seam so
// that tests drive them with fakes. Completions run on the main thread.
class TqMainWindowServices {
public:
    virtual ~TqMainWindowServices() = default;

    // --- Organisation accounts ---
    virtual std::vector<std::shared_ptr<LocalOrganization>> allOrganizations() = 0;
    virtual std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) = 0;
    // Makes the domain current; answers its account (none when it has none).
    virtual std::shared_ptr<LocalOrganization> setCurrentOrganization(
        const std::string& domain) = 0;
    virtual std::shared_ptr<LocalOrganization> currentOrganization() = 0;

    // --- Settings ---
    virtual std::string screenCaptureShortcut() = 0;
    virtual std::string openTuqoraShortcut() = 0;
    // The client's own version: "4.0.4" and "601441".
    virtual std::string versionMajor() = 0;
    virtual std::string versionMin() = 0;

    // --- Counts and cards ---
    virtual TqUnReadCalculator& unread() = 0;
    virtual void contactInvitationUnreadCount(const std::shared_ptr<LocalOrganization>& org,
                                              std::function<void(std::int32_t)> cb) = 0;
    virtual void ownCard(const std::string& userUniId,
                         const std::shared_ptr<LocalOrganization>& org,
                         std::function<void(std::optional<TqModelOrgCard>)> cb) = 0;
    // Where the own picture comes from (none: the business layer's).
    virtual TqResImageSource* imageSource() { return nullptr; }

    // --- Application delegate ---
    // Logs out of every organisation and returns at once; `done` runs on the
    // main thread once the logouts were answered (or their time was up).
    virtual void logoutApp(std::function<void()> done) = 0;
    virtual void terminateApp() = 0;

    // --- Desktop ---
    // Shows the information alert of a forced logout, modal to the
    // application, and returns at once; `closed` runs once it was answered.
    virtual void showForcedLogoutAlert(const std::string& reason, std::function<void()> closed) = 0;
    // The modal update prompt: "立即更新", and "以后提醒" unless forced.
    // Answers 1000 for the first button.
    virtual int runUpdateAlert(const std::string& message, const std::string& info,
                               bool forced) = 0;
    // Opens an http or https address in the system browser.
    virtual void openAddress(const std::string& address) = 0;
    virtual TqHotkeyRegistrar& hotkeys() = 0;

    // --- Windows of other areas ---
    // Whether a capture window is installed (tq::installScreenCapture):
    // until one is, the capture hot key is not grabbed.
    virtual bool hasScreenCapture() = 0;
    // An interactive capture; `done` gets the picture and its PNG bytes, or
    // a null picture when the user cancelled.
    virtual void startScreenCapture(
        std::function<void(const QImage& image, const QByteArray& png)> done) = 0;
    // The user's own business card beside `rect` (in `window`'s coordinates).
    virtual void showOwnCard(const std::shared_ptr<LocalOrganization>& org, QWidget* window,
                             const QRect& rect) = 0;
    // The settings window, for that organisation.
    virtual void openSettings(const std::shared_ptr<LocalOrganization>& org) = 0;
    // The login window for an organisation chosen in the switch window.
    virtual void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) = 0;
    // What the organisation tab bar and the switch window read.
    virtual std::shared_ptr<TqPlatformOrgServices> platformOrgServices() = 0;
    // The module of a tab identifier (none for "doctab" and unknown ones).
    virtual std::unique_ptr<TqViewController> makeModule(const std::string& identifier) = 0;

    // The business manager's objects, the application delegate and the
    // desktop.
    static std::shared_ptr<TqMainWindowServices> standard();
};
