#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Business/ClientServerSyncTask.h"
#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/ShellHooks.h"
#include "Business/TqBuzManager.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Platform/SoundPlayer.h"
#include "Platform/TqClock.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "support/TqFakeNetworkMonitor.h"
#include "support/TqFakeServiceTransport.h"
#include "support/TqTestHome.h"
#include "support/TqTestMainLoop.h"

// The shell and windows as the business manager sees them: every call noted
// in order ("showMainWindow:d", "alert:<info>", …), with what the test
// wants to see of the organisation at that moment, and the alert answered
// as scripted.
class TqRecordingShell final : public ShellHooks {
public:
    // What to note of an organisation when the shell is called with it.
    std::function<std::string(const std::shared_ptr<LocalOrganization>&)> describe =
        [](const std::shared_ptr<LocalOrganization>& org) { return org ? org->domain() : "-"; };
    std::int32_t alertAnswer = kAlertFirstButton;

    void showMainWindow(const std::shared_ptr<LocalOrganization>& org) override {
        note("showMainWindow:" + describe(org));
    }
    void enableNewLoginWithExit() override { note("enableNewLoginWithExit"); }
    void terminateApp() override { note("terminateApp"); }
    void createChatViewControllerOrg(const std::string& domain) override {
        note("createChatViewControllerOrg:" + domain);
    }
    void updateOrgOnlineStatus(const std::shared_ptr<LocalOrganization>& org) override {
        note("updateOrgOnlineStatus:" + describe(org));
    }
    void checkNeedUpdateTime() override { note("checkNeedUpdateTime"); }
    void removePlatformTabOrg(const std::shared_ptr<LocalOrganization>& org) override {
        note("removePlatformTabOrg:" + describe(org));
    }
    std::int32_t runInfoAlert(const std::string& message, const std::string& info,
                              const std::vector<std::string>& buttons) override {
        std::string line = "alert:" + message + "|" + info;
        for (const auto& button : buttons) {
            line += "|" + button;
        }
        note(line);
        return alertAnswer;
    }
    void setLoggerSerInfo(const std::shared_ptr<TqOrganization>& profile) override {
        note("setLoggerSerInfo:" + (profile ? profile->domain() : std::string("-")));
    }

    void note(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int count(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& event : events_) {
            n += event.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A synchronisation task that only notes its start in the shell's record
// ("sync:d" or "batchSync:d:<type>") and keeps its completion for the test.
class TqRecordingSyncTask final : public ClientServerSyncTask {
public:
    // The handlers, called outside a run, store through `platMgr`.
    TqRecordingSyncTask(TqRecordingShell& record, TqPlatMgr& platMgr)
        : ClientServerSyncTask([&platMgr] {
              Parts parts;
              parts.platMgr = &platMgr;
              return parts;
          }()),
          record_(record) {}

    void startSync(std::shared_ptr<LocalOrganization> org, Callback cb) override {
        record_.note("sync:" + record_.describe(org));
        cb_ = std::move(cb);
    }
    void startNotifyBatchSync(std::shared_ptr<LocalOrganization> org,
                              std::shared_ptr<TqPtclNotifyBatchSync> batchSync,
                              Callback cb) override;

    // Ends the run as the real task does: the completion last.
    void finish(std::int32_t code) {
        auto cb = std::exchange(cb_, nullptr);
        if (cb) {
            cb(code);
        }
    }

private:
    TqRecordingShell& record_;
    Callback cb_;
};

// Sounds made from files are numbered from 1; files named in `missing`
// give 0. Every creation and play is noted; `onPlay`, when set, runs on the
// playing thread after the note.
class TqRecordingSoundPlayer final : public SoundPlayer {
public:
    std::vector<std::string> missing;

    std::uint32_t createSound(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        created.push_back(file.filename().string());
        for (const auto& name : missing) {
            if (file.filename() == name) {
                return 0;
            }
        }
        return static_cast<std::uint32_t>(created.size());
    }
    void playSound(std::uint32_t soundId) override {
        {
            std::lock_guard lock(mutex_);
            played.push_back(soundId);
        }
        if (onPlay) {
            onPlay();
        }
    }

    std::function<void()> onPlay;
    std::mutex mutex_;
    std::vector<std::string> created;
    std::vector<std::uint32_t> played;
};

// A fresh home with the layers below the business layer over fakes: the
// account service over a fake hub and pool, a fake network monitor, a
// platform registry, settings store and credential file in the home, a
// recording shell, sounds and synchronisation tasks; on a virtual clock.
class TqBusinessTest : public TqTestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new business manager over the fixture, its environment changed by
    // `adjust` when given.
    std::shared_ptr<TqBuzManager> makeManager(
        const std::function<void(TqBuzEnvironment&)>& adjust = {});
    // Lets every queued task run, the main loop's included.
    void settle();

    // A profile of the domain, logged in (session, route in the hub).
    std::shared_ptr<TqOrganization> profile(const std::string& domain,
                                            const std::string& userUniId = "u20001");
    // The manager's account of each domain, made from the profiles.
    std::vector<std::shared_ptr<LocalOrganization>> accounts(
        const std::vector<std::string>& domains);
    // An account that has been online and is still (state 2).
    std::shared_ptr<LocalOrganization> onlineAccount(const std::string& domain);
    // The account's store opened as a login of 13800000001 opens it: the
    // tables a bus reads and writes. Null when it could not be opened.
    std::shared_ptr<TqPlatform> openStore(const std::shared_ptr<LocalOrganization>& org);

    // The sync tasks made so far (null where one has been let go).
    std::vector<std::shared_ptr<TqRecordingSyncTask>> syncTasks() const;
    int transportCount(const std::string& prefix) const;

    std::unique_ptr<TqScopedVirtualClock> clock_;
    std::shared_ptr<TqFakeNetworkMonitor> network_;
    std::shared_ptr<TqFakeServiceTransport> transport_;
    std::unique_ptr<TqResponseRegistry> registry_;
    std::unique_ptr<TqPtclNotifyDispatch> dispatch_;
    std::unique_ptr<TqServiceManager> serviceManager_;
    std::unique_ptr<TqPlatMgr> platMgr_;
    std::unique_ptr<TqCredentialFile> credentials_;
    TqUnReadCalculator unread_;
    std::shared_ptr<TqRecordingShell> shell_;
    std::shared_ptr<TqRecordingSoundPlayer> sounds_;
    std::vector<std::string> created_;
    std::shared_ptr<TqBuzManager> manager_;

private:
    mutable std::mutex tasksMutex_;
    std::vector<std::weak_ptr<TqRecordingSyncTask>> tasks_;
};
