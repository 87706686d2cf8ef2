#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"

template <class List>
struct TqVariantOfEvents;
template <class... Events>
struct TqVariantOfEvents<TqEventList<Events...>> {
    using type = std::variant<Events...>;
};
// Any one business event.
using TqAnyBuzEvent = TqVariantOfEvents<TqBuzEventTypes>::type;

// Records the business events posted for a domain (or for any), in the
// order they arrive on the main thread: every event type, or those named.
// Stays where it was made (its observers point at it).
class TqEventLog {
public:
    struct Entry {
        std::string name;
        std::string domain;
        TqAnyBuzEvent event;

        template <class Event>
        const Event* as() const {
            return std::get_if<Event>(&event);
        }
    };

    explicit TqEventLog(std::optional<std::string> domain = {})
        : TqEventLog(TqBuzEventTypes{}, std::move(domain)) {}
    template <class... Events>
    explicit TqEventLog(TqEventList<Events...>, std::optional<std::string> domain = {}) {
        (observe<Events>(domain), ...);
    }
    TqEventLog(const TqEventLog&) = delete;
    TqEventLog& operator=(const TqEventLog&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void stop() { subscriptions_.clear(); }

    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : entries_) {
            names.push_back(entry.name);
        }
        return names;
    }
    // The events of one type, in order.
    template <class Event>
    std::vector<Event> all() const {
        std::vector<Event> found;
        for (const auto& entry : entries_) {
            if (const auto* event = entry.as<Event>()) {
                found.push_back(*event);
            }
        }
        return found;
    }

private:
    template <class Event>
    void observe(const std::optional<std::string>& domain) {
        subscriptions_.push_back(TqNotification::observe<Event>(
            [this](const Event& event, const std::string& posted) {
                entries_.push_back(Entry{Event::kName, posted, event});
            },
            domain));
    }

    std::vector<Entry> entries_;
    std::vector<TqSubscription> subscriptions_;
};
