#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <memory>

#include "Platform/TqSubscription.h"
#include "UI/ScreenCapture/TqCaptureSelection.h"
#include "UI/ScreenCapture/TqCaptureWindow.h"

class QScreen;
class TqCaptureManager;
class TqCaptureView;

// One screen's part of a capture: its screenshot (bright and darkened), its
// panel and canvas, the window under the pointer lit while nothing is
// selected, the selection with its handles, the keys and tool clicks, and
// the output picture. The state is the capture's, shared by every screen.
// GUI thread.
class TqCaptureWindowController : public QObject, public TqCaptureMouseEventProtocol {
    Q_OBJECT

public:
    TqCaptureWindowController(TqCaptureManager& manager, QScreen* screen);
    ~TqCaptureWindowController() override;

    QScreen* screen() const { return screen_; }
    TqCaptureWindow* window() const { return panel_; }
    TqCaptureView* snipView() const;
    const QImage& originImage() const { return originImage_; }
    const QImage& darkImage() const { return darkImage_; }
    const TqCaptureSelection& selection() const { return selection_; }
    QRectF captureWindowRect() const { return selection_.captureWindowRect(); }
    QRectF lastRect() const { return lastRect_; }
    // The panel's screen frame (screen coordinates, y up).
    QRectF frame() const { return selection_.frame(); }

    // Takes the screenshot, shows the panel and lights what is under the
    // pointer.
    void startCaptureWithScreen();
    void doSnapshot();
    // The hit test of the start state: the window (or screen) under the
    // pointer lights up; a pointer on another screen leaves this one dark
    // and hands the keyboard over.
    void captureAppScreen();
    // The canvas follows the capture rectangle (skipped when unchanged in
    // whole points); a null image shows the screen dark.
    void redrawView(const QImage& image);
    // Another screen's controller says the pointer left it.
    void onNotifyMouseChange(const TqCaptureWindowController* context);

    void mouseDown(QPointF global, QPointF local, int clickCount) override;
    void mouseUp(QPointF global, QPointF local) override;
    void mouseDragged(QPointF global, QPointF local) override;
    void mouseMoved() override;
    void keyDown(TqCaptureKey key) override;
    void rightMouseDown() override;
    void toolClick(std::int32_t tool);

    void onOK();
    void onSave();
    // The output picture: the selection on this panel with the annotations
    // drawn over the screenshot; `png` gets its PNG bytes (no compression).
    QImage generateImage(QByteArray* png);

    // The panel's end: hidden, its grabs let go.
    void hidePanel();

private:
    QPointF screenPoint(QPointF global) const;
    void apply(TqCaptureEffects effects, QPointF local);
    void setupToolClick();
    void takeInput(int attempt = 0);

    TqCaptureManager& manager_;
    QScreen* screen_;
    QPointer<TqCaptureWindow> panel_;
    QPointer<TqCaptureView> snipView_;
    QImage originImage_;
    QImage darkImage_;
    TqCaptureSelection selection_;
    QRectF lastRect_;
    TqSubscription handOver_;
};
