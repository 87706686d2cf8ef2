#include <gtest/gtest.h>

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMetaType>

#include "TqTestBusDoubles.h"
#include "UI/Platform/TqLauncherBadgeSink.h"
#include "uisupport/TqUiTestLoop.h"

TEST(LauncherBadgeSink, TheSignalCarriesTheCountAndHidesItAtZero) {
    struct Case {
        std::string label;
        qint64 count;
        bool visible;
    };
    // The delegate sends a decimal total, or nothing at 0; anything else
    // hides the count rather than showing a wrong one.
    const Case cases[] = {
        {"12", 12, true},
        {"", 0, false},
        {"1234", 1234, true},
        {"0", 0, false},
        {"-3", 0, false},
        {"12a", 0, false},
        {"99999999999999999999", INT64_MAX, true},
    };
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    TqTestSignalRecorder recorder(QString::fromLatin1(TqLauncherBadgeSink::kInterface),
                                  QStringLiteral("Update"));
    TqLauncherBadgeSink sink;
    // The bus starts routing the signal to the recorder a little after it
    // asked: until one arrives, nothing is measured.
    // Those warm-up signals ("7", a count no case uses) are dropped below.
    ASSERT_TRUE(tqUiRunUntil([&] {
        sink.setBadgeLabel("7");
        return !recorder.seen.empty();
    }));
    const auto isWarmUp = [](const QDBusMessage& message) {
        return qdbus_cast<QVariantMap>(message.arguments()[1].value<QDBusArgument>())
                   .value(QStringLiteral("count"))
                   .toLongLong() == 7;
    };
    for (const auto& test : cases) {
        sink.setBadgeLabel(test.label);
    }
    ASSERT_TRUE(tqUiRunUntil([&] {
        while (!recorder.seen.empty() && isWarmUp(recorder.seen.front())) {
            recorder.seen.erase(recorder.seen.begin());
        }
        return recorder.seen.size() == std::size(cases);
    }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QDBusMessage& message = recorder.seen[i];
        ASSERT_EQ(message.arguments().size(), 2) << cases[i].label;
        EXPECT_EQ(message.path(), QString::fromLatin1(TqLauncherBadgeSink::kPath));
        EXPECT_EQ(message.arguments()[0].toString(),
                  QStringLiteral("application://tuqora.desktop"));
        const QVariantMap properties =
            qdbus_cast<QVariantMap>(message.arguments()[1].value<QDBusArgument>());
        EXPECT_EQ(properties.value(QStringLiteral("count")).toLongLong(), cases[i].count)
            << cases[i].label;
        EXPECT_EQ(properties.value(QStringLiteral("count-visible")).toBool(), cases[i].visible)
            << cases[i].label;
    }
}
