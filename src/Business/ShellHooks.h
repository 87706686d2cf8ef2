#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LocalOrganization;
class TqOrganization;

// What the business layer asks of the application shell and its windows:
// the application delegate, the main window, the modal alert and the
// logging set-up. The application implements it and hands it to the
// business manager; without one (no windows yet) these calls do nothing.
// Every call is made on the main thread.
class ShellHooks {
public:
    // The answer of an alert for its first button.
    static constexpr std::int32_t kAlertFirstButton = 1000;

    virtual ~ShellHooks() = default;

    // The application delegate: shows the main window (creating it on first
    // use) switched to the organisation, the login window dismissed.
    virtual void showMainWindow(const std::shared_ptr<LocalOrganization>& org) = 0;
    // The next termination launches the application again into its login
    // window.
    virtual void enableNewLoginWithExit() = 0;
    virtual void terminateApp() = 0;

    // The main window: adds the organisation's tab and pane without
    // switching to it.
    virtual void createChatViewControllerOrg(const std::string& domain) = 0;
    // Shows or removes the offline strip of the current organisation.
    virtual void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) = 0;
    // Starts the day-change timer, or runs the day-change check.
    virtual void checkNeedUpdateTime() = 0;
    virtual void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) = 0;

    // A modal informational alert (an empty message shows the application's
    // name) with the buttons in order; answers kAlertFirstButton for the
    // first, one more for each next one.
    virtual std::int32_t runInfoAlert(const std::string& message, const std::string& info,
                                      const std::vector<std::string>& buttons) = 0;

    // The logging set-up takes the report servers and the statistics switch
    // of the current organisation's profile (none: null).
    virtual void setLoggerSerInfo(const std::shared_ptr<TqOrganization>& profile) = 0;
};

// No windows: nothing is shown, and an alert is answered as if none of its
// buttons was chosen.
class TqNoShellHooks final : public ShellHooks {
public:
    void showMainWindow(const std::shared_ptr<LocalOrganization>&) override {}
    void enableNewLoginWithExit() override {}
    void terminateApp() override {}
    void createChatViewControllerOrg(const std::string&) override {}
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>&) override {}
    void checkNeedUpdateTime() override {}
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>&) override {}
    std::int32_t runInfoAlert(const std::string&, const std::string&,
                              const std::vector<std::string>&) override {
        return 0;
    }
    void setLoggerSerInfo(const std::shared_ptr<TqOrganization>&) override {}
};

// The shell as the business layer keeps it: the layer outlives the windows
// when the program ends, so it holds them without keeping them alive and
// its calls do nothing once they have gone.
class TqShellHooksWhileAlive final : public ShellHooks {
public:
    explicit TqShellHooksWhileAlive(std::weak_ptr<ShellHooks> shell) : shell_(std::move(shell)) {}

    void showMainWindow(const std::shared_ptr<LocalOrganization>& org) override {
        forward([&](ShellHooks& shell) { shell.showMainWindow(org); });
    }
    void enableNewLoginWithExit() override {
        forward([](ShellHooks& shell) { shell.enableNewLoginWithExit(); });
    }
    void terminateApp() override {
        forward([](ShellHooks& shell) { shell.terminateApp(); });
    }
    void createChatViewControllerOrg(const std::string& domain) override {
        forward([&](ShellHooks& shell) { shell.createChatViewControllerOrg(domain); });
    }
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) override {
        forward([&](ShellHooks& shell) { shell.updateOrgOnlineStatus(org); });
    }
    void checkNeedUpdateTime() override {
        forward([](ShellHooks& shell) { shell.checkNeedUpdateTime(); });
    }
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) override {
        forward([&](ShellHooks& shell) { shell.removePlatformTabOrg(org); });
    }
    std::int32_t runInfoAlert(const std::string& message, const std::string& info,
                              const std::vector<std::string>& buttons) override {
        const auto shell = shell_.lock();
        return shell ? shell->runInfoAlert(message, info, buttons) : 0;
    }
    void setLoggerSerInfo(const std::shared_ptr<TqOrganization>& profile) override {
        forward([&](ShellHooks& shell) { shell.setLoggerSerInfo(profile); });
    }

private:
    template <class Call>
    void forward(const Call& call) {
        if (const auto shell = shell_.lock()) {
            call(*shell);
        }
    }

    std::weak_ptr<ShellHooks> shell_;
};
