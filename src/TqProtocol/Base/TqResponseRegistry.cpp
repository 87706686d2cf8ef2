/*
 * Keeps two tables of factories, notifications by command code and acknowledgements by class name,
 * and makes new objects from them. Registration locks the mutex exclusively, lookups share it, and
 * the factories run after it is released. convertNotification joins a lookup with attaching the
 * frame and reading its body.
 */
#include "TqProtocol/Base/TqResponseRegistry.h"

#include <algorithm>
#include <mutex>

#include "Platform/TqSharedSlot.h"
#include "TqProtocol/Base/TqPtclNotifyDataBase.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TqResponseRegistry& TqResponseRegistry::shared() {
    return TqSharedSlot<TqResponseRegistry>::get("response registry");
}

std::vector<std::uint32_t> TqResponseRegistry::notifyCodes() const {
    std::vector<std::uint32_t> codes;
    {
        std::shared_lock lock(mutex_);
        codes.reserve(notifyTypes_.size());
        for (const auto& [code, entry] : notifyTypes_) {
            codes.push_back(code);
        }
    }
    // The hash map has no order of its own; the copied codes are sorted after the lock is gone.
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The header's templates go through this function, so they can do with a forward declaration of
// TqJsonClass.
std::string TqResponseRegistry::nameOf(const TqJsonClass& cls) { return cls.name(); }

TqResponseRegistry::TqResponseRegistry() = default;
TqResponseRegistry::~TqResponseRegistry() = default;

void TqResponseRegistry::registerNotifyType(std::uint32_t code, std::string className,
                                            NotifyFactory factory) {
    std::unique_lock lock(mutex_);
    // Name and factory are replaced together under the lock, so no reader finds the name of one
    // class beside the factory of another.
    notifyTypes_[code] = NotifyEntry{std::move(className), std::move(factory)};
}

void TqResponseRegistry::registerAcknowledgement(std::string className, AckFactory factory) {
    std::unique_lock lock(mutex_);
    // A second registration under the same name replaces the first.
    acknowledgements_[std::move(className)] = std::move(factory);
}

std::optional<std::string> TqResponseRegistry::notifyClassName(std::uint32_t code) const {
    std::shared_lock lock(mutex_);
    auto it = notifyTypes_.find(code);
    if (it == notifyTypes_.end()) {
        return std::nullopt;
    }
    return it->second.className;
}

std::shared_ptr<TqPtclNotifyDataBase> TqResponseRegistry::createNotification(
    std::uint32_t code) const {
    NotifyFactory factory;
    {
        std::shared_lock lock(mutex_);
        auto it = notifyTypes_.find(code);
        if (it == notifyTypes_.end()) {
            return nullptr;
        }
        // The copy lets the factory run without the lock: a registration that replaces the entry
        // meanwhile cannot destroy it, and a factory that uses the registry itself does not
        // deadlock.
        factory = it->second.factory;
    }
    return factory();
}

std::shared_ptr<TqRespNotifyPackage> TqResponseRegistry::createAcknowledgement(
    std::string_view className) const {
    AckFactory factory;
    {
        std::shared_lock lock(mutex_);
        // The map's std::less<> comparator allows the search with a string_view, without building
        // a string.
        auto it = acknowledgements_.find(className);
        if (it == acknowledgements_.end()) {
            return nullptr;
        }
        factory = it->second;
    }
    return factory();
}

std::shared_ptr<TqPtclNotifyDataBase> TqResponseRegistry::convertNotification(
    const std::shared_ptr<const TqResponsePackage>& frame) const {
    if (!frame) {
        return nullptr;
    }
    auto notification = createNotification(frame->getPtclModelType());
    if (notification) {
        // The frame is attached first so that it is in place when parseBody runs, which may be
        // given a null body.
        notification->setPackage(frame);
        notification->parseBody(frame->body());
    }
    return notification;
}
