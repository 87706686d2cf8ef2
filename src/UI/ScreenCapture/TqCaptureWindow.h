#pragma once

#include <QtWidgets/QWidget>

#include <optional>

#include "UI/ScreenCapture/TqCaptureSelection.h"

// Who a capture panel hands its pointer and keys to (the screen's controller).
class TqCaptureMouseEventProtocol {
public:
    virtual ~TqCaptureMouseEventProtocol() = default;
    // `global`: Qt's desktop coordinates; `local`: the panel's.
    virtual void mouseDown(QPointF global, QPointF local, int clickCount) = 0;
    virtual void mouseUp(QPointF global, QPointF local) = 0;
    virtual void mouseDragged(QPointF global, QPointF local) = 0;
    // The pointer moved without a button (or left the panel).
    virtual void mouseMoved() = 0;
    virtual void keyDown(TqCaptureKey key) = 0;
    // A right press: the panel is hidden already.
    virtual void rightMouseDown() = 0;
};

// The panel of one screen while a capture runs: frameless, above every
// other window, covering its screen, out of the window manager's hands. It
// hands presses, releases, drags and moves to its controller, and exactly
// these keys: Escape, Return, keypad Enter, Ctrl+Z (with or without Shift).
// A right press hides it and ends the capture. GUI thread.
class TqCaptureWindow : public QWidget {
    Q_OBJECT

public:
    explicit TqCaptureWindow(QWidget* parent = nullptr);

    TqCaptureMouseEventProtocol* mouseDelegate() const { return mouseDelegate_; }
    void setMouseDelegate(TqCaptureMouseEventProtocol* delegate) { mouseDelegate_ = delegate; }

    // The key a capture takes, if `event` is one.
    static std::optional<TqCaptureKey> captureKeyOf(const QKeyEvent& event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TqCaptureMouseEventProtocol* mouseDelegate_ = nullptr;
};
