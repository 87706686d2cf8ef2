#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <utility>

namespace tq {

// Runs `work` on a worker of Qt's shared thread pool and hands what it
// answers to `done` on the GUI thread, unless `context` is gone by then:
// for short blocking work the GUI thread must not do (reading a small
// file). Call it on the GUI thread.
template <class Work, class Done>
void runOnWorker(QObject* context, Work work, Done done) {
    QThreadPool::globalInstance()->start([context = QPointer<QObject>(context),
                                          work = std::move(work),
                                          done = std::move(done)]() mutable {
        auto result = work();
        QObject* application = QCoreApplication::instance();
        if (application == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [context, done = std::move(done), result = std::move(result)]() mutable {
                if (context) {
                    done(std::move(result));
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tq
