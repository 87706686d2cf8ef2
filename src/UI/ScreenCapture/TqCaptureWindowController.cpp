/*
 * Runs one screen's share of a capture. It takes a screenshot, shows it darkened on a panel, and
 * passes the panel's pointer, key and tool events to the selection, which answers with a set of
 * effect flags that apply() carries out on the canvas. Events arrive in Qt's desktop coordinates,
 * the selection works in y-up screen coordinates and the canvas in the panel's own, so points and
 * rectangles are converted on the way. Confirming and saving both render the picture before they
 * end the capture, because the screenshot and canvas go with this controller.
 */
#include "UI/ScreenCapture/TqCaptureWindowController.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <chrono>

#include "Controls/TqKit.h"
#include "Platform/TqClock.h"
#include "Platform/TqFileIO.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Platform/TqWorkerTask.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/ScreenCapture/TqCaptureSaveName.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "UI/ScreenCapture/TqCaptureView.h"

namespace {

QRectF screenFrameOf(QScreen* screen, qreal primaryHeight) {
    return TqCaptureUtil::screenRectFromDesktop(QRectF(screen->geometry()), primaryHeight);
}

// Black at 33 % over the screenshot (transparent pixels stay so).
QImage darkenedScreenshot(const QImage& shot) {
    // Painted on a copy, because the bright original is still needed inside the selection and for
    // the output.
    QImage dark = shot.copy();
    QPainter painter(&dark);
    if (dark.hasAlphaChannel()) {
        // SourceAtop keeps the alpha of the image below, so a pixel with alpha 0 stays at 0; the
        // default mode would turn it into 33 % black.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    }
    // The painter applies the image's pixel ratio, so the fill is given in device-independent
    // units: a shot 3840 pixels wide at ratio 2 is filled over 1920 units.
    painter.fillRect(QRectF(QPointF(0, 0), dark.deviceIndependentSize()),
                     QColor::fromRgbF(0, 0, 0, 0.33f));
    return dark;
}

}  // namespace

TqCaptureWindowController::TqCaptureWindowController(TqCaptureManager& manager, QScreen* screen)
    : manager_(manager),
      screen_(screen),
      selection_(manager.shared(), screenFrameOf(screen, manager.primaryHeight())) {
    // The panel has no parent, so the destructor has to delete it; the canvas is the panel's child
    // and goes with it.
    panel_ = new TqCaptureWindow;
    panel_->setScreen(screen);
    panel_->setGeometry(screen->geometry());
    snipView_ = new TqCaptureView(&manager_, panel_);
    snipView_->setGeometry(QRect(QPoint(0, 0), screen->geometry().size()));
}

TqCaptureWindowController::~TqCaptureWindowController() {
    hidePanel();
    if (panel_) {
        // Cleared before the delete, so that events sent while the panel is torn down do not call
        // into a controller that is being destroyed itself.
        panel_->setMouseDelegate(nullptr);
        delete panel_.data();
    }
}

TqCaptureView* TqCaptureWindowController::snipView() const { return snipView_; }

// May run twice: onOK and onSave call it before they end the capture, and the destructor calls it
// again.
void TqCaptureWindowController::hidePanel() {
    if (!panel_) {
        return;
    }
    manager_.desktop().releaseInput(panel_);
    panel_->hide();
}

QPointF TqCaptureWindowController::screenPoint(QPointF global) const {
    return TqCaptureUtil::screenPointFromDesktop(global, manager_.primaryHeight());
}

void TqCaptureWindowController::doSnapshot() {
    originImage_ = manager_.desktop().screenShot(screen_);
    darkImage_ = darkenedScreenshot(originImage_);
}

void TqCaptureWindowController::startCaptureWithScreen() {
    // Has to come before takeInput shows the panel, or the panel would be in its own screenshot.
    doSnapshot();
    snipView_->setBackgroundImage(darkImage_);
    panel_->setGeometry(screen_->geometry());
    panel_->setMouseDelegate(this);
    snipView_->setupTrackingArea(QRect(QPoint(0, 0), screen_->geometry().size()));
    // Subscribed before the first hit test, which posts this same event when the pointer is on
    // another screen; the handler drops events that name this controller as the sender.
    handOver_ = TqNotification::observe<TqCaptureMouseLocationChangeEvent>(
        [this](const TqCaptureMouseLocationChangeEvent& event) {
            onNotifyMouseChange(event.context);
        });
    takeInput();
    captureAppScreen();
}

void TqCaptureWindowController::takeInput(int attempt) {
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    if (manager_.desktop().grabInput(panel_)) {
        return;
    }
    // Refused while the panel is not yet on screen or another program
    // holds a grab (an open menu): tried again for half a second.
    constexpr int kGrabAttempts = 10;
    // Attempts count from 0 to 9, so ten tries with nine waits of 50 ms span about 450 ms. After
    // the last one the panel stays up without the grab.
    if (attempt + 1 >= kGrabAttempts) {
        TQLOG_WARN("capture: the desktop refused the panel the pointer and keyboard");
        return;
    }
    // With `this` as context the timer's call is dropped if the controller is destroyed first; the
    // checks cover a capture that has ended or a panel hidden during the wait.
    QTimer::singleShot(50, this, [this, attempt] {
        if (manager_.isWorking() && panel_ && panel_->isVisible()) {
            takeInput(attempt + 1);
        }
    });
}

void TqCaptureWindowController::captureAppScreen() {
    const QPointF pointer = screenPoint(manager_.desktop().cursorPos());
    const QRectF screenFrame = frame();
    selection_.setCaptureWindowRect(tq::capture::hoverRect(manager_.arrayRect(), pointer,
                                                           screenFrame, manager_.primaryHeight()));
    if (TqCaptureUtil::isPoint(pointer, screenFrame)) {
        redrawView(originImage_);
    } else {
        // redrawView returns early for a null image when the canvas has none already, so further
        // moves on a dark screen cause no repaint.
        redrawView(QImage());
        TqNotification::post("", TqCaptureMouseLocationChangeEvent{this});
    }
}

void TqCaptureWindowController::onNotifyMouseChange(const TqCaptureWindowController* context) {
    // Handing over is limited to the start state: once a selection is under way, a message from
    // another screen must not take the input from the panel in use. The frame test below then
    // leaves the controller whose screen holds the pointer.
    if (context == this || manager_.captureState() != kTqCaptureStart || !panel_ ||
        !panel_->isVisible()) {
        return;
    }
    if (!TqCaptureUtil::isPoint(screenPoint(manager_.desktop().cursorPos()), frame())) {
        return;
    }
    // The state is tested again inside the posted call, since the capture may have ended or the
    // panel gone by the time it runs.
    TqMainThread::executor()->post(tq::guarded(this, [this] {
        if (!manager_.isWorking() || !panel_) {
            return;
        }
        takeInput();
        captureAppScreen();
    }));
}

void TqCaptureWindowController::redrawView(const QImage& image) {
    // Clipped to this screen and written back, so a window hanging over the edge counts with its
    // part on the screen: one from x -50 to 300 on a frame starting at 0 becomes 0 to 300.
    const QRectF capture = selection_.captureWindowRect().intersected(frame());
    selection_.setCaptureWindowRect(capture);
    if (!image.isNull() && tq::capture::sameInWholePoints(lastRect_, capture)) {
        return;
    }
    if (image.isNull() && (!snipView_ || snipView_->image().isNull())) {
        return;
    }
    TqMainThread::executor()->post(tq::guarded(this, [this, image, capture] {
        if (!snipView_) {
            return;
        }
        const QRectF desktop =
            TqCaptureUtil::desktopRectFromScreen(capture, manager_.primaryHeight());
        snipView_->setImage(image);
        // Taking off the screen's top left turns desktop into panel coordinates: on a screen
        // starting at x 1920, desktop x 2000 becomes 80.
        snipView_->setDrawingRect(desktop.translated(-QPointF(screen_->geometry().topLeft())));
        snipView_->update();
        // Set here and not when posting, so that it names the rectangle the canvas has really been
        // given.
        lastRect_ = capture;
    }));
}

void TqCaptureWindowController::setupToolClick() {
    TqCaptureToolBar* bar = snipView_ ? snipView_->toolContainer() : nullptr;
    if (bar == nullptr) {
        return;
    }
    bar->toolClick = tq::guarded(this, [this](std::int32_t tool) { toolClick(tool); });
}

// Flags can be combined, so the order of the tests is the order of the work: the tool bar and the
// annotation layer are made before undo or strokes use them, and the endings come last.
void TqCaptureWindowController::apply(TqCaptureEffects effects, QPointF local) {
    if (!snipView_) {
        return;
    }
    if (effects & kTqCaptureEndTextEditing) {
        // Taking the focus away lets the focused widget finish its editing before undo, a stroke
        // or an ending deals with the annotations.
        if (QWidget* focused = panel_ ? panel_->focusWidget() : nullptr) {
            focused->clearFocus();
        }
    }
    if (effects & kTqCaptureSetupTool) {
        snipView_->setupTool();
        // The click handler is stored on the bar itself, so a newly made bar needs it set again.
        setupToolClick();
    }
    if (effects & kTqCaptureHideToolkit) {
        snipView_->hideToolkit();
    }
    if (effects & kTqCaptureSetupDrawPath) {
        snipView_->setupDrawPath();
    }
    if (effects & kTqCaptureCreateImageLayer) {
        snipView_->createImageLayer();
    }
    if (effects & kTqCaptureUndo) {
        snipView_->onUndo();
    }
    if (effects & kTqCaptureRedo) {
        snipView_->onRedo();
    }
    if (effects & kTqCaptureStrokeStart) {
        snipView_->addStartPoint(local);
    }
    if (effects & kTqCaptureStrokeMove) {
        snipView_->addMovePoint(local);
    }
    if (effects & kTqCaptureStrokeEnd) {
        snipView_->addEndPoint(local);
    }
    if (effects & kTqCaptureShowTip) {
        snipView_->showTip();
    }
    if (effects & kTqCaptureRedraw) {
        redrawView(originImage_);
    }
    if (effects & kTqCaptureShowToolkit) {
        snipView_->showToolkit();
    }
    if (effects & kTqCaptureDisplay) {
        snipView_->update();
    }
    // Each of these ends the capture: nothing of this controller is used after.
    if (effects & kTqCaptureFinishDone) {
        // At most one ending runs, with done before save and save before cancel; a second one
        // would work on a capture that is already over.
        onOK();
    } else if (effects & kTqCaptureFinishSave) {
        onSave();
    } else if (effects & kTqCaptureFinishCancel) {
        manager_.endCapture(QImage(), QByteArray());
    }
}

void TqCaptureWindowController::mouseDown(QPointF global, QPointF local, int clickCount) {
    apply(selection_.mouseDown(screenPoint(global), clickCount), local);
}

void TqCaptureWindowController::mouseDragged(QPointF global, QPointF local) {
    apply(selection_.mouseDragged(screenPoint(global)), local);
}

// The selection gets no point on release, so a drag ends where the last move left it; the local
// point serves the end of a stroke.
void TqCaptureWindowController::mouseUp(QPointF, QPointF local) {
    apply(selection_.mouseUp(), local);
}

void TqCaptureWindowController::mouseMoved() {
    // Outside the start state a move is dropped, or the hover test would replace the rectangle the
    // user has selected.
    if (manager_.captureState() == kTqCaptureStart) {
        captureAppScreen();
    }
}

void TqCaptureWindowController::keyDown(TqCaptureKey key) { apply(selection_.keyDown(key), {}); }

void TqCaptureWindowController::rightMouseDown() { manager_.endCapture(QImage(), QByteArray()); }

void TqCaptureWindowController::toolClick(std::int32_t tool) {
    apply(selection_.toolClick(tool), {});
}

QImage TqCaptureWindowController::generateImage(QByteArray* png) {
    const QRect output = tq::capture::outputRect(selection_.captureWindowRect(), frame());
    const qreal ratio = originImage_.devicePixelRatio();
    // The output rectangle is in points and the copy needs pixels, rounded outwards: at ratio 1.5,
    // x 11 and width 101 cover 16.5 to 168, so pixels 16 up to 168 are taken.
    QImage part = originImage_.copy(QRectF(output.x() * ratio, output.y() * ratio,
                                           output.width() * ratio, output.height() * ratio)
                                        .toAlignedRect());
    part.setDevicePixelRatio(ratio);
    if (snipView_ && !part.isNull()) {
        // The canvas draws in panel coordinates, so the origin is moved: with the output starting
        // at (100, 80), an annotation at (120, 90) lands at (20, 10). The clip is set after the
        // move and so is in panel coordinates too. The block ends the painter before the picture
        // is encoded.
        QPainter painter(&part);
        painter.translate(-QPointF(output.topLeft()));
        painter.setClipRect(output);
        snipView_->drawFinishView(painter);
    }
    if (png != nullptr) {
        png->clear();
        QBuffer buffer(png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // Stored without compression: the picture is made and handed on at once.
        writer.setQuality(100);
        if (!writer.write(part)) {
            TQLOG_ERROR("capture: the picture could not be encoded: %s",
                        writer.errorString().toUtf8().constData());
            // Drops bytes written before the failure, so that empty data tells the callers that
            // encoding failed.
            png->clear();
        }
    }
    return part;
}

void TqCaptureWindowController::onOK() {
    QByteArray data;
    QImage image = generateImage(&data);
    // Picture and bytes stand or fall together: if encoding failed, the clipboard keeps what it
    // had and the capture ends with neither, just as a cancel does.
    if (data.isEmpty()) {
        image = QImage();
    }
    if (!image.isNull()) {
        QGuiApplication::clipboard()->setImage(image);
    }
    hidePanel();
    manager_.endCapture(image, data);
}

void TqCaptureWindowController::onSave() {
    QByteArray data;
    generateImage(&data);
    hidePanel();
    // This controller goes with the capture; the manager stays.
    const QPointer<TqCaptureManager> manager(&manager_);
    // No member may be used from here on; the code below works with locals and with what the
    // lambdas captured by value.
    manager_.endCapture(QImage(), QByteArray());
    const QString name = tq::capture::saveFileName(
        QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           TqClock::shared().wallNow().time_since_epoch())
                                           .count()));
    manager->desktop().askSavePath(name, [manager, data](QString path) {
        if (path.isEmpty() || !manager) {
            return;
        }
        if (path.startsWith(QLatin1Char('~'))) {
            // The file system gives ~ no meaning of its own. Just that first character is
            // replaced, so ~/a.png becomes the home path followed by /a.png.
            path = QDir::homePath() + path.mid(1);
        }
        // Written on a worker so that a slow disk does not hold up the GUI. The manager may be
        // gone when the result arrives, so it is tested again before the toast.
        tq::runOnWorker(
            manager.data(),
            [path, data] {
                return tq::writeFileAtomically(
                    path.toStdString(),
                    std::string_view(data.constData(), static_cast<std::size_t>(data.size())),
                    0644);
            },
            [manager, path](bool written) {
                if (!written && manager) {
                    TQLOG_ERROR("capture: the picture could not be saved to %s",
                                path.toUtf8().constData());
                    manager->desktop().showToast(TqToastGeneralView::kCritical,
                                                 tq::uiText("保存失败"));
                }
            });
    });
}

#include "moc_TqCaptureWindowController.cpp"
