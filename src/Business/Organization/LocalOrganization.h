#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/TqExport.h"

class TqOrganization;
class TqRespQueryUpdatePackage;

// One organisation account of the user: the organisation's server profile
// and the account's online state, failure count and flags. Every business
// call takes one as its organisation. Made only by the organisation manager
// when it merges a server list; shared by everything that works for the
// account. Safe from any thread; the state is written on the main thread.
class TQ_PROGRAM_EXPORT LocalOrganization {
public:
    // Online states.
    static constexpr std::int32_t kLoggedOut = 0;
    static constexpr std::int32_t kConnecting = 1;
    static constexpr std::int32_t kOnline = 2;
    static constexpr std::int32_t kExited = 3;

    // An account around the profile: state 0, every flag off, counts 0.
    explicit LocalOrganization(std::shared_ptr<TqOrganization> organization);
    ~LocalOrganization();
    LocalOrganization(const LocalOrganization&) = delete;
    LocalOrganization& operator=(const LocalOrganization&) = delete;

    // Brings the held profile up to date: the same object changes nothing;
    // another one's values are copied into the held object, so that every
    // holder of it sees them; without a held profile the given one is taken.
    void updateTqOrganization(const std::shared_ptr<TqOrganization>& organization);

    // Sets the state with its side effects: 2 marks the account as logged
    // in; 3 clears the profile's user id, session id and key and marks it
    // as not logged in; 0 and 1 change nothing else (a dropped connection
    // keeps the logged-in mark, which is what lets it reconnect).
    void updateUserStatus(std::int32_t status);

    std::shared_ptr<TqOrganization> organization() const;
    // The profile's values; empty without a profile.
    std::string domain() const;
    std::optional<std::string> userUniId() const;
    std::optional<std::string> sessionId() const;

    std::int32_t userStatus() const { return userStatus_.load(); }
    bool isOnline() const { return userStatus() == kOnline; }
    // Online at some time since the last exit.
    bool isLogined() const { return hasLogined_.load(); }
    bool hasLogined() const { return hasLogined_.load(); }
    void setHasLogined(bool logined) { hasLogined_.store(logined); }

    std::string userMyName() const;
    void setUserMyName(std::string name);

    bool deviceTokenUploaded() const { return deviceTokenUploaded_.load(); }
    void setDeviceTokenUploaded(bool uploaded) { deviceTokenUploaded_.store(uploaded); }

    std::shared_ptr<TqRespQueryUpdatePackage> updateInfo() const;
    void setUpdateInfo(std::shared_ptr<TqRespQueryUpdatePackage> info);
    std::int64_t updateShowTime() const { return updateShowTime_.load(); }
    void setUpdateShowTime(std::int64_t millis) { updateShowTime_.store(millis); }

    // Connection failures counted since the last success. The increment is
    // one atomic step, so that failures counted on two queues at once are
    // all counted; it answers the new count.
    std::int32_t failedCount() const { return failedCount_.load(); }
    void setFailedCount(std::int32_t count) { failedCount_.store(count); }
    std::int32_t addFailedCount() { return failedCount_.fetch_add(1) + 1; }

    // The first synchronisation of the account's messages (into a store
    // that holds none yet) writes its batches oldest first: a conversation
    // list read meanwhile would show rows still being written, each moving
    // and changing as the next batch lands. The login holds the list when
    // the store it opened has no message time; the synchronisation releases
    // it once its messages are stored (or it ended), and `bound` releases it
    // in any case. A release without a hold does nothing.
    static constexpr std::chrono::milliseconds kFirstSyncListBound{3000};
    void holdConversationList(std::chrono::milliseconds bound = kFirstSyncListBound);
    void releaseConversationList();
    bool conversationListHeld() const;
    // Runs `work` at once when the list is not held, else at the release,
    // on the releasing thread (callers hand their work to their own queue).
    void whenConversationListMayLoad(std::function<void()> work);

private:
    mutable std::mutex mutex_;  // the plain fields below
    std::shared_ptr<TqOrganization> organization_;
    std::string userMyName_;
    std::shared_ptr<TqRespQueryUpdatePackage> updateInfo_;

    std::atomic<bool> hasLogined_{false};
    std::atomic<std::int32_t> userStatus_{kLoggedOut};
    std::atomic<bool> deviceTokenUploaded_{false};
    std::atomic<std::int64_t> updateShowTime_{0};
    std::atomic<std::int32_t> failedCount_{0};

    struct ListHold;
    std::shared_ptr<ListHold> listHold_;
};
