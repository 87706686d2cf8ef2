#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <memory>

#include "UI/NSUIControl/TqViewController.h"
#include "UI/NSUIControl/TqWindowController.h"

class QAction;
class TqSettingsServices;

// The log page of the diagnostic window: five buttons, each one action.
// The two switches live in memory only (off at every launch); the buttons
// show their state.
class TqConfigLogViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 235;

    explicit TqConfigLogViewController(std::shared_ptr<TqSettingsServices> services,
                                       QObject* parent = nullptr);
    ~TqConfigLogViewController() override;

    QPushButton* btnFullPtclContent() const { return btnFullPtclContent_; }
    QPushButton* btnLogOutLocalFile() const { return btnLogOutLocalFile_; }
    QPushButton* btnPushLogAtOnce() const { return btnPushLogAtOnce_; }
    QPushButton* btnForceSyncData() const { return btnForceSyncData_; }
    QPushButton* btnOpenDataFold() const { return btnOpenDataFold_; }

    // Flips the protocol-body log.
    void onClickFullPtclContent();
    // Flips the local log file; turned on, the process's standard streams
    // go to a dated file in the log folder (until the process ends).
    void onClickLogOutLocalFile();
    void onClickPushLogAtOnce();
    // Every synchronisation time of the organisation to 0, then a new full
    // synchronisation.
    void onClickForceSyncData();
    void onClickOpenDataFold();

protected:
    void viewDidLoad() override;

private:
    void showSwitches();

    std::shared_ptr<TqSettingsServices> services_;
    QPointer<QPushButton> btnFullPtclContent_;
    QPointer<QPushButton> btnLogOutLocalFile_;
    QPointer<QPushButton> btnPushLogAtOnce_;
    QPointer<QPushButton> btnForceSyncData_;
    QPointer<QPushButton> btnOpenDataFold_;
};

// The diagnostic window, reached by a triple click on the account page of
// the settings. One per process, made on first use, never released; it
// works for the organisation the settings window gives it.
class TqInnerConfigWindowController : public TqWindowController {
    Q_OBJECT

public:
    static TqInnerConfigWindowController& instance();

    explicit TqInnerConfigWindowController(std::shared_ptr<TqSettingsServices> services);
    ~TqInnerConfigWindowController() override;

    // Hands svrOrg() to the log page and brings the window forward; a
    // window that was not open is first centred on `opener` (kept on its
    // screen), when one is given.
    void viewMyConfig(QWidget* opener = nullptr);
    // Only the item tagged 1 (its data) shows the log page.
    void toolbarItemSwitch(QAction* item);

    QToolBar* toolbar() const { return toolbar_; }
    TqConfigLogViewController* logViewController() const { return log_.get(); }
    TqViewController* currentViewController() const { return current_; }

private:
    std::shared_ptr<TqSettingsServices> services_;
    QPointer<QToolBar> toolbar_;
    QPointer<QWidget> contentView_;
    std::unique_ptr<TqConfigLogViewController> log_;
    TqViewController* current_ = nullptr;
};
