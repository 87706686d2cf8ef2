#include "TqProtocol/Util/TqNotification.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "TqProtocol/Util/TqQueue.h"

namespace {

struct Registration {
    TqNotification::Observer observer;
    std::string name;
    std::optional<std::string> object;
    std::atomic<bool> active{true};
};

class Center {
public:
    static Center& shared() {
        static auto* center = new Center();
        return *center;
    }

    TqSubscription add(std::shared_ptr<Registration> registration) {
        std::lock_guard lock(mutex_);
        registrations_.push_back(registration);
        return TqSubscription([this, weak = std::weak_ptr<Registration>(registration)] {
            auto target = weak.lock();
            if (!target) {
                return;
            }
            target->active = false;
            std::lock_guard lock(mutex_);
            std::erase(registrations_, target);
        });
    }

    void deliver(const TqNotification& notification) {
        std::vector<std::shared_ptr<Registration>> matching;
        {
            std::lock_guard lock(mutex_);
            for (const auto& registration : registrations_) {
                if ((registration->name.empty() || registration->name == notification.name) &&
                    (!registration->object || *registration->object == notification.object)) {
                    matching.push_back(registration);
                }
            }
        }
        for (const auto& registration : matching) {
            // An observer removed by an earlier one in this round is skipped.
            if (registration->active) {
                registration->observer(notification);
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace

TqSubscription TqNotification::addObserver(Observer observer, std::string name,
                                           std::optional<std::string> object) {
    if (!observer) {
        return {};
    }
    auto registration = std::make_shared<Registration>();
    registration->observer = std::move(observer);
    registration->name = std::move(name);
    registration->object = std::move(object);
    return Center::shared().add(std::move(registration));
}

void TqNotification::postOnMainThread(std::string name, std::string object) {
    postOnMainThread(std::move(name), std::move(object), {});
}

void TqNotification::postOnMainThread(std::string name, std::string object, UserInfo userInfo) {
    auto notification = std::make_shared<TqNotification>(
        TqNotification{std::move(name), std::move(object), std::move(userInfo)});
    TqQueue::dispatchOnMainQueue(
        [notification = std::move(notification)] { Center::shared().deliver(*notification); });
}
