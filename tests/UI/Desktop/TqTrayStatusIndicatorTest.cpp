/*
 * Exercises the tray indicator from outside, as a tray host sees it over the session bus, and from
 * inside, through its menu, icon and painted picture. The bus test starts a host first, waits for
 * the item to register, and sends its tooltip queries and its click to the bus name that
 * registration gave. The other tests start no host and look at the indicator's own objects.
 * Registration, clicks and the quit arrive through the event loop, so an action is followed by a
 * run of the loop before its effect is checked.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <memory>

#include "TqTestBusDoubles.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/Platform/TqTrayStatusIndicator.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

void saveScreenshot(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(TQ_SCREENSHOT_DIR));
    image.save(QStringLiteral(TQ_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

}  // namespace

TEST(TrayStatusIndicator, RegistersWithTheTrayShowsTheTotalInItsTooltipAndActivatesOnce) {
    // The watcher is on the bus before anything asks whether there is a
    // tray (the toolkit asks once per process).
    TqTestTrayHost watcher;
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    int activations = 0;
    TqTrayStatusIndicator indicator({});
    indicator.create(tq::images::imgStatusbarOnline());
    indicator.setActivated([&activations] { ++activations; });
    // Registration crosses the bus and is recorded on the watcher's own thread, so the list fills
    // some time after create() returns.
    ASSERT_TRUE(tqUiRunUntil([&watcher] { return !watcher.items().isEmpty(); }));
    ASSERT_EQ(watcher.senders().size(), 1u);
    const QString item = watcher.senders()[0];

    indicator.setTitle(QStringLiteral("12"));
    EXPECT_TRUE(tqUiRunUntil([&] { return toolTipOnTheBus(item).contains(QStringLiteral("12")); }))
        << toolTipOnTheBus(item).toStdString();
    indicator.setTitle(QString());
    // Both halves are needed: "<no answer>" also lacks "12", so the name must be there as well.
    EXPECT_TRUE(tqUiRunUntil([&] {
        const QString tip = toolTipOnTheBus(item);
        return tip.contains(QStringLiteral("Tuqora")) && !tip.contains(QStringLiteral("12"));
    })) << toolTipOnTheBus(item).toStdString();

    // A left click as the tray host reports it.
    QDBusMessage activate =
        QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, QStringLiteral("Activate"));
    activate << 10 << 10;
    // Sent without waiting for the reply: the item answers from this same thread, which a blocking
    // call would hold up.
    QDBusConnection::sessionBus().call(activate, QDBus::NoBlock);
    EXPECT_TRUE(tqUiRunUntil([&activations] { return activations > 0; }));
    // The predicate is never true, so the loop runs the full 200 ms and a second activation from
    // the same click would still be counted.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(activations, 1);

    indicator.remove();
    EXPECT_FALSE(indicator.exists());
}

TEST(TrayStatusIndicator, TheRightClickMenuOffersPreferencesAndQuit) {
    struct Case {
        bool withPreferences;
    };
    for (const Case test : {Case{true}, Case{false}}) {
        int preferences = 0;
        int quits = 0;
        // The lambda is wrapped in std::function because a bare lambda and nullptr have no common
        // type for the conditional operator.
        TqTrayStatusIndicator indicator(
            {test.withPreferences ? std::function<void()>([&preferences] { ++preferences; })
                                  : nullptr,
             [&quits] { ++quits; }});
        indicator.create(QImage());
        ASSERT_NE(indicator.menu(), nullptr);
        const auto actions = indicator.menu()->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("偏好设置…"));
        EXPECT_EQ(actions[1]->text(), QStringLiteral("退出"));
        // Greyed out while there is nothing to show.
        EXPECT_EQ(actions[0]->isEnabled(), test.withPreferences);
        // In the second case the entry is disabled and its callback null, so the trigger must
        // neither count nor call it.
        actions[0]->trigger();
        actions[1]->trigger();
        EXPECT_EQ(preferences, test.withPreferences ? 1 : 0);
        // The quit comes once the action's own delivery is over.
        EXPECT_EQ(quits, 0);
        tqUiDrain();
        EXPECT_EQ(quits, 1);
    }
}

// The quit ends the application, whose shutdown removes the item: its menu
// and icon go after the action that asked, never inside it.
TEST(TrayStatusIndicator, TheQuitRemovesTheItemAfterItsMenusActionRan) {
    // The quit callback needs the indicator it is passed to, so it goes through a pointer that is
    // set right after construction, before anything can trigger the action.
    TqTrayStatusIndicator* self = nullptr;
    int quits = 0;
    TqTrayStatusIndicator indicator({nullptr, [&] {
                                         ++quits;
                                         self->remove();
                                         EXPECT_FALSE(self->exists());
                                     }});
    self = &indicator;
    indicator.create(QImage());
    // A QPointer turns null when its object is destroyed, so the deletions can be watched after
    // remove() has let go of both.
    const QPointer<QMenu> menu = indicator.menu();
    const QPointer<QSystemTrayIcon> icon = indicator.trayIcon();
    ASSERT_TRUE(menu && icon);
    menu->actions()[1]->trigger();
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(tqUiRunUntil([&] { return quits == 1; }));
    EXPECT_TRUE(tqUiRunUntil([&] {
        // A deleteLater can wait for an outer loop to regain control; sending the deferred
        // deletions for all objects makes them happen here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return menu.isNull() && icon.isNull();
    }));
}

TEST(TrayStatusIndicator, WithoutATrayHostNothingBreaks) {
    // No watcher on this bus and no tray on this display.
    int activations = 0;
    TqTrayStatusIndicator indicator({});
    indicator.create(tq::images::imgStatusbarOnline());
    indicator.setActivated([&activations] { ++activations; });
    EXPECT_TRUE(indicator.exists());
    indicator.setTitle(QStringLiteral("3"));
    // Read from the icon itself, as there is no host through which to ask.
    EXPECT_EQ(indicator.trayIcon()->toolTip(), QStringLiteral("Tuqora (3)"));
    tqUiDrain();
    indicator.remove();
    EXPECT_FALSE(indicator.exists());
    EXPECT_EQ(activations, 0);
}

TEST(TrayStatusIndicator, TheCountIsPaintedOnThePicture) {
    // An empty count gives the baseline that the painted pictures are compared with.
    const QImage plain =
        TqTrayStatusIndicator::pictureWithCount(tq::images::imgStatusbarOnline(), QString());
    saveScreenshot(plain, QStringLiteral("tray-plain"));
    for (const QString& count : {QStringLiteral("3"), QStringLiteral("1234")}) {
        const QImage painted =
            TqTrayStatusIndicator::pictureWithCount(tq::images::imgStatusbarOnline(), count);
        saveScreenshot(painted, QStringLiteral("tray-") + count);
        ASSERT_EQ(painted.size(), plain.size());
        // The red pill sits in the top right corner; the picture is still
        // seen below it.
        const QColor corner = painted.pixelColor(painted.width() - 8, painted.height() / 4);
        EXPECT_GT(corner.red(), 200) << count.toStdString();
        EXPECT_LT(corner.green(), 120) << count.toStdString();
        EXPECT_NE(painted, plain);
        // The bottom left corner must be untouched. Were the picture 64 by 64, the pill would be
        // sampled at (56, 16) and this corner at (4, 60).
        EXPECT_EQ(painted.pixelColor(4, painted.height() - 4),
                  plain.pixelColor(4, plain.height() - 4));
    }
    EXPECT_EQ(TqTrayStatusIndicator::toolTipOf(QString()), QStringLiteral("Tuqora"));
    EXPECT_EQ(TqTrayStatusIndicator::toolTipOf(QStringLiteral("1234")),
              QStringLiteral("Tuqora (1234)"));
}
