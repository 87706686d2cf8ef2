#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <memory>

#include "Platform/TqExport.h"

class LocalOrganization;
class QWidget;

// The base of the application's window controllers: it owns one window,
// carries the organisation the window works for, closes the window on Esc
// or when it stops being the active window (each on request), and closes
// it with a return code. A window that is a dialog ends with the code (a
// sheet's finished() and a modal run's exec() get it); any other window
// closes. A controller ends only its own window's session, never a modal
// dialog that another window runs meanwhile.
class TQ_PROGRAM_EXPORT TqWindowController : public QObject {
    Q_OBJECT

public:
    // Esc or cancel; OK.
    static constexpr int kReturnCancel = -1000;
    static constexpr int kReturnOk = -1002;

    // Takes the window (may be null, then setWindow later).
    explicit TqWindowController(QWidget* window = nullptr);
    ~TqWindowController() override;

    QWidget* window() const { return window_; }
    // Takes the window; a window held before is deleted.
    void setWindow(QWidget* window);

    const std::shared_ptr<LocalOrganization>& svrOrg() const { return svrOrg_; }
    void setSvrOrg(std::shared_ptr<LocalOrganization> org) { svrOrg_ = std::move(org); }

    // Esc closes the window with -1000 from the next time it becomes the
    // active window.
    void enableEscKeyClose(bool enable) { escKeyClose_ = enable; }
    bool escKeyClose() const { return escKeyClose_; }
    // The window closes (with -1000) when it stops being the active window.
    void enableResignKeyClose(bool enable) { resignKeyClose_ = enable; }
    bool resignKeyClose() const { return resignKeyClose_; }

    void processEscKeyDown();
    void processOkKeyDown();
    void processCloseWithReturnCode(int code);

    // Installs the Esc watch unless it is installed.
    void regEscKeyClose();
    bool hasEscMonitor() const { return escMonitor_ != nullptr; }

    // The screen the window is on; the primary screen without a window;
    // empty without a screen.
    QRect windowScreenRect() const;

protected:
    virtual void windowDidBecomeKey();
    virtual void windowDidResignKey();
    virtual void windowWillClose();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class EscMonitor;

    QPointer<QWidget> window_;
    std::shared_ptr<LocalOrganization> svrOrg_;
    bool escKeyClose_ = false;
    bool resignKeyClose_ = false;
    std::unique_ptr<EscMonitor> escMonitor_;
};
