/*
 * Collects the notifications a test subscribes to in one mutex-guarded list, which the handlers
 * append to and the test reads back by type.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqPtclNotifyDataBase.h"
#include "e2e/TqE2eServiceClient.h"

// What one client's handlers received, in order.
class TqReceived {
public:
    template <class Notification>
    void listen(TqE2eServiceClient& client) {
        // The handler holds a bare pointer to this object, so the recorder must outlive deliveries
        // from the client.
        client.notifications().registerPtclNotifyBlock<Notification>(
            [this](const std::string&, const std::shared_ptr<Notification>& notification) {
                std::lock_guard lock(mutex_);
                all_.push_back(notification);
            });
    }
    template <class Notification>
    std::vector<std::shared_ptr<Notification>> of() const {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Notification>> out;
        for (const auto& any : all_) {
            // A null cast skips other types: after A, B, A, asking for A gives two entries.
            if (auto typed = std::dynamic_pointer_cast<Notification>(any)) {
                out.push_back(typed);
            }
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<TqPtclNotifyDataBase>> all_;
};
