/*
 * Builds message boxes that show plain text only, runs them either modally or as a sheet, and
 * turns the user's choice into a number. The class operations queue a task for the main thread;
 * that task makes the alert, adds its buttons, shows it and passes the response to the block.
 * Button order is the shared state behind this: the list filled as buttons are added is what the
 * response is later computed from.
 */
#include "UI/NSUIControl/TqAlert.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

#include "Controls/TqKit.h"
#include "TqProtocol/Util/TqQueue.h"

namespace {

// Shown as given: no markup, no link to open (the message box opens its
// labels' links through the desktop by default).
void keepAlertLabelPlain(QLabel& label) {
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    Qt::TextInteractionFlags flags = label.textInteractionFlags();
    // Only the link flags are cleared; whatever else the label allows, such as selecting text,
    // stays as it was.
    flags.setFlag(Qt::LinksAccessibleByMouse, false);
    flags.setFlag(Qt::LinksAccessibleByKeyboard, false);
    label.setTextInteractionFlags(flags);
}

std::unique_ptr<TqAlert> makeAlert(const QString& message, const QString& info, bool withCancel) {
    auto alert = TqAlert::alertInfoWithMessage(message, info);
    // The order fixes the answers: the OK button takes index 0 and answers 1000, the cancel button
    // index 1 and 1001.
    alert->addOKButton();
    if (withCancel) {
        alert->addCancelButton();
    }
    return alert;
}

// The sheet's window: the given one, or the active one when none is given.
void showAlertSheet(const QString& message, const QString& info, bool withCancel,
                    QPointer<QWidget> window, bool activeWindow, TqAlert::Block block) {
    TqQueue::dispatchOnMainQueue([=]() mutable {
        // Looked up when the task runs, not when it was queued. A given window destroyed in
        // between reads as null here, and the alert then becomes application-modal.
        QWidget* host = activeWindow ? QApplication::activeWindow() : window.data();
        // Ownership leaves the unique pointer because the call returns while the sheet is still
        // open; the alert deletes itself when finished.
        makeAlert(message, info, withCancel).release()->beginSheetModal(host, std::move(block));
    });
}

void runAlertModal(const QString& message, const QString& info, bool withCancel,
                   TqAlert::Block block) {
    TqQueue::dispatchOnMainQueue([=]() mutable {
        // The temporary alert is destroyed at the end of this statement, so it is already gone
        // when the block runs.
        const int response = makeAlert(message, info, withCancel)->runModal();
        if (block) {
            block(response);
        }
    });
}

}  // namespace

TqAlert::TqAlert(QWidget* parent) : QMessageBox(parent) {
    setTextFormat(Qt::PlainText);
    // The base constructor makes its labels before this class's childEvent override can be
    // reached, so those are treated here.
    for (QLabel* label : findChildren<QLabel*>()) {
        keepAlertLabelPlain(*label);
    }
    setIcon(QMessageBox::Information);
    setWindowTitle(QGuiApplication::applicationDisplayName());
}

void TqAlert::childEvent(QChildEvent* event) {
    QMessageBox::childEvent(event);
    if (event->added() || event->polished()) {
        // A child still being made is not yet a label: it comes again polished.
        if (auto* label = qobject_cast<QLabel*>(event->child())) {
            keepAlertLabelPlain(*label);
        }
    }
}

TqAlert::~TqAlert() = default;

std::unique_ptr<TqAlert> TqAlert::alertInfoWithMessage(const QString& message,
                                                       const QString& info) {
    auto alert = std::make_unique<TqAlert>();
    alert->setText(message.isEmpty() ? QGuiApplication::applicationDisplayName() : message);
    alert->setInformativeText(info);
    return alert;
}

void TqAlert::alertInfoRunModal(const QString& message, const QString& info) {
    runAlertModal(message, info, false, nullptr);
}

void TqAlert::alertInfoSheetModal(const QString& message, const QString& info) {
    showAlertSheet(message, info, false, nullptr, true, nullptr);
}

void TqAlert::confirmInfoRunModal(const QString& message, const QString& info, Block block) {
    runAlertModal(message, info, true, std::move(block));
}

void TqAlert::confirmInfoSheetModal(const QString& message, const QString& info, Block block) {
    showAlertSheet(message, info, true, nullptr, true, std::move(block));
}

void TqAlert::confirmInfoSheetModal(const QString& message, const QString& info,
                                    QWidget* sheetWindow, Block block) {
    // A null window here does not fall back to the active one; it gives an application-modal
    // alert.
    showAlertSheet(message, info, true, sheetWindow, false, std::move(block));
}

void TqAlert::addOKButton() {
    auto* button = addButtonWithTitle(tq::uiText("确定"));
    setDefaultButton(button);
}

void TqAlert::addCancelButton() {
    auto* button = addButtonWithTitle(tq::uiText("取消"));
    setEscapeButton(button);
}

QPushButton* TqAlert::addButtonWithTitle(const QString& title) {
    // The role only places the button; its answer is its place in the order.
    auto* button =
        addButton(title, buttons_.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    buttons_.push_back(button);
    return button;
}

// With both standard buttons added, a null button becomes the escape button at index 1, giving
// 1000 + 1 = 1001. A button not in the list gives -1000.
int TqAlert::responseOf(QAbstractButton* button) const {
    if (button == nullptr) {
        button = escapeButton();
    }
    const auto found =
        button != nullptr ? std::find(buttons_.begin(), buttons_.end(), button) : buttons_.end();
    if (found == buttons_.end()) {
        return kCancelled;
    }
    return kFirstButton + static_cast<int>(found - buttons_.begin());
}

int TqAlert::runModal() {
    setWindowModality(Qt::ApplicationModal);
    exec();
    // The result of exec() is not used, since for custom buttons it is an opaque value.
    return responseOf(clickedButton());
}

void TqAlert::beginSheetModal(QWidget* window, Block completion) {
    connect(this, &QDialog::finished, this, [this, completion = std::move(completion)] {
        const int response = responseOf(clickedButton());
        // Deletion waits for the event loop, so the alert and the captured completion stay valid
        // during the call below.
        deleteLater();
        if (completion) {
            completion(response);
        }
    });
    if (window != nullptr) {
        // Setting a parent without flags would turn the dialog into a plain child widget embedded
        // in the window.
        setParent(window->window(), windowFlags() | Qt::Dialog);
        open();  // window-modal
    } else {
        // A sheet needs a window; without one the alert is modal to the
        // whole application, and still answers through the completion.
        setWindowModality(Qt::ApplicationModal);
        show();
    }
}

#include "moc_TqAlert.cpp"
