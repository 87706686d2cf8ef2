#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/ScreenCapture/TqCaptureUtil.h"

class QScreen;
class QWidget;

// What a capture takes from the desktop: whether it can run here, the
// window list, each screen's picture, the pointer, the grabs of pointer and
// keyboard that keep the desktop's input on the capture's panels, the save
// panel and toasts. `standard()` is X11's (over Qt's own X connection);
// tests give a fake. GUI thread.
class TqCaptureDesktop {
public:
    virtual ~TqCaptureDesktop() = default;

    // Why a capture cannot run on this display; empty when it can.
    virtual QString unavailableReason() = 0;
    // The windows on screen, front-most first (window-list coordinates).
    virtual std::vector<TqCaptureWindowInfo> windowList() = 0;
    virtual QImage screenShot(QScreen* screen) = 0;
    // The pointer in Qt's desktop coordinates.
    virtual QPoint cursorPos() = 0;
    // Makes `panel` take the keyboard and every pointer event of the
    // desktop; false when the desktop refused (another program holds a grab).
    virtual bool grabInput(QWidget* panel) = 0;
    // Lets go of whatever `panel` holds.
    virtual void releaseInput(QWidget* panel) = 0;
    // The save panel proposing `name`; `chosen` gets the path on a confirm.
    virtual void askSavePath(const QString& name, std::function<void(QString)> chosen) = 0;
    // A toast (TqToastGeneralView types) over the window the user works in.
    virtual void showToast(int type, const QString& text) = 0;

    static std::unique_ptr<TqCaptureDesktop> standard();
};

// The desktop's window list read from the X server: the window manager's
// stacking list (front first), each client's frame with its extents and its
// layer from its window type; without a window manager the root's viewable
// children in stacking order.
class TqCaptureWindowListSource {
public:
    // Qt's own X connection; none elsewhere (then the list is empty).
    static std::vector<TqCaptureWindowInfo> read();
    // A window type's layer: normal and dialog windows 0, docks, menus,
    // pop-ups, tool tips, notices and splash screens above, the desktop below.
    static std::int32_t layerOfType(const std::string& windowType);
};
