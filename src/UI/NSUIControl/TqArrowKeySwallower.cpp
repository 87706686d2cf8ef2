/*
 * Filters events for the whole application while it lives, and stops Up and Down key presses sent
 * to widgets of one window. Key releases, other keys and other windows pass through.
 */
#include "UI/NSUIControl/TqArrowKeySwallower.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

TqArrowKeySwallower::TqArrowKeySwallower(QWidget* window) : window_(window) {
    if (auto* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

TqArrowKeySwallower::~TqArrowKeySwallower() {
    if (auto* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool TqArrowKeySwallower::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_) {
        return false;
    }
    // Receivers that are not widgets pass, as do widgets in a separate popup or dialog, whose
    // window() differs.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || target->window() != window_) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Up || key == Qt::Key_Down;
}
