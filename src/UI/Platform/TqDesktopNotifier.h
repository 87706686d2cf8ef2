#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UserNotifier.h"
#include "UI/Platform/TqDesktopJournal.h"

// The user's answer to a shown notification: a click on it (or its
// button), or a reply typed into it.
struct TqNotificationActivation {
    enum class Kind { Click, Reply };

    Kind kind = Kind::Click;
    UserNotifier::Id id = 0;
    UserNotification notification;
    // The reply's text as typed (Reply only).
    std::string response;
};

// The desktop's notification centre with what the shell needs besides
// delivering: who is told of activations and whether a banner is shown at
// all. Activations and the presentation question arrive on the main thread.
class TqDesktopNotifier : public UserNotifier {
public:
    using ActivationHandler = std::function<void(const TqNotificationActivation&)>;

    // No handler: activations are dropped.
    virtual void setActivationHandler(ActivationHandler handler) = 0;
    // Asked before each banner; none shows every banner.
    virtual void setShouldPresent(std::function<bool()> shouldPresent) = 0;

    void removeAllDeliveredNotifications() {
        for (const auto& [id, notification] : deliveredNotifications()) {
            removeDeliveredNotification(id);
        }
    }
};

// Shows nothing; keeps the registry of what it was given, so that removals
// and the delivered list behave.
class TqNullDesktopNotifier : public TqDesktopNotifier {
public:
    Id deliverNotification(UserNotification notification) override {
        std::lock_guard lock(mutex_);
        const Id id = ++lastId_;
        delivered_.emplace_back(id, std::move(notification));
        return id;
    }
    std::vector<std::pair<Id, UserNotification>> deliveredNotifications() override {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    void removeDeliveredNotification(Id id) override {
        std::lock_guard lock(mutex_);
        std::erase_if(delivered_, [id](const auto& entry) { return entry.first == id; });
    }
    void setActivationHandler(ActivationHandler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void setShouldPresent(std::function<bool()> shouldPresent) override {
        std::lock_guard lock(mutex_);
        shouldPresent_ = std::move(shouldPresent);
    }

protected:
    ActivationHandler handler() {
        std::lock_guard lock(mutex_);
        return handler_;
    }
    std::function<bool()> shouldPresent() {
        std::lock_guard lock(mutex_);
        return shouldPresent_;
    }

private:
    std::mutex mutex_;
    Id lastId_ = 0;
    std::vector<std::pair<Id, UserNotification>> delivered_;
    ActivationHandler handler_;
    std::function<bool()> shouldPresent_;
};

// A test's notification centre: records removals and plays the user's
// clicks and replies.
class TqRecordingDesktopNotifier final : public TqNullDesktopNotifier {
public:
    explicit TqRecordingDesktopNotifier(TqDesktopJournal journal) : journal_(std::move(journal)) {}

    void removeDeliveredNotification(Id id) override {
        TqNullDesktopNotifier::removeDeliveredNotification(id);
        tq::record(journal_, "notification.remove:" + std::to_string(id));
    }
    void setActivationHandler(ActivationHandler handler) override {
        tq::record(journal_, handler ? "notification.handler" : "notification.noHandler");
        TqNullDesktopNotifier::setActivationHandler(std::move(handler));
    }

    // What the handler, if any, is told when the user acts on `id`.
    void activate(Id id, TqNotificationActivation::Kind kind, std::string response = {}) {
        TqNotificationActivation activation;
        activation.kind = kind;
        activation.id = id;
        activation.response = std::move(response);
        for (auto& [knownId, notification] : deliveredNotifications()) {
            if (knownId == id) {
                activation.notification = notification;
            }
        }
        if (auto handler = this->handler()) {
            handler(activation);
        }
    }
    // The answer the desktop would get before showing a banner.
    bool wouldPresent() {
        auto ask = shouldPresent();
        return !ask || ask();
    }

private:
    TqDesktopJournal journal_;
};
