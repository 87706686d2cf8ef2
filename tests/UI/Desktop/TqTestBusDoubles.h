#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusContext>
#include <QtDBus/QDBusMessage>

#include <mutex>
#include <vector>

// Stand-ins for the desktop's services on the test's private session bus,
// each on a bus connection of its own (so that the code under test talks to
// them through the bus daemon as to another program). They record the calls
// they get and emit their signals when the test asks.

// The desktop's notification service. With answers held, Notify is
// answered only at releaseAnswers().
class TqTestNotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notified {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    // Ids it hands out start here, far from the client's own.
    static constexpr uint kFirstId = 500;

    explicit TqTestNotificationServer(QStringList capabilities);
    ~TqTestNotificationServer() override;
    // Owns the service name; false when the bus refused.
    bool start();

    void invokeAction(uint id, const QString& key);
    void reply(uint id, const QString& text);
    void closeByUser(uint id);
    void holdAnswers() { holding_ = true; }
    void releaseAnswers();

    std::vector<Notified> notified;
    std::vector<uint> closed;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationReplied(uint id, const QString& text);

private:
    QStringList capabilities_;
    QDBusConnection bus_;
    uint nextId_ = kFirstId;
    bool holding_ = false;
    std::vector<QDBusMessage> held_;
};

// The status-notifier watcher of a desktop with a tray host, as the bus
// object. TqTestTrayHost runs it.
class TqTestStatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items() const;
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    std::vector<QString> senders() const;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable std::mutex mutex_;
    QStringList items_;
    std::vector<QString> senders_;
};

// A tray host's watcher on the bus, answering on a thread of its own: the
// toolkit asks it questions synchronously from the main thread. Made,
// registered and deleted on that thread.
class TqTestTrayHost final {
public:
    TqTestTrayHost();
    ~TqTestTrayHost();
    bool start();

    QStringList items() const { return watcher_->items(); }
    // The bus name of the item's owner for each registration, in order.
    std::vector<QString> senders() const { return watcher_->senders(); }

private:
    QThread thread_;
    // Lives on the thread, so that work can be handed to it.
    QObject* context_;
    TqTestStatusNotifierWatcher* watcher_;
};

// Every signal of one interface seen on the session bus, in order.
class TqTestSignalRecorder final : public QObject {
    Q_OBJECT
public:
    TqTestSignalRecorder(const QString& interface, const QString& name);
    std::vector<QDBusMessage> seen;

public Q_SLOTS:
    void record(const QDBusMessage& message);
};

// Where a status item answers on the bus.
inline const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// The tooltip of the status item that `service` owns, as a tray host reads
// it: "title|text" ("<no answer>" when it does not answer). Asked without
// blocking: the item may answer from this thread.
QString toolTipOnTheBus(const QString& service);
