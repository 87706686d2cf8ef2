#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"
#include "Platform/TqSubscription.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqServiceManagerDelegate.h"

class ClientServerSyncTask;
class LocalOrganization;
class ShellHooks;
class SoundPlayer;
class TqAccountBus;
class TqActivityBus;
class TqContactBus;
class TqConversationBus;
class TqCredentialStore;
class TqDocumentBus;
class TqFavoriteBus;
class TqGlobalSettingsBus;
class TqGroupBus;
class TqOrgBus;
class TqPushTokenProvider;
class TqOrganizationManager;
class TqResourceBus;
class TqServiceManager;
class TqUnReadCalculator;
class TqUserDefaults;
class TqUserMessageBus;
class TqModelUserMessage;
class UserNotifier;

// What the business manager is built on: the layers below, the shell above
// (through ShellHooks) and the platform's stand-ins. standard() is the
// process's; tests hand in fakes.
struct TqBuzEnvironment {
    TqServiceManager* serviceManager = nullptr;
    TqUserDefaults* defaults = nullptr;
    TqPlatMgr* platMgr = nullptr;
    TqCredentialStore* credentials = nullptr;
    TqUnReadCalculator* unread = nullptr;
    // Null: no windows yet, the shell's calls do nothing.
    std::shared_ptr<ShellHooks> shell;
    // Null: no sounds.
    std::shared_ptr<SoundPlayer> sounds;
    // Asked once for the push token at creation; null asks nobody.
    std::shared_ptr<TqPushTokenProvider> pushTokens;
    // Null: no desktop notifications of new messages.
    std::shared_ptr<UserNotifier> notifier;
    // The one-line summary of a message in its notification (the UI
    // utilities'); null: its text trimmed.
    std::function<std::string(const TqModelUserMessage&)> abstractMessage;
    std::filesystem::path soundsFolder;
    std::filesystem::path extraInfoFile;
    // A new synchronisation task for each run.
    std::function<std::shared_ptr<ClientServerSyncTask>()> makeSyncTask;
    // Told the class name of each part right after it was made (tests).
    std::function<void(std::string_view className)> onPartCreated;

    // The process's layers and stand-ins, with the given shell and sounds.
    static TqBuzEnvironment standard(std::shared_ptr<ShellHooks> shell,
                                     std::shared_ptr<SoundPlayer> sounds);
};

// The one entry point of the business layer. It owns one business object
// ("bus") per area and the organisation manager, made in a fixed order, is
// the service manager's delegate (connection states, versions, folders, log
// switches), and runs the life of each organisation account: login success
// and failure, dropped and returning connections, the tenth failure, the
// exit of one organisation or the logout of all, the push token, a changed
// organisation list and the server's batch synchronisation.
//
// Public operations run on the main thread, except the delegate's, which
// the transport calls from its queues. Work that goes on later holds the
// manager weakly, and a step that finds its organisation gone (logged out
// meanwhile) is logged and skipped.
class TQ_PROGRAM_EXPORT TqBuzManager final : public TqServiceManagerDelegate,
                                             public std::enable_shared_from_this<TqBuzManager> {
public:
    // The process's manager: made on the first call (on the main thread, by
    // the application once launched) with the shell installed by then, and
    // owned by the process's core, with which it ends.
    static TqBuzManager& share();
    // What the application hands in before the first share(): the shell,
    // its sounds, its desktop notifications and the summary of a message in
    // them (the UI utilities'). The application installs an empty one as it
    // ends, so that nothing of it outlives it here.
    struct Shell {
        std::shared_ptr<ShellHooks> hooks;
        std::shared_ptr<SoundPlayer> sounds;
        std::shared_ptr<UserNotifier> notifier;
        std::function<std::string(const TqModelUserMessage&)> abstractMessage;
    };
    static void installShell(Shell shell);
    static void installShell(std::shared_ptr<ShellHooks> shell,
                             std::shared_ptr<SoundPlayer> sounds);

    // A manager over an environment, made and started: the service
    // manager's delegate, then every part in order, the batch-sync handler,
    // the observer of organisation-list changes, and the request for the
    // push token (a token that comes is stored and sent where missing).
    static std::shared_ptr<TqBuzManager> create(TqBuzEnvironment environment);
    ~TqBuzManager() override;

    TqGlobalSettingsBus& globalSettingsBuz() const { return *globalSettingsBuz_; }
    TqAccountBus& accountBuz() const { return *accountBuz_; }
    TqConversationBus& conversationBuz() const { return *conversationBuz_; }
    TqOrganizationManager& organizationMgr() const { return *organizationMgr_; }
    TqOrgBus& orgBuz() const { return *orgBuz_; }
    TqUserMessageBus& userMsgBuz() const { return *userMsgBuz_; }
    TqResourceBus& resourceBuz() const { return *resourceBuz_; }
    TqGroupBus& groupBuz() const { return *groupBuz_; }
    TqActivityBus& activityBuz() const { return *activityBuz_; }
    TqContactBus& contactBuz() const { return *contactBuz_; }
    TqFavoriteBus& favoriteBuz() const { return *favoriteBuz_; }
    TqDocumentBus& documentBuz() const { return *documentBuz_; }

    // After a login: with `isRefreshMainWindow` (the organisation the user
    // logged into) it becomes current and the main window shows it, else
    // its tab is added; its stored configuration goes to its profile; then
    // the per-organisation start.
    void onLoginSuccess(const std::shared_ptr<LocalOrganization>& org, bool isRefreshMainWindow);
    void onLoginFailed(const std::shared_ptr<LocalOrganization>& org);
    // The per-organisation start, in order: online, the offline strip, the
    // failure count to 0, the day-change check, the push token, a
    // synchronisation run, then the conversation and message buses.
    void dealLoginSuccessOrg(const std::shared_ptr<LocalOrganization>& org);
    // Logged out, and the offline strip.
    void dealLoginFailedOrg(const std::shared_ptr<LocalOrganization>& org);
    // Counts one connection failure while the network is up; the tenth
    // closes the connections and asks the user (current organisation) or
    // lets the organisation exit (any other). True when it closed.
    bool checkCloseSocketWithOrg(const std::shared_ptr<LocalOrganization>& org);
    // The organisation exits: state 3, its unread counts and its tab go.
    void updateUserStatusExitToOrg(const std::shared_ptr<LocalOrganization>& org);
    // Re-login over a connection that came back (nothing when online).
    void startReconnect(const std::shared_ptr<LocalOrganization>& org);
    // Logs every organisation out without waiting for the answers, then
    // forgets them all. `allAnswered`, when given, is called on the main
    // queue once every logout was answered (at once without accounts).
    void logoutAllOrganizations(std::function<void()> allAnswered = {});
    // Sends the push token for every online organisation that lacks it.
    void checkDeviceToken();
    // A synchronisation from the beginning (the diagnostic window's): the
    // organisation's synchronisation times go to 0 (a missing store skips
    // that), then a run starts with a task of the manager's own making (its
    // message writer, configuration saver and name fetch). `done`, when
    // given, hears the run's state code once on the main queue (-13 at once
    // without an organisation).
    void forceSyncData(const std::shared_ptr<LocalOrganization>& org,
                       std::function<void(std::int32_t stateCode)> done = {});

    // --- TqServiceManagerDelegate ---
    void onSocketStateChange(std::int32_t state, const std::optional<std::string>& reason,
                             const std::string& domain) override;
    std::string onGetLoginMobile() override;
    std::string onGetVersionMajor() override;
    std::string onGetVersionMin() override;
    std::int32_t onGetUpdateEdition() override;
    std::string onGetDownloadTempPathWithDomain(const std::string& domain) override;
    std::string onGetDownloadPathWithDomain(const std::string& domain) override;
    std::string onGetImagePathWithDomain(const std::string& domain) override;
    std::string onGetVoicePathWithDomain(const std::string& domain) override;
    std::string onGetEncryptPathWithDomain(const std::string& domain) override;
    std::string onGetDecryptPathWithDomain(const std::string& domain) override;
    // Appends to this launch's protocol log file in the log folder.
    void onOutputPtclLog(const std::string& line) override;
    bool isLogPtclBody() override;
    bool isLogLocalFile() override;

private:
    explicit TqBuzManager(TqBuzEnvironment environment);
    void init();
    void registNotifyBatchSyn();
    void requestDeviceToken();
    void notifyCrossServerOrgChanged();
    void showReconnectDialog(const std::shared_ptr<LocalOrganization>& org);
    // Starts a run held only by its own completion.
    void startSyncTask(
        const std::function<void(ClientServerSyncTask&, std::function<void(std::int32_t)>)>& start);
    // The organisation is still the account of its domain.
    bool isListed(const std::shared_ptr<LocalOrganization>& org, const char* step) const;
    ShellHooks& shell() const { return *shell_; }
    // The parts exist: the delegate's answers may use them (the service
    // manager and the log front may call in from other threads while they
    // are being made).
    bool ready() const { return ready_.load(std::memory_order_acquire); }

    TqBuzEnvironment environment_;
    TqPlatFolderAnswers folders_;
    std::shared_ptr<ShellHooks> shell_;

    std::unique_ptr<TqGlobalSettingsBus> globalSettingsBuz_;
    std::unique_ptr<TqAccountBus> accountBuz_;
    std::unique_ptr<TqConversationBus> conversationBuz_;
    std::unique_ptr<TqOrganizationManager> organizationMgr_;
    std::unique_ptr<TqOrgBus> orgBuz_;
    std::unique_ptr<TqUserMessageBus> userMsgBuz_;
    std::unique_ptr<TqResourceBus> resourceBuz_;
    std::unique_ptr<TqGroupBus> groupBuz_;
    std::unique_ptr<TqActivityBus> activityBuz_;
    std::unique_ptr<TqContactBus> contactBuz_;
    std::unique_ptr<TqFavoriteBus> favoriteBuz_;
    std::unique_ptr<TqDocumentBus> documentBuz_;

    std::atomic<bool> ready_{false};
    TqSubscription crossServerObserver_;
    std::mutex ptclLogMutex_;
    std::filesystem::path ptclLogFile_;
};
