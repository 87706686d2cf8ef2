#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LocalOrganization;
class TqShellMainWindow;

// A conversation the main window is to open (from a notification, a URL or
// another window); posted under the organisation's domain.
struct TqOpenConversationEvent {
    static constexpr const char* kName = "NFCOpenConversation";
    std::string dialogId;
    std::int32_t dialogType = 0;
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    bool isNeedScrollToVisible = false;
    // Text put into the input box of the opened conversation.
    std::optional<std::string> message;
};

// What the windows ask of the application shell. The application object
// implements it and installs itself at start-up; each area's services seam
// is the one place that calls it, so that no window reaches the application
// object and the kit knows nothing above it. With none installed (a widget
// test, a benchmark of one window) there is no shell: callers check
// `installed()` and do without. Main thread only.
class TqAppShell {
public:
    virtual ~TqAppShell() = default;

    virtual void openChatWithInfo(const TqOpenConversationEvent& info,
                                  const std::shared_ptr<LocalOrganization>& org) = 0;
    virtual void showLoginWindow(const std::shared_ptr<LocalOrganization>& org) = 0;
    // The main window once made, or none.
    virtual TqShellMainWindow* mainWindowController() const = 0;
    // Logs out of every organisation; `done` runs once, when every logout
    // was answered or their bound passed.
    virtual void logoutApp(std::function<void()> done) = 0;
    virtual void terminateApp() = 0;
    // The next start after this quit logs in again on its own.
    virtual void enableNewLoginWithExit() = 0;
    virtual void redirectNSLogToLocalFolder() = 0;

    // The installed shell, or none.
    static TqAppShell* installed();
    // Installs `shell` (none uninstalls); the shell uninstalls itself before
    // it ends.
    static void install(TqAppShell* shell);

    // Settings the shell writes for the windows to take once.
    static constexpr const char* kWebUrlDialogIdKey = "webUrlDialogId";
    static constexpr const char* kLoginAfterExitKey = "loginAfterExit";
};
