/*
 * Turns a badge label into a count and a visibility flag and broadcasts both as a signal on the
 * session bus, without waiting for an answer.
 */
#include "UI/Platform/TqLauncherBadgeSink.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "TqProtocol/Util/QrLog.h"

QVariantMap TqLauncherBadgeSink::propertiesOf(const std::string& label) {
    std::int64_t count = 0;
    bool visible = false;
    if (!label.empty()) {
        const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), count);
        // The whole label has to be a positive number: "12" shows 12, while "12a", "0" and "-3"
        // hide the count.
        visible = error == std::errc() && end == label.data() + label.size() && count > 0;
        if (error == std::errc::result_out_of_range) {
            // Counts are not capped; one past what the signal carries shows
            // as its largest.
            count = INT64_MAX;
            // from_chars also reports a huge negative number as out of range; the digit test keeps
            // that one hidden.
            visible = std::all_of(label.begin(), label.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
        }
        if (!visible) {
            count = 0;
        }
    }
    return {{QStringLiteral("count"), QVariant::fromValue<qint64>(count)},
            {QStringLiteral("count-visible"), visible}};
}

void TqLauncherBadgeSink::setBadgeLabel(const std::string& label) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
    signal << QString::fromLatin1(kApplicationUri) << propertiesOf(label);
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.send(signal)) {
        // Logged once per process, as further label changes would likely fail the same way.
        static bool told = false;
        if (!told) {
            told = true;
            TQLOG_INFO("launcher count: no session bus");
        }
    }
}
