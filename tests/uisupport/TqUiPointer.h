#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointF>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <initializer_list>
#include <string>
#include <vector>

#include "uisupport/TqUiTestLoop.h"

// Qt's own entry for pointer events of the window system (what QtTest
// uses); events sent through it take the whole road of real input: the
// window, the implicit grab of a press, and entries and exits.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

// A mouse for widget tests, with time stamps of its own: each event comes
// `step` milliseconds after the one before, and pause() leaves a longer gap
// (two presses farther apart than the double-click interval are two clicks).
class TqUiPointer {
public:
    // `window`: a shown top-level widget.
    explicit TqUiPointer(QWidget* window, int step = 10) : window_(window), step_(step) {}

    // Also moves the cursor (QCursor::pos), which under the offscreen
    // platform is what brings the window its entry.
    void moveTo(QWidget* widget, QPoint local) {
        QCursor::setPos(window_->mapToGlobal(widget->mapTo(window_, local)));
        send(widget, local, Qt::NoButton, QEvent::MouseMove);
    }
    void press(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        buttons_ |= button;
        send(widget, local, button, QEvent::MouseButtonPress);
    }
    void release(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        buttons_ &= ~button;
        send(widget, local, button, QEvent::MouseButtonRelease);
    }
    void click(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        press(widget, local, button);
        release(widget, local, button);
    }
    void pause(int milliseconds = 2000) { timestamp() += milliseconds; }

private:
    void send(QWidget* widget, QPoint local, Qt::MouseButton button, QEvent::Type type) {
        timestamp() += step_;
        const QPointF inWindow = widget->mapTo(window_, local);
        const QPointF global = window_->mapToGlobal(inWindow);
        qt_handleMouseEvent(window_->windowHandle(), inWindow, global, buttons_, button, type,
                            Qt::NoModifier, timestamp());
        QCoreApplication::processEvents();
    }

    // One clock for every pointer of the process: Qt pairs presses into
    // double clicks by their time stamps.
    static int& timestamp() {
        static int value = 100000;
        return value;
    }

    QWidget* window_;
    int step_;
    Qt::MouseButtons buttons_;
};

// Shows a top-level widget and runs the loop until its window is exposed
// (then it draws and takes pointer events); answers whether it was.
inline bool tqUiShowWindow(QWidget& window) {
    window.show();
    const bool exposed = tqUiRunUntil(
        [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); });
    tqUiDrain();
    return exposed;
}

// Puts a login pane's view into `window` (its size, the light grey the
// login window shows at its bottom) and shows it; answers whether it was
// exposed. For screenshots of one pane.
inline bool tqUiShowPane(QWidget& window, QWidget* pane, QSize size) {
    window.resize(size);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf9));
    window.setPalette(palette);
    pane->setParent(&window);
    pane->setGeometry(QRect(QPoint(0, 0), size));
    return tqUiShowWindow(window);
}

// Where a test saves a screenshot: build/test/screenshots/<area>/<name>.png
// (tests run in the build's tests/ folder). Answers the full path.
inline QString tqUiScreenshotPath(const QString& area, const QString& name) {
    QDir dir(QDir::currentPath() + QStringLiteral("/../screenshots/") + area);
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name + QStringLiteral(".png"));
}

// Sends a press of each key to `target` and answers the keys that reached
// it: what a filter above it (a window's key watch) swallowed is missing.
inline std::vector<int> tqUiKeysReaching(QWidget* target, std::initializer_list<int> keys) {
    struct Recorder final : QObject {
        std::vector<int> keys;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) {
                keys.push_back(static_cast<QKeyEvent*>(event)->key());
            }
            return false;
        }
    } recorder;
    target->installEventFilter(&recorder);
    for (const int key : keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }
    target->removeEventFilter(&recorder);
    return recorder.keys;
}
