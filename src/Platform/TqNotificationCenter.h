#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/TqExport.h"
#include "Platform/TqSubscription.h"

// The process's one notification centre. Observers register for a name
// (or every name) and an object (or every object) and are called
// synchronously, on the posting thread, in the order they registered. The
// application posts its launch and termination events here, the logging
// framework observes them, and the core's main-thread notifications
// (TqNotification) travel through it too, so every observer sees every post.
class TQ_EXPORT TqNotificationCenter {
public:
    // One notification as observers see it: its name, its object (as a rule
    // an organisation's domain) and what the poster attached, of a type the
    // poster and its observers agree on (empty for a bare post).
    struct Posted {
        const std::string& name;
        const std::string& object;
        const std::any& payload;
    };
    using Observer = std::function<void(const Posted&)>;

    static TqNotificationCenter& defaultCenter();

    TqNotificationCenter();
    ~TqNotificationCenter();
    TqNotificationCenter(const TqNotificationCenter&) = delete;
    TqNotificationCenter& operator=(const TqNotificationCenter&) = delete;

    // Registered until the subscription is reset or destroyed; an empty name
    // observes every name, no object every object. An observer whose
    // subscription ended is not called again, not even by a post under way
    // on the same thread; a post under way on another thread may still call
    // it once, so an observer that runs later than its owner captures a weak
    // reference.
    [[nodiscard]] TqSubscription addObserver(std::string name, Observer observer,
                                             std::optional<std::string> object = {});

    // Calls every matching observer now, on the calling thread.
    void post(const std::string& name, const std::string& object = {},
              const std::any& payload = {});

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
