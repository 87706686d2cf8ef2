#include "Controls/TqKitHighlightRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>

#include "Controls/TqKitControl.h"

TqKitHighlightRegistry::TqKitHighlightRegistry(QObject* application) : QObject(application) {
    application->installEventFilter(this);
}

TqKitHighlightRegistry& TqKitHighlightRegistry::instance() {
    // A child of the application object: made again only if a process
    // makes a second application.
    static QPointer<TqKitHighlightRegistry> registry;
    if (registry == nullptr) {
        registry = new TqKitHighlightRegistry(QCoreApplication::instance());
    }
    return *registry;
}

bool TqKitHighlightRegistry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && control_ != nullptr) {
        const QPointer<TqKitControl> control = control_;
        control_ = nullptr;
        control->setHighlighted(false);
    }
    return QObject::eventFilter(watched, event);
}
