/*
 * Carries out the capture's desktop calls through Qt, with the X connection serving as the test of
 * whether a capture can run at all. A grab is taken for pointer and keyboard together, and the
 * window that got it is remembered, so that a later release acts for that window alone. Pictures
 * and the window list are passed straight on from their own readers, while the save panel and
 * toasts go to the application's shared controls.
 */
#include "UI/ScreenCapture/TqCaptureDesktop.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// Null without a QGuiApplication and also on a platform plugin other than X11, since Qt then
// offers no QX11Application interface; callers need to tell only null from not null.
xcb_connection_t* desktopConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The X11 desktop (XWayland too) over Qt's own connection.
class TqX11CaptureDesktop final : public TqCaptureDesktop {
public:
    QString unavailableReason() override {
        if (desktopConnection() == nullptr) {
            return QStringLiteral("screen capture needs an X11 display; this session is %1")
                .arg(QGuiApplication::platformName());
        }
        return {};
    }
    std::vector<TqCaptureWindowInfo> windowList() override {
        return TqCaptureWindowListSource::read();
    }
    QImage screenShot(QScreen* screen) override { return TqCaptureUtil::screenShot(screen); }
    QPoint cursorPos() override { return QCursor::pos(); }

    // All or nothing: true means both grabs are held. The panel must already have its native
    // window, because windowHandle() is null until one is created and the answer is then false.
    bool grabInput(QWidget* panel) override {
        QWindow* window = panel != nullptr ? panel->windowHandle() : nullptr;
        if (window == nullptr) {
            return false;
        }
        // The window's grabs: every pointer event and the keyboard go to the
        // panel's window, where Qt finds the child under the pointer.
        const bool keyboard = window->setKeyboardGrabEnabled(true);
        const bool pointer = window->setMouseGrabEnabled(true);
        if (keyboard && pointer) {
            grabbed_ = window;
            return true;
        }
        // One of the two may have succeeded; left in place, it would keep the desktop's keyboard
        // or pointer after the caller was told false.
        window->setKeyboardGrabEnabled(false);
        window->setMouseGrabEnabled(false);
        return false;
    }

    // Does nothing for a panel that isn't the last one to get a full grab, so a repeated release,
    // or one after a refused grab, has no effect.
    void releaseInput(QWidget* panel) override {
        QWindow* window = panel != nullptr ? panel->windowHandle() : nullptr;
        if (window == nullptr || grabbed_ != window) {
            return;
        }
        grabbed_ = nullptr;
        window->setKeyboardGrabEnabled(false);
        window->setMouseGrabEnabled(false);
    }

    void askSavePath(const QString& name, std::function<void(QString)> chosen) override {
        TqUIUtils::savePanelWithNameField(
            name.toStdString(),
            [chosen = std::move(chosen)](std::string path) {
                chosen(QString::fromStdString(path));
            },
            nullptr);
    }

    void showToast(int type, const QString& text) override {
        QWidget* over = QApplication::activeWindow();
        // With no active window of this application there is nothing to put the toast over, so its
        // text goes to the log instead.
        if (over == nullptr) {
            TQLOG_INFO("capture: no window for the toast \"%s\"", text.toUtf8().constData());
            return;
        }
        TqToastGeneralView::showToast(type, text, over, 60);
    }

private:
    // Compared by address and never dereferenced; null while no grab is recorded.
    const QWindow* grabbed_ = nullptr;
};

}  // namespace

std::unique_ptr<TqCaptureDesktop> TqCaptureDesktop::standard() {
    return std::make_unique<TqX11CaptureDesktop>();
}
