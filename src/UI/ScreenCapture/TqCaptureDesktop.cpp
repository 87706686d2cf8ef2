#include "UI/ScreenCapture/TqCaptureDesktop.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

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

    bool grabInput(QWidget* panel) override {
        xcb_connection_t* connection = desktopConnection();
        if (connection == nullptr || panel == nullptr) {
            return false;
        }
        const auto window = static_cast<xcb_window_t>(panel->winId());
        // Every pointer event goes to the panel (Qt finds the child under
        // the pointer inside it), as does the keyboard.
        constexpr std::uint16_t kEvents = XCB_EVENT_MASK_BUTTON_PRESS |
                                          XCB_EVENT_MASK_BUTTON_RELEASE |
                                          XCB_EVENT_MASK_POINTER_MOTION |
                                          XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
        std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> pointer(
            xcb_grab_pointer_reply(
                connection,
                xcb_grab_pointer(connection, 0, window, kEvents, XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                nullptr),
            &std::free);
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> keyboard(
            xcb_grab_keyboard_reply(connection,
                                    xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        const bool granted = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS && keyboard &&
                             keyboard->status == XCB_GRAB_STATUS_SUCCESS;
        if (granted) {
            grabbed_ = panel;
        } else {
            TQLOG_WARN("capture: the desktop refused the grab (pointer %d, keyboard %d)",
                       pointer ? pointer->status : -1, keyboard ? keyboard->status : -1);
        }
        return granted;
    }

    void releaseInput(QWidget* panel) override {
        xcb_connection_t* connection = desktopConnection();
        if (connection == nullptr || panel == nullptr || grabbed_ != panel) {
            return;
        }
        grabbed_ = nullptr;
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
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
        if (over == nullptr) {
            TQLOG_INFO("capture: no window for the toast \"%s\"", text.toUtf8().constData());
            return;
        }
        TqToastGeneralView::showToast(type, text, over, 60);
    }

private:
    const QWidget* grabbed_ = nullptr;
};

}  // namespace

std::unique_ptr<TqCaptureDesktop> TqCaptureDesktop::standard() {
    return std::make_unique<TqX11CaptureDesktop>();
}
