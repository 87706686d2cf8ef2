#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QToolBar>

#include <memory>

#include "UI/NSUIControl/TqWindowController.h"

class QAction;
class TqSettingsAccountViewController;
class TqSettingsGeneralViewController;
class TqSettingsHotkeyViewController;
class TqSettingsNoticeViewController;
class TqSettingsServices;
class TqViewController;

// The settings window: a toolbar of four pages (account, general, hot
// keys, notifications). The window takes the size of the page it shows,
// its top edge staying where it is. One per process (instance()), made on
// first use, placed against the main window, never released; closing it
// keeps the page last chosen.
class TqSettingsWindowController : public TqWindowController {
    Q_OBJECT

public:
    static TqSettingsWindowController& instance();

    // A window over `services`, placed against the main window they report.
    explicit TqSettingsWindowController(std::shared_ptr<TqSettingsServices> services);
    ~TqSettingsWindowController() override;

    // Refreshes the account page for svrOrg() and brings the window forward.
    void viewMySetting();
    // Shows the page of the item's label; another label changes the title
    // only.
    void toolbarItemSwitch(QAction* item);
    void transitionFromOldViewController(TqViewController* oldPage, TqViewController* newPage);
    void fitFrameForChildViewController(TqViewController* page);

    QToolBar* toolbar() const { return toolbar_; }
    QWidget* contentView() const { return contentView_; }
    TqSettingsAccountViewController* accountViewController() const { return account_.get(); }
    TqSettingsGeneralViewController* generalViewController() const { return general_.get(); }
    TqSettingsHotkeyViewController* hotkeyViewController() const { return hotkey_.get(); }
    TqSettingsNoticeViewController* noticeViewController() const { return notice_.get(); }
    TqViewController* currentViewController() const { return current_; }

private:
    void windowDidLoad();

    std::shared_ptr<TqSettingsServices> services_;
    QPointer<QToolBar> toolbar_;
    QPointer<QWidget> contentView_;
    std::unique_ptr<TqSettingsAccountViewController> account_;
    std::unique_ptr<TqSettingsGeneralViewController> general_;
    std::unique_ptr<TqSettingsHotkeyViewController> hotkey_;
    std::unique_ptr<TqSettingsNoticeViewController> notice_;
    TqViewController* current_ = nullptr;
};
