#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>

#include <functional>
#include <memory>
#include <string>

#include "UI/NSUIControl/TqWindowController.h"
#include "UI/Settings/TqSettingsPages.h"

class TqSettingsServices;

// Asks for a new download folder when the saved one has gone: the general
// page embedded in a modal window whose complete button works once a folder
// was chosen. Esc closes it.
class TqResetDownloadPathWindowController : public TqWindowController,
                                            public TqSettingsGeneralDelegate {
    Q_OBJECT

public:
    // Shows the window modal to the main window (centred on it; nothing
    // there takes input until it closes), or to the whole application
    // without a main window, without blocking the main thread. `done` hears
    // the modal response when it closes (OK -1002 after a choice, -1000 on
    // Esc or close); the controller then goes.
    static TqResetDownloadPathWindowController* showResetDownloadPathWindow(
        QWidget* mainWindow, std::shared_ptr<TqSettingsServices> services,
        std::function<void(int)> done = {});
    // The same with the process's settings services.
    static void showResetDownloadPathWindow(QWidget* mainWindow);

    explicit TqResetDownloadPathWindowController(std::shared_ptr<TqSettingsServices> services);
    ~TqResetDownloadPathWindowController() override;

    TqSettingsGeneralViewController* generalViewController() const { return general_.get(); }
    QPushButton* btnComplete() const { return btnComplete_; }

    void chooseNewDownloadPath(const std::string& path) override;

private:
    std::shared_ptr<TqSettingsServices> services_;
    std::unique_ptr<TqSettingsGeneralViewController> general_;
    QPointer<QPushButton> btnComplete_;
};
