#include "TqProtocol/Util/TqNotification.h"

#include <atomic>

#include "Platform/TqNotificationCenter.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

void TqNotification::postErased(const char* name, std::string domain,
                                std::shared_ptr<const void> kept, std::any payload) {
    TqQueue::dispatchOnMainQueue(
        [name, domain = std::move(domain), kept = std::move(kept), payload = std::move(payload)] {
            TqNotificationCenter::defaultCenter().post(name, domain, payload);
        });
}

TqSubscription TqNotification::observeErased(const char* name, std::optional<std::string> domain,
                                             Deliver deliver) {
    // Ended on the main thread, the observer is not called again, not even
    // by a delivery already on its way there.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto shared = std::make_shared<Deliver>(std::move(deliver));
    auto registration =
        std::make_shared<TqSubscription>(TqNotificationCenter::defaultCenter().addObserver(
            name,
            [shared, alive](const TqNotificationCenter::Posted& posted) {
                if (!posted.payload.has_value()) {
                    // A bare post of the layers below, maybe from another
                    // thread: it reaches the observer on the main thread.
                    TqQueue::dispatchOnMainQueue([shared, alive, name = posted.name,
                                                  domain = posted.object] {
                        if (*alive && !(*shared)(std::any{}, domain)) {
                            TQLOG_ERROR("notification %s posted without its values", name.c_str());
                        }
                    });
                    return;
                }
                if (!(*shared)(posted.payload, posted.object)) {
                    TQLOG_ERROR("notification %s posted with values of another type",
                                posted.name.c_str());
                }
            },
            std::move(domain)));
    return TqSubscription([alive, registration] {
        *alive = false;
        registration->reset();
    });
}
