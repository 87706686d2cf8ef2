#include "TqProtocol/Util/TqNotification.h"

#include <atomic>
#include <memory>

#include "Platform/TqNotificationCenter.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// What a post through TqNotification attaches: the whole notification, so
// that observers get its values without a copy.
using Attached = std::shared_ptr<const TqNotification>;

}  // namespace

TqSubscription TqNotification::addObserver(Observer observer, std::string name,
                                           std::optional<std::string> object) {
    if (!observer) {
        return {};
    }
    // Ended on the main thread, the observer is not called again, not even
    // by a delivery already on its way there.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto registration =
        std::make_shared<TqSubscription>(TqNotificationCenter::defaultCenter().addObserver(
            std::move(name),
            [observer = std::move(observer), alive](const TqNotificationCenter::Posted& posted) {
                if (const auto* attached = std::any_cast<Attached>(&posted.payload)) {
                    observer(**attached);
                    return;
                }
                // A post of the layers below, maybe from another thread: it
                // reaches this observer on the main thread all the same.
                TqQueue::dispatchOnMainQueue(
                    [observer, alive,
                     notification = TqNotification{posted.name, posted.object, {}}] {
                        if (*alive) {
                            observer(notification);
                        }
                    });
            },
            std::move(object)));
    return TqSubscription([alive, registration] {
        *alive = false;
        registration->reset();
    });
}

void TqNotification::postOnMainThread(std::string name, std::string object) {
    postOnMainThread(std::move(name), std::move(object), {});
}

void TqNotification::postOnMainThread(std::string name, std::string object, UserInfo userInfo) {
    auto notification = std::make_shared<const TqNotification>(
        TqNotification{std::move(name), std::move(object), std::move(userInfo)});
    TqQueue::dispatchOnMainQueue([notification = std::move(notification)] {
        TqNotificationCenter::defaultCenter().post(notification->name, notification->object,
                                                   Attached(notification));
    });
}
