/*
 * Tests the notifier against a notification server double on the session's bus, from delivery to
 * removal and user response. A notification has two ids: the notifier gives its own at once, and
 * the server's becomes known when its answer comes back through the event loop. Removal takes the
 * first id and must close by the second, while signals from the server make the opposite trip and
 * end as activations. Because of this, a test has to run the loop until the expected state appears
 * before it checks anything on the server's side.
 */
#include <gtest/gtest.h>

#include <QtDBus/QDBusConnection>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "TqTestBusDoubles.h"
#include "UI/Platform/TqFreedesktopNotifier.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Fills the texts, the reply fields and the conversation fields, so a test can see them again in
// the server's record or in an activation. Just the dialog id varies, which tells two
// notifications apart.
UserNotification chatNotification(const std::string& dialogId) {
    UserNotification note;
    note.title = "研发群";
    note.informativeText = "小王: 明天见";
    note.hasActionButton = true;
    note.hasReplyButton = true;
    note.responsePlaceholder = "快速回复";
    note.domain = "org.example";
    note.dialogId = dialogId;
    note.dialogType = 2;
    note.serverId = 42;
    return note;
}

// A notification service with the given capabilities and a notifier on
// the test's bus, the service first (as on a desktop).
struct Bench {
    // The server is started before the notifier is made, so the service is already there when the
    // notifier looks for it. The handler captures this bench, which owns the notifier.
    explicit Bench(QStringList capabilities) : server(std::move(capabilities)) {
        EXPECT_TRUE(server.start());
        notifier = std::make_unique<TqFreedesktopNotifier>();
        notifier->setActivationHandler([this](const TqNotificationActivation& activation) {
            activations.push_back(activation);
        });
    }

    // Delivers and waits until the server shows it; its server id.
    uint show(UserNotifier::Id* id, const std::string& dialogId = "Qun-1@org.example") {
        // The count is taken before delivering, so notifications shown earlier do not satisfy the
        // wait.
        const std::size_t before = server.notified.size();
        *id = notifier->deliverNotification(chatNotification(dialogId));
        EXPECT_TRUE(tqUiRunUntil([&] { return server.notified.size() > before; }));
        // The client learns the server's id from the answer.
        EXPECT_TRUE(tqUiRunUntil([&] { return notifier->serverIdOf(*id) != 0; }));
        EXPECT_EQ(notifier->serverIdOf(*id), server.notified.back().id);
        // A failed EXPECT does not stop the function, so an empty record gives 0 here.
        return server.notified.empty() ? 0 : server.notified.back().id;
    }

    TqTestNotificationServer server;
    std::unique_ptr<TqFreedesktopNotifier> notifier;
    std::vector<TqNotificationActivation> activations;
};

}  // namespace

TEST(FreedesktopNotifier, ADeliveredNotificationReachesTheServerWithItsTextsAndActions) {
    struct Case {
        QStringList capabilities;
        QStringList actions;
    };
    // Actions form a flat list of key and label in turn: "default" has an empty label,
    // "inline-reply" the placeholder text. The notification asks for a reply in both cases, so the
    // difference comes from the server's capabilities alone.
    const Case cases[] = {
        // A reply is offered only where the server can take one.
        {{QStringLiteral("actions")}, {QStringLiteral("default"), QString()}},
        {{QStringLiteral("actions"), QStringLiteral("inline-reply")},
         {QStringLiteral("default"), QString(), QStringLiteral("inline-reply"),
          QStringLiteral("快速回复")}},
    };
    for (const auto& test : cases) {
        Bench bench(test.capabilities);
        UserNotifier::Id id = 0;
        bench.show(&id);
        ASSERT_EQ(bench.server.notified.size(), 1u);
        const auto& shown = bench.server.notified[0];
        EXPECT_EQ(shown.appName, QStringLiteral("Tuqora"));
        EXPECT_EQ(shown.summary, QStringLiteral("研发群"));
        EXPECT_EQ(shown.body, QStringLiteral("小王: 明天见"));
        EXPECT_EQ(shown.actions, test.actions);
        EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(),
                  QStringLiteral("tuqora"));
        ASSERT_EQ(bench.notifier->deliveredNotifications().size(), 1u);
        EXPECT_EQ(bench.notifier->deliveredNotifications()[0].first, id);
    }
}

TEST(FreedesktopNotifier, RemovalClosesByTheServersId) {
    Bench bench({});
    UserNotifier::Id first = 0;
    UserNotifier::Id second = 0;
    const uint firstOnServer = bench.show(&first, "a@org.example");
    const uint secondOnServer = bench.show(&second, "b@org.example");
    ASSERT_NE(firstOnServer, secondOnServer);
    EXPECT_NE(static_cast<uint>(second), secondOnServer) << "the registry's ids are our own";

    bench.notifier->removeDeliveredNotification(second);
    ASSERT_TRUE(tqUiRunUntil([&] { return !bench.server.closed.empty(); }));
    // The notifier was given its own id, yet the server must see the one it assigned itself.
    EXPECT_EQ(bench.server.closed, std::vector<uint>{secondOnServer});
    ASSERT_EQ(bench.notifier->deliveredNotifications().size(), 1u);
    EXPECT_EQ(bench.notifier->deliveredNotifications()[0].first, first);

    // Removing everything (the shutdown) closes the rest; an unknown id is
    // nothing.
    bench.notifier->removeDeliveredNotification(9999);
    bench.notifier->removeAllDeliveredNotifications();
    ASSERT_TRUE(tqUiRunUntil([&] { return bench.server.closed.size() == 2; }));
    EXPECT_EQ(bench.server.closed[1], firstOnServer);
    EXPECT_TRUE(bench.notifier->deliveredNotifications().empty());
}

TEST(FreedesktopNotifier, ARemovalBeforeTheServerAnsweredStillClosesIt) {
    Bench bench({});
    // Removed after it was sent and before the server's answer came.
    bench.server.holdAnswers();
    const UserNotifier::Id id = bench.notifier->deliverNotification(chatNotification("a@b"));
    ASSERT_TRUE(tqUiRunUntil([&] { return !bench.server.notified.empty(); }));
    bench.notifier->removeDeliveredNotification(id);
    EXPECT_TRUE(bench.notifier->deliveredNotifications().empty());
    bench.server.releaseAnswers();
    ASSERT_TRUE(tqUiRunUntil([&] { return !bench.server.closed.empty(); }));
    EXPECT_EQ(bench.server.closed, std::vector<uint>{bench.server.notified[0].id});

    // Removed before it was even sent: never shown at all.
    const UserNotifier::Id unsent = bench.notifier->deliverNotification(chatNotification("c@d"));
    bench.notifier->removeDeliveredNotification(unsent);
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(bench.server.notified.size(), 1u);
}

TEST(FreedesktopNotifier, TheServersSignalsBecomeActivationsOfTheRightNotification) {
    Bench bench({QStringLiteral("inline-reply")});
    UserNotifier::Id first = 0;
    UserNotifier::Id second = 0;
    const uint firstOnServer = bench.show(&first, "Qun-1@org.example");
    const uint secondOnServer = bench.show(&second, "Qun-2@org.example");

    // The second notification is clicked before the first is answered, so mixing up the ids or the
    // order would show in the checks below.
    bench.server.invokeAction(secondOnServer, QStringLiteral("default"));
    bench.server.reply(firstOnServer, QStringLiteral("好的"));
    // Another program's notification and an action we never offered.
    bench.server.invokeAction(77, QStringLiteral("default"));
    bench.server.invokeAction(firstOnServer, QStringLiteral("something-else"));
    ASSERT_TRUE(tqUiRunUntil([&] { return bench.activations.size() >= 2; }));
    // The wait above ends at two activations. These extra 200 ms let a wrong third one, from the
    // foreign id or the unknown action, turn up before the exact count.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(bench.activations.size(), 2u);

    const auto& click = bench.activations[0];
    EXPECT_EQ(click.kind, TqNotificationActivation::Kind::Click);
    EXPECT_EQ(click.id, second);
    // The activation carries the original notification, so the receiver can find the conversation
    // without a lookup of its own.
    EXPECT_EQ(click.notification.domain, std::optional<std::string>("org.example"));
    EXPECT_EQ(click.notification.dialogId, std::optional<std::string>("Qun-2@org.example"));
    EXPECT_EQ(click.notification.dialogType, std::optional<std::int32_t>(2));

    const auto& reply = bench.activations[1];
    EXPECT_EQ(reply.kind, TqNotificationActivation::Kind::Reply);
    EXPECT_EQ(reply.id, first);
    EXPECT_EQ(reply.response, "好的");
    EXPECT_EQ(reply.notification.dialogId, std::optional<std::string>("Qun-1@org.example"));

    // Dismissed by the user: gone from the registry, no activation.
    bench.server.closeByUser(firstOnServer);
    ASSERT_TRUE(tqUiRunUntil([&] { return bench.notifier->deliveredNotifications().size() == 1; }));
    // What is left is the notification that was clicked, so a click alone does not take it out of
    // the registry.
    EXPECT_EQ(bench.notifier->deliveredNotifications()[0].first, second);
    EXPECT_EQ(bench.activations.size(), 2u);
}

TEST(FreedesktopNotifier, NoBannerWhileTheUserLooksAtTheMainWindow) {
    Bench bench({});
    bool looking = true;
    // The callback reads the flag by reference, so changing the flag later changes the answer for
    // the next delivery.
    bench.notifier->setShouldPresent([&looking] { return !looking; });
    const UserNotifier::Id hidden = bench.notifier->deliverNotification(chatNotification("a@b"));
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(bench.server.notified.empty());
    // Delivered all the same, as a notification without a banner.
    ASSERT_EQ(bench.notifier->deliveredNotifications().size(), 1u);
    EXPECT_EQ(bench.notifier->deliveredNotifications()[0].first, hidden);

    looking = false;
    UserNotifier::Id shown = 0;
    bench.show(&shown);
    // One and not two: the suppressed notification is not shown afterwards.
    EXPECT_EQ(bench.server.notified.size(), 1u);
}

TEST(FreedesktopNotifier, DeliveriesFromOtherThreadsAllArriveWithDistinctIds) {
    Bench bench({});
    // The vector has its full size before the threads start, so each thread writes to its own
    // element and nothing is reallocated under them.
    std::vector<UserNotifier::Id> ids(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        threads.emplace_back([&bench, &ids, i] {
            ids[i] = bench.notifier->deliverNotification(chatNotification("a@b"));
        });
    }
    // Joining before the loop runs makes the ids complete and safe to read from this thread.
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(tqUiRunUntil([&] { return bench.server.notified.size() == ids.size(); }));
    // std::unique drops only neighbouring duplicates, hence the sort; it returns the end when
    // there were none.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(FreedesktopNotifier, APeersTextIsNoMarkupWhereTheServerReadsMarkup) {
    UserNotification note;
    note.informativeText = "<a href=\"http://x\">点我</a> & <b>";
    // Without the body-markup capability the text passes unchanged, as escaping it would put the
    // entities themselves on screen.
    EXPECT_EQ(TqFreedesktopNotifier::bodyOf(note, {}),
              QString::fromStdString(note.informativeText));
    // Where markup is read, the angle brackets, quotes and ampersand become entities, so the link
    // is displayed as typed text.
    EXPECT_EQ(TqFreedesktopNotifier::bodyOf(note, {QStringLiteral("body-markup")}),
              QStringLiteral("&lt;a href=&quot;http://x&quot;&gt;点我&lt;/a&gt; &amp; &lt;b&gt;"));
}

TEST(FreedesktopNotifier, WithoutANotificationServiceDeliveriesAreKeptAndNothingBreaks) {
    // No server is started here, so no server id ever arrives; the registry must still keep the
    // notification and let it be removed by its own id.
    TqFreedesktopNotifier notifier;
    const UserNotifier::Id id = notifier.deliverNotification(chatNotification("a@b"));
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(notifier.deliveredNotifications().size(), 1u);
    notifier.removeDeliveredNotification(id);
    EXPECT_TRUE(notifier.deliveredNotifications().empty());
}
