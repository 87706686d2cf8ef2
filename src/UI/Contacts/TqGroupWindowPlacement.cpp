/*
 * Centres a hidden window on its screen before showing and activating it; one already visible
 * keeps the place the user gave it.
 */
#include "UI/Contacts/TqGroupWindowPlacement.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace tq::groupwindows {

void bringToFront(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    if (!window->isVisible()) {
        QScreen* screen =
            window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            // move() sets the corner of the frame, not of the content, so the frame is what gets
            // centred.
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace tq::groupwindows
