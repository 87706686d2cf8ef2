#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Platform/TqSubscription.h"

// An in-process notification: a name ("NFC…"), an object (as a rule the
// organisation's domain) and a dictionary of values. Posted notifications
// are delivered on the main thread, to the observers registered for that
// name (or for every name) and that object (or for any object). They travel
// through the process's one centre (TqNotificationCenter::defaultCenter()):
// the logging framework sees what is posted here, and observers here see
// the application's launch and termination events, without values.
class TqNotification {
public:
    using UserInfo = std::map<std::string, std::any>;
    using Observer = std::function<void(const TqNotification&)>;

    std::string name;
    std::string object;
    UserInfo userInfo;

    // The value under `key` when it holds a T, else null.
    template <class T>
    const T* info(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }

    // An empty name observes every name; no object observes every object.
    // The observer is called on the main thread until the subscription ends;
    // it is never called after the subscription was reset on the main thread.
    [[nodiscard]] static TqSubscription addObserver(Observer observer, std::string name,
                                                    std::optional<std::string> object = {});

    // Delivered synchronously when posted on the main thread, later
    // otherwise; posts from one thread arrive in the order they were made.
    static void postOnMainThread(std::string name, std::string object);
    static void postOnMainThread(std::string name, std::string object, UserInfo userInfo);
};
