#pragma once

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Platform/TqSubscription.h"

// An in-process event: a struct whose name ("NFC…") is its constant `kName`
// and whose values are its members, so that poster and observer cannot
// disagree on a value's type:
//
//     struct TqResourceStateEvent {
//         static constexpr const char* kName = "NFCResourceState";
//         std::string resId;
//         double progress = 0;
//     };
//     TqNotification::post(domain, TqResourceStateEvent{resId, 42.0});
//     auto subscription = TqNotification::observe<TqResourceStateEvent>(
//         [](const TqResourceStateEvent& event, const std::string& domain) { … }, domain);
//
// The business layer's events are in Business/TqBuzEvents.h.
template <class Event>
concept TqEventType = std::is_class_v<Event> && std::copy_constructible<Event> && requires {
    { Event::kName } -> std::convertible_to<std::string_view>;
};

// Posts and observes events. Every event is delivered on the main thread,
// to the observers of its type registered for its domain (as a rule the
// organisation's domain) or for every domain. Events travel by name through
// the process's one centre (TqNotificationCenter::defaultCenter()), where the
// logging framework observes the application's launch and termination by
// name; an event without values (an empty struct) is also delivered when the
// layers below post its name bare.
class TqNotification {
public:
    // Delivered synchronously when posted on the main thread, later
    // otherwise; posts from one thread arrive in the order they were made.
    template <TqEventType Event>
    static void post(std::string domain, Event event) {
        auto kept = std::make_shared<const Event>(std::move(event));
        const Event* attached = kept.get();
        postErased(Event::kName, std::move(domain), std::move(kept), attached);
    }

    // `callback(const Event&)` or `callback(const Event&, const std::string&
    // domain)`, called on the main thread until the subscription ends; it is
    // never called after the subscription was reset on the main thread. No
    // domain observes every domain.
    template <TqEventType Event, class Callback>
    [[nodiscard]] static TqSubscription observe(Callback callback,
                                                std::optional<std::string> domain = {}) {
        static_assert(std::is_invocable_v<Callback&, const Event&, const std::string&> ||
                          std::is_invocable_v<Callback&, const Event&>,
                      "an observer takes the event, and maybe its domain");
        Deliver deliver = [callback = std::move(callback)](const std::any& payload,
                                                           const std::string& posted) mutable {
            const Event* event = nullptr;
            if (const auto* attached = std::any_cast<const Event*>(&payload)) {
                event = *attached;
            }
            if constexpr (std::is_empty_v<Event>) {
                static const Event bare{};
                if (!event && !payload.has_value()) {
                    event = &bare;
                }
            }
            if (!event) {
                return false;
            }
            if constexpr (std::is_invocable_v<Callback&, const Event&, const std::string&>) {
                callback(*event, posted);
            } else {
                callback(*event);
            }
            return true;
        };
        return observeErased(Event::kName, std::move(domain), std::move(deliver));
    }

private:
    // Answers false when the payload is not of the observer's type.
    using Deliver = std::function<bool(const std::any& payload, const std::string& domain)>;

    // `payload` points into `kept`, which lives until every observer ran.
    static void postErased(const char* name, std::string domain, std::shared_ptr<const void> kept,
                           std::any payload);
    static TqSubscription observeErased(const char* name, std::optional<std::string> domain,
                                        Deliver deliver);
};
