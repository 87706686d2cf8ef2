#include "uisupport/TqUiTestLoop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <thread>

#include "Platform/TqExecutor.h"

bool tqUiRunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!TqMainThread::executor()->runOne()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

void tqUiDrain() {
    // Until a round finds neither a main-queue task nor a posted event that
    // posts more (bounded, so a task that re-posts itself cannot hang a test).
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        bool ran = false;
        while (TqMainThread::executor()->runOne()) {
            ran = true;
        }
        if (!ran) {
            QCoreApplication::sendPostedEvents();
            if (!TqMainThread::executor()->runOne()) {
                return;
            }
        }
    }
}
