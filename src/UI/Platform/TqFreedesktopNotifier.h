#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include <mutex>
#include <vector>

#include "UI/Platform/TqDesktopNotifier.h"

// The desktop's notification service on the session bus. Shown
// notifications cannot be listed from the desktop, so the registry is our
// own: our ids, each with the id the server gave it once it answered.
// Delivery is safe from any thread; the bus is spoken on the main thread,
// where the server's signals (an action invoked, a reply, a notification
// closed) become activations. Every notification has a default action (a
// click on it); an inline reply is offered only when the server lists that
// capability. The banner question is asked before each one is shown.
class TqFreedesktopNotifier final : public QObject, public TqDesktopNotifier {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kDefaultAction = "default";
    static constexpr const char* kReplyAction = "inline-reply";

    explicit TqFreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());
    ~TqFreedesktopNotifier() override;

    Id deliverNotification(UserNotification notification) override;
    std::vector<std::pair<Id, UserNotification>> deliveredNotifications() override;
    void removeDeliveredNotification(Id id) override;
    void setActivationHandler(ActivationHandler handler) override;
    void setShouldPresent(std::function<bool()> shouldPresent) override;

    // The id the server gave a notification of ours; 0 while it is not
    // shown (not yet answered, held back, or unknown).
    uint serverIdOf(Id id);

    // The Notify call's actions and body for a notification, given the
    // server's capabilities.
    static QStringList actionsOf(const UserNotification& notification,
                                 const QStringList& capabilities);
    static QString bodyOf(const UserNotification& notification, const QStringList& capabilities);

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onReplied(uint serverId, const QString& text);
    void onClosed(uint serverId, uint reason);

private:
    struct Entry {
        Id id = 0;
        UserNotification notification;
        uint serverId = 0;
    };

    void askCapabilities();
    void show(Id id);
    void shown(Id id, uint serverId);
    void close(uint serverId);
    void activate(uint serverId, TqNotificationActivation::Kind kind, const QString& response);

    QDBusConnection bus_;
    std::mutex mutex_;
    Id lastId_ = 0;
    std::vector<Entry> entries_;
    ActivationHandler handler_;
    std::function<bool()> shouldPresent_;
    // Main thread only.
    bool capabilitiesKnown_ = false;
    QStringList capabilities_;
    std::vector<Id> waiting_;
};
