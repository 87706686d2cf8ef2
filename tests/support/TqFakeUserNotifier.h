/*
 * Keeps notifications in memory so that a test can read back what is shown and what happened.
 * Deliveries, whether from the code under test or from show(), go through deliverNotification,
 * which updates the list and the event log under one lock, so the two agree. Readers get copies
 * and may go through them while other threads deliver.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UserNotifier.h"

// The desktop's notification centre as a list: what is shown, in order,
// with ids from 1; every delivery and removal noted ("deliver:<id>",
// "remove:<id>").
class TqFakeUserNotifier final : public UserNotifier {
public:
    Id deliverNotification(UserNotification notification) override {
        std::lock_guard lock(mutex_);
        // Counts up and is not lowered by a removal, so an id is not reused.
        const Id id = ++lastId_;
        shown_.emplace_back(id, std::move(notification));
        events_.push_back("deliver:" + std::to_string(id));
        return id;
    }
    std::vector<std::pair<Id, UserNotification>> deliveredNotifications() override {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    void removeDeliveredNotification(Id id) override {
        std::lock_guard lock(mutex_);
        std::erase_if(shown_, [id](const auto& entry) { return entry.first == id; });
        // Noted even when no entry had this id.
        events_.push_back("remove:" + std::to_string(id));
    }

    std::vector<UserNotification> shown() const {
        std::lock_guard lock(mutex_);
        std::vector<UserNotification> result;
        for (const auto& entry : shown_) {
            result.push_back(entry.second);
        }
        return result;
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // A notification shown by another part of the program.
    void show(const std::string& dialogId, std::optional<std::uint64_t> serverId) {
        UserNotification notification;
        notification.dialogId = dialogId;
        notification.serverId = serverId;
        // Called without holding mutex_, which deliverNotification locks itself and which is not
        // recursive.
        deliverNotification(std::move(notification));
    }

private:
    mutable std::mutex mutex_;
    Id lastId_ = 0;
    std::vector<std::pair<Id, UserNotification>> shown_;
    std::vector<std::string> events_;
};
