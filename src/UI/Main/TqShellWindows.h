#pragma once

#include <memory>
#include <string>

class LocalOrganization;
class QWidget;

// What the application delegate asks of the login window: it is made once
// and kept for the life of the process.
class TqShellLoginWindow {
public:
    virtual ~TqShellLoginWindow() = default;

    virtual QWidget* window() = 0;
    // Shows the window on its first pane.
    virtual void showLoginWindow() = 0;
    // Shows the window on the password pane set to that organisation.
    virtual void loginSpecificOrg(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void dismissLoginWindow() = 0;
};

// What the application delegate and the business layer ask of the main
// window: made at the first shown login, never replaced.
class TqShellMainWindow {
public:
    virtual ~TqShellMainWindow() = default;

    virtual QWidget* window() = 0;
    virtual void switchMainWindowOrg(const std::string& domain) = 0;
    // Has the chat tab of the current organisation open the dialog id kept
    // under "webUrlDialogId".
    virtual void openDialogByWebUrl() = 0;
    virtual void createChatViewControllerOrg(const std::string& domain) = 0;
    virtual void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void checkNeedUpdateTime() = 0;
    virtual void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) = 0;
};
