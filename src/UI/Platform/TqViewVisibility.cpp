/*
 * Answers from Qt's current window and application state; a null view counts as not seen.
 */
#include "UI/Platform/TqViewVisibility.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace tq {

bool isActiveVisibleView(const QWidget* view) {
    if (!view || !view->isVisible()) {
        return false;
    }
    const QWidget* window = view->window();
    // A minimized window can still report isVisible(), hence the separate test.
    return window && window->isActiveWindow() && !window->isMinimized() &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

}  // namespace tq
