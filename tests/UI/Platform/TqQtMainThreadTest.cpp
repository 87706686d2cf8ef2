/*
 * Checks that work posted to the main-thread executor runs on the GUI thread, in posting order,
 * and is dropped when its widget is gone. Worker threads do the posting, and the test's own thread
 * runs the event loop that executes the tasks.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>
#include <thread>

#include "Platform/TqExecutor.h"
#include "UI/Platform/TqQtMainThread.h"
#include "uisupport/TqUiTestLoop.h"

TEST(TqQtMainThreadTest, ACompletionPostedFromAWorkerRunsOnTheGuiThread) {
    std::atomic<bool> ran{false};
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        TqMainThread::executor()->post([&] {
            ranOn = QThread::currentThread();
            // Set last, so that a waiter that sees true can also read ranOn.
            ran = true;
        });
    });
    worker.join();
    ASSERT_TRUE(tqUiRunUntil([&] { return ran.load(); }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(TqMainThread::isMainThread());
}

TEST(TqQtMainThreadTest, TasksKeepTheirOrderAcrossThreads) {
    std::vector<int> order;
    auto serial = std::make_shared<TqSerialQueue>("worker");
    for (int i = 0; i < 50; ++i) {
        // The serial queue posts 0 to 49 one after another, so any other order would arise in the
        // main-thread executor.
        serial->post(
            [i, &order] { TqMainThread::executor()->post([i, &order] { order.push_back(i); }); });
    }
    ASSERT_TRUE(tqUiRunUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(TqQtMainThreadTest, AnAnswerForAWidgetDeletedMeanwhileIsDropped) {
    int delivered = 0;
    auto* alive = new QWidget;
    auto* closed = new QWidget;
    auto toAlive = tq::guarded(alive, [&](int value) { delivered += value; });
    // The factor 100 tells the two apart: a wrong delivery would give 100 or 101, not 1.
    auto toClosed = tq::guarded(closed, [&](int value) { delivered += value * 100; });
    delete closed;
    std::thread worker([&] {
        TqMainThread::executor()->post([toAlive, toClosed]() mutable {
            toAlive(1);
            toClosed(1);
        });
    });
    worker.join();
    tqUiRunUntil([&] { return delivered != 0; });
    // Gives a late second delivery the chance to show up before the count is checked.
    tqUiDrain();
    EXPECT_EQ(delivered, 1);
    delete alive;
}
