/*
 * Installs itself as an event filter on the application object, narrows the stream to the wanted
 * types arriving at windows, and lets the handler's answer decide whether an event goes further.
 * The filter is in place from construction to destruction, so owning the monitor is what keeps the
 * watch running.
 */
#include "Controls/TqKitEventMonitor.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>

#include <algorithm>

TqKitEventMonitor::TqKitEventMonitor(std::vector<QEvent::Type> types, Handler handler)
    : types_(std::move(types)), handler_(std::move(handler)) {
    if (auto* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

TqKitEventMonitor::~TqKitEventMonitor() {
    // The application object may already be gone when a monitor is destroyed late.
    if (auto* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool TqKitEventMonitor::eventFilter(QObject* watched, QEvent* event) {
    // The event's type first: the page engine's objects (built without
    // run-time type information) must not be asked anything.
    if (std::find(types_.begin(), types_.end(), event->type()) == types_.end() ||
        !watched->isWindowType()) {
        return false;
    }
    // The handler may destroy this monitor: run a copy.
    const Handler handler = handler_;
    // The cast relies on the isWindowType() test above.
    return handler(static_cast<QWindow*>(watched), event);
}

std::unique_ptr<TqKitEventMonitor> TqKitEventMonitor::escapeKey(
    std::function<bool(QWindow*)> ownWindow, std::function<void()> close) {
    return std::make_unique<TqKitEventMonitor>(
        std::vector<QEvent::Type>{QEvent::KeyPress},
        [ownWindow = std::move(ownWindow), close = std::move(close)](QWindow* window,
                                                                     QEvent* event) {
            // The key is compared first, so ownWindow is asked about Esc alone; the event cast
            // holds because KeyPress is the one type registered.
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !ownWindow(window)) {
                return false;
            }
            close();
            return true;
        });
}
