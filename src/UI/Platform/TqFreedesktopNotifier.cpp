/*
 * Shows notifications through the desktop's D-Bus service and turns the user's clicks and replies
 * into calls of the activation handler. A delivery records an entry under a new id and queues the
 * showing to the object's own thread, where it is held until the capabilities answer is in. The
 * answer to Notify then ties the server's number to the entry, and later signals find their entry
 * by that number. The mutex guards the entries, the id counter and the two callbacks, and is
 * released before a callback runs or a call goes out on the bus.
 */
#include "UI/Platform/TqFreedesktopNotifier.h"

#include <QtCore/QMetaObject>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include <algorithm>

#include "Platform/TqMainBundle.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

const QString kDesktopEntry = QStringLiteral("tuqora");

// The flag belongs to the call site, so each kind of failure is logged once per run.
void tellOnce(bool& told, const char* line) {
    if (!told) {
        told = true;
        TQLOG_WARN("%s", line);
    }
}

}  // namespace

TqFreedesktopNotifier::TqFreedesktopNotifier(QDBusConnection bus) : bus_(std::move(bus)) {
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationReplied"), this,
                 SLOT(onReplied(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
    askCapabilities();
}

TqFreedesktopNotifier::~TqFreedesktopNotifier() = default;

void TqFreedesktopNotifier::askCapabilities() {
    // Deliveries wait for the answer: whether a reply may be offered
    // depends on it.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                if (reply.isError()) {
                    static bool told = false;
                    tellOnce(told, "notifications: no notification service on the session bus");
                } else {
                    capabilities_ = reply.value();
                }
                // Set after a failure as well, so the held notifications still go out, with an
                // empty capability list: no reply action and an unescaped body.
                capabilitiesKnown_ = true;
                // Ids go out in the order they were queued. The flag is already set, so show()
                // does not put them back.
                auto waiting = std::move(waiting_);
                waiting_.clear();
                for (const Id id : waiting) {
                    show(id);
                }
            });
}

// With a reply button and a server listing inline-reply the result has four strings: "default",
// "", "inline-reply" and the placeholder. If either is missing, only the first two remain.
QStringList TqFreedesktopNotifier::actionsOf(const UserNotification& notification,
                                             const QStringList& capabilities) {
    // Pairs of key and label. The default action is a click on the
    // notification itself; servers show no label for it.
    QStringList actions{QString::fromLatin1(kDefaultAction), QString()};
    if (notification.hasReplyButton && capabilities.contains(QLatin1String(kReplyAction))) {
        actions << QString::fromLatin1(kReplyAction)
                << QString::fromStdString(notification.responsePlaceholder);
    }
    return actions;
}

QString TqFreedesktopNotifier::bodyOf(const UserNotification& notification,
                                      const QStringList& capabilities) {
    // For a server listing body-markup, "a < b" is sent as "a &lt; b"; for others it stays as it
    // is, since they may show the escapes literally.
    const QString text = QString::fromStdString(notification.informativeText);
    // A server that reads markup must not take a peer's text as markup.
    return capabilities.contains(QLatin1String("body-markup")) ? text.toHtmlEscaped() : text;
}

UserNotifier::Id TqFreedesktopNotifier::deliverNotification(UserNotification notification) {
    Id id = 0;
    {
        std::lock_guard lock(mutex_);
        // Counts up before use, so the first id is 1. The entry starts with server number 0, which
        // means no answer yet.
        id = ++lastId_;
        entries_.push_back(Entry{id, std::move(notification), 0});
    }
    // Queued even when called on the object's own thread, so the caller has its id before the
    // notification is shown. The entry is already stored, so show() notices a removal in between.
    QMetaObject::invokeMethod(
        this, [this, id] { show(id); }, Qt::QueuedConnection);
    return id;
}

void TqFreedesktopNotifier::show(Id id) {
    if (!capabilitiesKnown_) {
        waiting_.push_back(id);
        return;
    }
    // Copies are taken so that the lock is free when shouldPresent runs: the mutex is not
    // recursive, and a callback that asked this object for its notifications would block itself.
    UserNotification notification;
    std::function<bool()> shouldPresent;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [id](const Entry& entry) { return entry.id == id; });
        if (found == entries_.end()) {
            return;  // removed before it was shown
        }
        notification = found->notification;
        shouldPresent = shouldPresent_;
    }
    // Kept in the registry all the same, as a notification delivered
    // without a banner.
    if (shouldPresent && !shouldPresent()) {
        return;
    }
    QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry},
                      {QStringLiteral("category"), QStringLiteral("im.received")}};
    const QStringList actions = actionsOf(notification, capabilities_);
    if (actions.contains(QLatin1String(kReplyAction))) {
        hints.insert(QStringLiteral("x-kde-reply-placeholder-text"),
                     QString::fromStdString(notification.responsePlaceholder));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The Notify method fixes the order and the types: 0 replaces no earlier notification, the
    // empty string names no icon and -1 leaves the expiry to the server. The casts to uint and int
    // set the D-Bus types.
    call << QString::fromStdString(TqMainBundle::displayName()) << uint(0) << QString()
         << QString::fromStdString(notification.title) << bodyOf(notification, capabilities_)
         << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // The entry stays registered with server number 0, so it is still listed until
                // removed.
                if (reply.isError()) {
                    static bool told = false;
                    tellOnce(told, "notifications: the notification service refused one");
                    return;
                }
                shown(id, reply.value());
            });
}

// The entry is searched anew by our id because it can be removed during the call. In that case the
// server's number is stored nowhere, and the notification has to be closed from here.
void TqFreedesktopNotifier::shown(Id id, uint serverId) {
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [id](const Entry& entry) { return entry.id == id; });
        if (found != entries_.end()) {
            found->serverId = serverId;
            return;
        }
    }
    // Removed while the server was still answering.
    close(serverId);
}

std::vector<std::pair<UserNotifier::Id, UserNotification>>
TqFreedesktopNotifier::deliveredNotifications() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<Id, UserNotification>> delivered;
    delivered.reserve(entries_.size());
    for (const auto& entry : entries_) {
        delivered.emplace_back(entry.id, entry.notification);
    }
    return delivered;
}

uint TqFreedesktopNotifier::serverIdOf(Id id) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [id](const Entry& entry) { return entry.id == id; });
    return found == entries_.end() ? 0 : found->serverId;
}

void TqFreedesktopNotifier::removeDeliveredNotification(Id id) {
    uint serverId = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [id](const Entry& entry) { return entry.id == id; });
        if (found == entries_.end()) {
            return;
        }
        // Number and entry are handled under one lock, as in shown(). Either the number is already
        // here and this call closes the notification, or shown() finds no entry and closes it.
        serverId = found->serverId;
        entries_.erase(found);
    }
    // Without a server id yet, the answer to Notify closes it.
    if (serverId != 0) {
        close(serverId);
    }
}

void TqFreedesktopNotifier::close(uint serverId) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("CloseNotification"));
    call << serverId;
    // No answer is waited for; sending is safe from any thread.
    bus_.send(call);
}

void TqFreedesktopNotifier::setActivationHandler(ActivationHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void TqFreedesktopNotifier::setShouldPresent(std::function<bool()> shouldPresent) {
    std::lock_guard lock(mutex_);
    shouldPresent_ = std::move(shouldPresent);
}

void TqFreedesktopNotifier::onActionInvoked(uint serverId, const QString& actionKey) {
    // The reply action's text arrives in its own signal.
    if (actionKey == QLatin1String(kDefaultAction)) {
        activate(serverId, TqNotificationActivation::Kind::Click, QString());
    }
}

void TqFreedesktopNotifier::onReplied(uint serverId, const QString& text) {
    activate(serverId, TqNotificationActivation::Kind::Reply, text);
}

void TqFreedesktopNotifier::onClosed(uint serverId, uint) {
    // Dismissed, expired or closed by us: no longer shown.
    std::lock_guard lock(mutex_);
    // A click or reply signal that comes after this finds no entry and is dropped.
    std::erase_if(entries_, [serverId](const Entry& entry) { return entry.serverId == serverId; });
}

// Hands the handler a copy of the entry found by the server's number. The entry itself stays until
// the close signal comes or the notification is removed.
void TqFreedesktopNotifier::activate(uint serverId, TqNotificationActivation::Kind kind,
                                     const QString& response) {
    TqNotificationActivation activation;
    ActivationHandler handler;
    {
        std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(entries_.begin(), entries_.end(),
                         [serverId](const Entry& entry) { return entry.serverId == serverId; });
        // Another program's notification, or one of ours already gone.
        if (serverId == 0 || found == entries_.end()) {
            return;
        }
        activation.id = found->id;
        activation.notification = found->notification;
        // Copied so that the call below runs unlocked; the handler may then remove this
        // notification without deadlock.
        handler = handler_;
    }
    activation.kind = kind;
    activation.response = response.toStdString();
    if (handler) {
        handler(activation);
    }
}

#include "moc_TqFreedesktopNotifier.cpp"
