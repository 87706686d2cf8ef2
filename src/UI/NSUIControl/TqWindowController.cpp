#include "UI/NSUIControl/TqWindowController.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

// Watches every key press of the application and takes Esc aimed at the
// controller's window; every other key, and Esc aimed at other windows,
// goes on unchanged.
class TqWindowController::EscMonitor final : public QObject {
public:
    explicit EscMonitor(TqWindowController* owner) : owner_(owner) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !owner_ || !owner_->window_) {
            return false;
        }
        auto* target = qobject_cast<QWidget*>(watched);
        if (target == nullptr || target->window() != owner_->window_) {
            return false;
        }
        if (owner_->escKeyClose_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            owner_->processEscKeyDown();
            return true;
        }
        return false;
    }

private:
    QPointer<TqWindowController> owner_;
};

TqWindowController::TqWindowController(QWidget* window) { setWindow(window); }

TqWindowController::~TqWindowController() {
    escMonitor_.reset();
    delete window_.data();
}

void TqWindowController::setWindow(QWidget* window) {
    if (window_ == window) {
        return;
    }
    escMonitor_.reset();
    delete window_.data();
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
    }
}

void TqWindowController::processEscKeyDown() { processCloseWithReturnCode(kReturnCancel); }

void TqWindowController::processOkKeyDown() { processCloseWithReturnCode(kReturnOk); }

void TqWindowController::processCloseWithReturnCode(int code) {
    if (!window_) {
        return;
    }
    // Only this window's own session ends: its sheet, or its own dialog run
    // modally. A modal dialog another window runs meanwhile (an alert shown
    // while a list that closes on resigning was open) is not ours to end.
    if (auto* dialog = qobject_cast<QDialog*>(window_.data())) {
        dialog->done(code);
        return;
    }
    window_->close();
}

void TqWindowController::regEscKeyClose() {
    if (!escMonitor_) {
        escMonitor_ = std::make_unique<EscMonitor>(this);
    }
}

QRect TqWindowController::windowScreenRect() const {
    if (window_ && window_->screen() != nullptr) {
        return window_->screen()->geometry();
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary->geometry();
    }
    return {};
}

void TqWindowController::windowDidBecomeKey() {
    if (escKeyClose_) {
        regEscKeyClose();
    }
}

void TqWindowController::windowDidResignKey() {
    if (resignKeyClose_) {
        processEscKeyDown();
    }
}

void TqWindowController::windowWillClose() { escMonitor_.reset(); }

bool TqWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::WindowActivate:
            windowDidBecomeKey();
            break;
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        case QEvent::Close:
            windowWillClose();
            break;
        case QEvent::Hide:
            // A dialog that ends hides without a close.
            if (!event->spontaneous()) {
                windowWillClose();
            }
            break;
        default:
            break;
    }
    return false;
}

#include "moc_TqWindowController.cpp"
