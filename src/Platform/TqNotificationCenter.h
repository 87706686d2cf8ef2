#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/TqExport.h"
#include "Platform/TqSubscription.h"

// The process's notification centre below the core: observers register for
// a name and are called synchronously, on the posting thread, in the order
// they registered. The application posts its launch and termination events
// here; libraries below the core (the logging framework) observe them and
// post among themselves. The core's main-thread notifications are
// TqNotification, not this.
class TQ_EXPORT TqNotificationCenter {
public:
    using Observer = std::function<void(const std::string& name)>;

    static TqNotificationCenter& defaultCenter();

    TqNotificationCenter();
    ~TqNotificationCenter();
    TqNotificationCenter(const TqNotificationCenter&) = delete;
    TqNotificationCenter& operator=(const TqNotificationCenter&) = delete;

    // Registered until the subscription is reset or destroyed. A post under
    // way on another thread at that moment may still call it once, so an
    // observer that runs later than its owner captures a weak reference.
    [[nodiscard]] TqSubscription addObserver(std::string name, Observer observer);

    // Calls every observer of `name` now, on the calling thread.
    void post(const std::string& name);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Posted by the application on its main thread when launching has finished
// and when it is about to terminate.
inline constexpr const char* kTqApplicationDidFinishLaunchingNotification =
    "TqApplicationDidFinishLaunchingNotification";
inline constexpr const char* kTqApplicationWillTerminateNotification =
    "TqApplicationWillTerminateNotification";
