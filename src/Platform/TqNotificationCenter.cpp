#include "Platform/TqNotificationCenter.h"

#include <map>
#include <mutex>
#include <vector>

struct TqNotificationCenter::Impl {
    struct Entry {
        std::string name;
        std::shared_ptr<Observer> observer;
    };

    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Entry> entries;  // ordered by registration
};

TqNotificationCenter& TqNotificationCenter::defaultCenter() {
    // Never destroyed: observers may post and unregister during exit.
    static auto* center = new TqNotificationCenter();
    return *center;
}

TqNotificationCenter::TqNotificationCenter() : impl_(std::make_shared<Impl>()) {}

TqNotificationCenter::~TqNotificationCenter() = default;

TqSubscription TqNotificationCenter::addObserver(std::string name, Observer observer) {
    if (!observer) {
        return {};
    }
    std::uint64_t id = 0;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextId++;
        impl_->entries.emplace(
            id, Impl::Entry{std::move(name), std::make_shared<Observer>(std::move(observer))});
    }
    return TqSubscription([weak = std::weak_ptr<Impl>(impl_), id] {
        if (auto impl = weak.lock()) {
            std::lock_guard lock(impl->mutex);
            impl->entries.erase(id);
        }
    });
}

void TqNotificationCenter::post(const std::string& name) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& [id, entry] : impl_->entries) {
            if (entry.name == name) {
                observers.push_back(entry.observer);
            }
        }
    }
    // Called without the lock, so an observer may register, unregister or post.
    for (const auto& observer : observers) {
        (*observer)(name);
    }
}
