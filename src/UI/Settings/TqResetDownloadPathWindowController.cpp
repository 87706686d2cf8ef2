/*
 * Runs the dialog that makes the user pick a download folder, by embedding the general settings
 * page above a button strip. The page stores the chosen folder itself and then tells this
 * controller as its delegate, which enables the complete button. Closing the dialog reports the
 * response and schedules the controller's deletion.
 */
#include "UI/Settings/TqResetDownloadPathWindowController.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include "Controls/TqKit.h"
#include "UI/Settings/TqSettingsServices.h"

namespace {
// Holds the button: 2 above it, 28 for it and 6 below.
constexpr int kButtonStrip = 36;
}

TqResetDownloadPathWindowController*
TqResetDownloadPathWindowController::showResetDownloadPathWindow(
    QWidget* mainWindow, std::shared_ptr<TqSettingsServices> services,
    std::function<void(int)> done) {
    // Owned by no caller: the connections below delete it once the dialog finishes or is
    // destroyed.
    auto* controller = new TqResetDownloadPathWindowController(std::move(services));
    auto* dialog = static_cast<QDialog*>(controller->window());
    controller->enableEscKeyClose(true);
    QObject::connect(dialog, &QDialog::finished, controller,
                     [controller, done = std::move(done)](int response) {
                         if (done) {
                             done(response);
                         }
                         // Deferred, because this runs inside a signal of the controller's own
                         // dialog.
                         controller->deleteLater();
                     });
    // A main window that goes takes its dialog along, without an answer.
    QObject::connect(dialog, &QObject::destroyed, controller, &QObject::deleteLater);
    if (mainWindow != nullptr) {
        // A window-modal dialog blocks only its parent's window: without a
        // parent it would block nothing.
        dialog->setParent(mainWindow->window(), dialog->windowFlags());
        // open() makes the dialog window-modal in place of the constructor's application modality
        // and returns at once. The flags passed to setParent keep it a separate window; without
        // them it would become a child widget inside the main window.
        dialog->open();
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
    // The pointer is good only until the dialog has closed and the event loop has run the deferred
    // deletion.
    return controller;
}

void TqResetDownloadPathWindowController::showResetDownloadPathWindow(QWidget* mainWindow) {
    showResetDownloadPathWindow(mainWindow, TqSettingsServices::standard());
}

TqResetDownloadPathWindowController::TqResetDownloadPathWindowController(
    std::shared_ptr<TqSettingsServices> services)
    : services_(std::move(services)) {
    auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(tq::uiText("选择下载文件夹"));
    setWindow(dialog);

    general_ = std::make_unique<TqSettingsGeneralViewController>(services_);
    // Without the delegate the button would stay disabled.
    general_->setDelegate(this);
    QWidget* page = general_->view();
    page->setParent(dialog);
    // The page above a strip of 36 for the button.
    page->move(0, 0);
    dialog->setFixedSize(page->width(), page->height() + kButtonStrip);

    btnComplete_ = new QPushButton(tq::uiText("完成"), dialog);
    btnComplete_->setGeometry(page->width() - 100, page->height() + 2, 80, 28);
    // A cancelled folder choice leaves it so, since the page then does not call the delegate.
    btnComplete_->setEnabled(false);
    btnComplete_->setDefault(true);
    connect(btnComplete_, &QPushButton::clicked, this, [this] { processOkKeyDown(); });
}

TqResetDownloadPathWindowController::~TqResetDownloadPathWindowController() = default;

// The path is not needed here: the page has saved it before calling.
void TqResetDownloadPathWindowController::chooseNewDownloadPath(const std::string&) {
    btnComplete_->setEnabled(true);
}

#include "moc_TqResetDownloadPathWindowController.cpp"
