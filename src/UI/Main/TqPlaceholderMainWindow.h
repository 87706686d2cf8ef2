#pragma once

#include <QtCore/QPointer>

#include "UI/Main/TqShellWindows.h"

// The main window until the real one exists: a plain window with the
// application's name saying that the main window follows. Closing it only
// hides it.
class TqPlaceholderMainWindow final : public TqShellMainWindow {
public:
    TqPlaceholderMainWindow();
    ~TqPlaceholderMainWindow() override;

    QWidget* window() override;
    void switchMainWindowOrg(const std::string&) override {}
    void openDialogByWebUrl() override {}
    void createChatViewControllerOrg(const std::string&) override {}
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>&) override {}
    void checkNeedUpdateTime() override {}
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>&) override {}

private:
    QPointer<QWidget> window_;
};
