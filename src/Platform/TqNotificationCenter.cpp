/*
 * Keeps a table of registered observers and calls the matching ones on the posting thread.
 * addObserver enters an observer under the mutex and answers a subscription that takes it out
 * again; post copies the matching entries under the same mutex and calls them after letting it go.
 * The active flag joins the two: ending a subscription clears it, so a post that has already
 * copied the entry can still skip it.
 */
#include "Platform/TqNotificationCenter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

struct TqNotificationCenter::Impl {
    struct Entry {
        std::string name;
        std::optional<std::string> object;
        Observer observer;
        // Atomic because post reads it without the mutex, perhaps while another thread ends the
        // subscription.
        std::atomic<bool> active{true};
    };

    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::shared_ptr<Entry>> entries;  // ordered by registration
};

TqNotificationCenter& TqNotificationCenter::defaultCenter() {
    // Never destroyed: observers may post and unregister during exit.
    static auto* center = new TqNotificationCenter();
    return *center;
}

TqNotificationCenter::TqNotificationCenter() : impl_(std::make_shared<Impl>()) {}

TqNotificationCenter::~TqNotificationCenter() = default;

TqSubscription TqNotificationCenter::addObserver(std::string name, Observer observer,
                                                 std::optional<std::string> object) {
    if (!observer) {
        return {};
    }
    auto entry = std::make_shared<Impl::Entry>();
    entry->name = std::move(name);
    entry->object = std::move(object);
    entry->observer = std::move(observer);
    std::uint64_t id = 0;
    {
        std::lock_guard lock(impl_->mutex);
        // Ids only grow and are taken under the lock, which makes the map's order the order of
        // registration.
        id = impl_->nextId++;
        impl_->entries.emplace(id, entry);
    }
    // The table is held weakly, so a subscription may outlive the centre; ending it then only
    // clears the flag.
    return TqSubscription([weak = std::weak_ptr<Impl>(impl_), id, entry] {
        entry->active = false;
        if (auto impl = weak.lock()) {
            std::lock_guard lock(impl->mutex);
            impl->entries.erase(id);
        }
    });
}

void TqNotificationCenter::post(const std::string& name, const std::string& object,
                                const std::any& payload) {
    std::vector<std::shared_ptr<Impl::Entry>> matching;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& [id, entry] : impl_->entries) {
            if ((entry->name.empty() || entry->name == name) &&
                (!entry->object || *entry->object == object)) {
                matching.push_back(entry);
            }
        }
    }
    // Called without the lock, so an observer may register, unregister or
    // post; one removed by an earlier observer of this round is skipped.
    const Posted posted{name, object, payload};
    for (const auto& entry : matching) {
        if (entry->active) {
            entry->observer(posted);
        }
    }
}
