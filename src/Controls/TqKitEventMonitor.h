#pragma once

#include <QtCore/QEvent>
#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <vector>

class QWindow;

// An application-wide watch over events of some types, for the kit's
// transient views (popovers close on clicks elsewhere, on Esc, when their
// window moves). Input reaches a window first and is then passed on to its
// widgets and their parents; the monitor sees each event once, where it
// reaches the window. The handler answers true to swallow the event.
// Destroying the monitor removes it, also from inside its own handler.
// The GUI thread only.
class TqKitEventMonitor final : public QObject {
public:
    using Handler = std::function<bool(QWindow* window, QEvent* event)>;

    TqKitEventMonitor(std::vector<QEvent::Type> types, Handler handler);
    ~TqKitEventMonitor() override;

    // Swallows Esc pressed in a window for which `ownWindow` answers true
    // and calls `close` for it.
    static std::unique_ptr<TqKitEventMonitor> escapeKey(std::function<bool(QWindow*)> ownWindow,
                                                        std::function<void()> close);

    TqKitEventMonitor(const TqKitEventMonitor&) = delete;
    TqKitEventMonitor& operator=(const TqKitEventMonitor&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QEvent::Type> types_;
    Handler handler_;
};
