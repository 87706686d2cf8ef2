/*
 * Stands in for the desktop services on the session bus: a notification server, a status-notifier
 * watcher and a recorder of signals. The two services use named connections of their own, so calls
 * to them travel over the bus as they would to another program. Each needs start() to succeed
 * before clients can find it, and its destructor takes the names back. The watcher lives in a
 * separate thread, while the tooltip query waits by turning the caller's event loop.
 */
#include "TqTestBusDoubles.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>

#include "uisupport/TqUiTestLoop.h"

namespace {

// A connection opened under its own name is separate from sessionBus() and can be closed by that
// name without touching the shared one.
QDBusConnection ownConnection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

}  // namespace

// --- Notification service ------------------------------------------------------------

TqTestNotificationServer::TqTestNotificationServer(QStringList capabilities)
    : capabilities_(std::move(capabilities)),
      bus_(ownConnection(QStringLiteral("tq-test-notifications"))) {}

// The service name goes first, so clients stop finding the server before its object and connection
// disappear.
TqTestNotificationServer::~TqTestNotificationServer() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tq-test-notifications"));
}

// The object is registered before the service name, so a client that sees the name finds the
// object behind it. The chain stops at the first step that fails.
bool TqTestNotificationServer::start() {
    return bus_.isConnected() &&
           bus_.registerObject(
               QStringLiteral("/org/freedesktop/Notifications"), this,
               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

// The id to replace is ignored: each call is recorded as a new notification with the next id.
uint TqTestNotificationServer::Notify(const QString& appName, uint, const QString&,
                                      const QString& summary, const QString& body,
                                      const QStringList& actions, const QVariantMap& hints, int) {
    const uint id = nextId_++;
    notified.push_back(Notified{appName, summary, body, actions, hints, id});
    // While answers are held, QtDBus is told not to reply by itself and the finished reply is kept
    // for releaseAnswers(). The notification is already in the list, so a test can see it before
    // the caller learns its id.
    if (holding_) {
        setDelayedReply(true);
        held_.push_back(message().createReply(QVariant::fromValue(id)));
    }
    return id;
}

void TqTestNotificationServer::CloseNotification(uint id) {
    closed.push_back(id);
    // Reason 3 in the notification specification means closed by a call to CloseNotification.
    emit NotificationClosed(id, 3);
}

QStringList TqTestNotificationServer::GetCapabilities() { return capabilities_; }

// QtDBus sends the returned name first and then the three reference parameters, as the four values
// of one reply.
QString TqTestNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                       QString& specVersion) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notifications");
}

void TqTestNotificationServer::invokeAction(uint id, const QString& key) {
    // Signals are exported with the object, so emitting one here sends it over the bus. The id is
    // not compared with the recorded ones.
    emit ActionInvoked(id, key);
}

void TqTestNotificationServer::reply(uint id, const QString& text) {
    emit NotificationReplied(id, text);
}

// Reason 2 means dismissed by the user. Unlike CloseNotification(), this adds nothing to the
// closed list.
void TqTestNotificationServer::closeByUser(uint id) { emit NotificationClosed(id, 2); }

void TqTestNotificationServer::releaseAnswers() {
    // Holding ends first, so later calls are answered at once; the kept replies then go out in the
    // order of their calls.
    holding_ = false;
    for (const auto& answer : held_) {
        bus_.send(answer);
    }
    held_.clear();
}

// --- Status-notifier watcher ---------------------------------------------------------

TqTestTrayHost::TqTestTrayHost()
    : context_(new QObject), watcher_(new TqTestStatusNotifierWatcher) {
    thread_.start();
    // Both objects are handed to the new thread, so bus calls to the watcher are answered even
    // while the test thread is blocked.
    context_->moveToThread(&thread_);
    watcher_->moveToThread(&thread_);
}

// The watcher is unregistered and deleted in its own thread. The blocking call returns when that
// is done, so it must not be made from that thread, which would then wait for itself.
TqTestTrayHost::~TqTestTrayHost() {
    QMetaObject::invokeMethod(
        context_,
        [this] {
            QDBusConnection bus(QStringLiteral("tq-test-watcher"));
            bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            delete watcher_;
            QDBusConnection::disconnectFromBus(QStringLiteral("tq-test-watcher"));
        },
        Qt::BlockingQueuedConnection);
    // The deletion is queued before the thread is told to quit, and a finishing QThread still
    // carries out deferred deletions.
    context_->deleteLater();
    thread_.quit();
    thread_.wait();
}

bool TqTestTrayHost::start() {
    bool started = false;
    // The lambda writes to a local variable of this method, which is sound because the call blocks
    // until the lambda has run.
    QMetaObject::invokeMethod(
        context_,
        [this, &started] {
            QDBusConnection bus = ownConnection(QStringLiteral("tq-test-watcher"));
            started = bus.isConnected() &&
                      bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher_,
                                         QDBusConnection::ExportAllSlots |
                                             QDBusConnection::ExportAllSignals |
                                             QDBusConnection::ExportAllProperties) &&
                      bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        },
        Qt::BlockingQueuedConnection);
    return started;
}

QStringList TqTestStatusNotifierWatcher::items() const {
    // The lists are filled in the watcher's thread and read from the test's, so a copy is taken
    // under the lock.
    std::lock_guard lock(mutex_);
    return items_;
}

std::vector<QString> TqTestStatusNotifierWatcher::senders() const {
    std::lock_guard lock(mutex_);
    return senders_;
}

void TqTestStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service,
                                                             const QDBusMessage& message) {
    {
        // Both entries are added under one lock, so an item and its sender share the same index.
        // The signal follows after the lock is released, so a receiver may call items() directly.
        std::lock_guard lock(mutex_);
        items_ << service;
        senders_.push_back(message.service());
    }
    emit StatusNotifierItemRegistered(service);
}

void TqTestStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {
    emit StatusNotifierHostRegistered();
}

// --- Signal recorder -------------------------------------------------------------------

TqTestSignalRecorder::TqTestSignalRecorder(const QString& interface, const QString& name) {
    // The empty service and path match any sender and any object; the interface and the signal
    // name alone select what is recorded.
    QDBusConnection::sessionBus().connect(QString(), QString(), interface, name, this,
                                          SLOT(record(QDBusMessage)));
}

void TqTestSignalRecorder::record(const QDBusMessage& message) { seen.push_back(message); }

QString toolTipOnTheBus(const QString& service) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kItemInterface << QStringLiteral("ToolTip");
    // Asked without blocking: the item answers from this thread.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
    tqUiRunUntil([&pending] { return pending.isFinished(); });
    const QDBusMessage answer = pending.reply();
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        return QStringLiteral("<no answer>");
    }
    // The reply to Get holds a variant, and the tooltip structure lies inside it, still in its
    // marshalled form.
    const QDBusArgument argument =
        answer.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    // The fields can only be read in order, so the icon images, each a width, a height and bytes,
    // are read and dropped to reach the title and text.
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    // A title "A" with the text "B" gives "A|B", so one comparison covers both.
    return title + QLatin1Char('|') + text;
}
