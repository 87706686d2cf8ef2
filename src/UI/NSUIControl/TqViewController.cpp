/*
 * Builds a controller's view on demand and turns its resize events into viewDidLayout() calls,
 * through an event filter that the controller installs on the view.
 */
#include "UI/NSUIControl/TqViewController.h"

#include <QtCore/QEvent>

#include "Business/Organization/LocalOrganization.h"

TqViewController::TqViewController(QObject* parent) : QObject(parent) {}

TqViewController::~TqViewController() {
    if (view_ && !view_->parentWidget()) {
        delete view_.data();
    }
}

QWidget* TqViewController::view() {
    if (!loaded_) {
        // Set before loadView() runs, so a view() call made from inside it gets null instead of
        // recursing.
        loaded_ = true;
        view_ = loadView();
        view_->installEventFilter(this);
        viewDidLoad();
    }
    return view_;
}

QWidget* TqViewController::loadView() { return new QWidget; }

bool TqViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize) {
        viewDidLayout();
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_TqViewController.cpp"
