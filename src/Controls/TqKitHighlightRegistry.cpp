/*
 * An event filter on the application object sees the release before its target widget does, clears
 * the highlight and passes the event on, so the target still handles it.
 */
#include "Controls/TqKitHighlightRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>

#include "Controls/TqKitControl.h"
#include "UI/Platform/TqApplicationObjects.h"

TqKitHighlightRegistry::TqKitHighlightRegistry(QObject* application) {
    application->installEventFilter(this);
}

TqKitHighlightRegistry& TqKitHighlightRegistry::instance() {
    return tq::applicationObject<TqKitHighlightRegistry>([] {
        return std::unique_ptr<TqKitHighlightRegistry>(
            new TqKitHighlightRegistry(QCoreApplication::instance()));
    });
}

bool TqKitHighlightRegistry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && control_ != nullptr) {
        // The field is emptied first, so a control that setHighlighted() might cause to be
        // registered is not wiped afterwards.
        const QPointer<TqKitControl> control = control_;
        control_ = nullptr;
        control->setHighlighted(false);
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_TqKitHighlightRegistry.cpp"
