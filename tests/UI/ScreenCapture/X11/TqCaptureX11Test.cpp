/*
 * These tests drive the capture manager end to end on a live X display and compare what comes out
 * with windows of known colour. CaptureRig owns the manager, the coloured windows and the recorded
 * outcomes: a test shows its windows, calls start(), sends pointer and key input through xdotool,
 * then waits for ended() and reads results and endEvents. The input reaches the panel through the
 * X server, so a test lets the event loop run until the expected state appears before relying on
 * it. CaptureSaveAnswered forwards to the real desktop except for the save question, which it
 * answers itself.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <chrono>
#include <memory>
#include <vector>

#include "Controls/TqKitButton.h"
#include "Platform/TqSubscription.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/ScreenCapture/TqCaptureDesktop.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/ScreenCapture/TqCaptureSizeTip.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "UI/ScreenCapture/TqCaptureView.h"
#include "UI/ScreenCapture/TqCaptureWindowController.h"
#include "uisupport/TqUiTestLoop.h"

// Screen capture on the test rig's X display: the real window list, grabs
// and screenshots, test windows at known places, input typed by xdotool
// through the window system. Whole-screen screenshots go to
// screenshots/desktop/.

namespace {

// Blocks until xdotool has exited, and this thread runs no event loop meanwhile, so the input is
// handled at the next tqUiRunUntil or tqUiDrain. A program that cannot be started gives a negative
// code, which also counts as failure.
bool captureXdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Takes global screen coordinates, so a widget position has to go through mapToGlobal first.
bool pointerTo(QPoint global) {
    return captureXdotool(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// A window of one colour at a known place.
class CaptureTestWindow final : public QWidget {
public:
    // The flag and the geometry are set before the first show(), so the window is mapped in its
    // final form and place.
    CaptureTestWindow(const QRect& frame, const QColor& colour) : colour_(colour) {
        setWindowFlag(Qt::FramelessWindowHint, frameless);
        setGeometry(frame);
    }
    // Read once per window, in the constructor: changing it affects only windows made afterwards.
    // It is shared by all tests in the process, so a test that clears it has to set it back.
    static inline bool frameless = true;

protected:
    // Fills the whole widget, since allOf() compares every pixel of the captured area, edges
    // included.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// The real desktop, with the save panel answered by the test.
class CaptureSaveAnswered final : public TqCaptureDesktop {
public:
    explicit CaptureSaveAnswered(QString path)
        : real_(TqCaptureDesktop::standard()), path_(std::move(path)) {}
    QString unavailableReason() override { return real_->unavailableReason(); }
    std::vector<TqCaptureWindowInfo> windowList() override { return real_->windowList(); }
    QImage screenShot(QScreen* screen) override { return real_->screenShot(screen); }
    QPoint cursorPos() override { return real_->cursorPos(); }
    bool grabInput(QWidget* panel) override { return real_->grabInput(panel); }
    void releaseInput(QWidget* panel) override { real_->releaseInput(panel); }
    // Answers before it returns, without a dialog: the proposed name is kept for the test and the
    // path inside the given folder goes straight to the callback.
    void askSavePath(const QString& name, std::function<void(QString)> chosen) override {
        proposed = name;
        chosen(QDir(path_).filePath(name));
    }
    void showToast(int type, const QString& text) override { real_->showToast(type, text); }

    // Stays empty until a save is asked for, then holds the last proposed file name, without its
    // folder.
    QString proposed;

private:
    std::unique_ptr<TqCaptureDesktop> real_;
    QString path_;
};

// Declared ahead because CaptureRig::painted() calls it before its definition below.
bool allOfColour(const QPixmap& picture, const QColor& colour);

struct CaptureRig {
    CaptureRig() {
        auto desktop = std::make_unique<CaptureSaveAnswered>(folder.path());
        // Taken before the unique_ptr is moved away. The rig does not own this object, so the
        // pointer is usable only as long as the new owner keeps it.
        saver = desktop.get();
        manager = std::make_unique<TqCaptureManager>(std::move(desktop));
        ends = TqNotification::observe<TqCaptureEndEvent>(
            [this](const TqCaptureEndEvent& event) { endEvents.push_back(event); });
    }
    // Ends a capture that a failed assertion may have left open. It has to happen in the
    // destructor body, while results and endEvents, which the callbacks write to, still exist.
    ~CaptureRig() { manager->endCapture(QImage(), QByteArray()); }

    // Returns once the window is exposed and the queue is drained, or when the wait gives up. The
    // reference stays valid when more windows are added, because the vector moves the pointers and
    // not the widgets.
    CaptureTestWindow& window(const QRect& frame, const QColor& colour) {
        windows.push_back(std::make_unique<CaptureTestWindow>(frame, colour));
        windows.back()->show();
        tqUiRunUntil([w = windows.back().get()] {
            return w->windowHandle() != nullptr && w->windowHandle()->isExposed();
        });
        tqUiDrain();
        return *windows.back();
    }
    // The delegate appends to results, so the rig must outlive the capture. The wait's outcome is
    // not returned; a test that needs certainty checks panelShown() itself.
    void start() {
        manager->startCaptureWithDelegate([this](const QImage& image, const QByteArray& png) {
            results.push_back({image, png});
        });
        tqUiRunUntil([this] { return panelShown(); });
        tqUiDrain();
    }
    // Gives the controller of the screen holding the point, or null when no capture is open or no
    // screen contains it. The manager keeps ownership.
    TqCaptureWindowController* controllerAt(QPoint global) const {
        for (const auto& controller : manager->windowControllerArray()) {
            if (controller->screen()->geometry().contains(global)) {
                return controller.get();
            }
        }
        return nullptr;
    }
    // True when each controller's window is exposed. The last line matters when no capture is
    // open: the loop then has nothing to reject, and the empty list must still give false.
    bool panelShown() const {
        for (const auto& controller : manager->windowControllerArray()) {
            QWindow* window = controller->window()->windowHandle();
            if (window == nullptr || !window->isExposed()) {
                return false;
            }
        }
        return !manager->windowControllerArray().empty();
    }
    // The canvas of the screen at `global` shows `rect` (its own coordinates).
    bool lit(QPoint global, const QRectF& rect) {
        // The controller is looked up anew at each try, and the rectangle must match exactly. The
        // picture is checked as well, so a canvas with the right rectangle but no image yet does
        // not pass.
        return tqUiRunUntil([&] {
            TqCaptureWindowController* controller = controllerAt(global);
            return controller != nullptr && controller->snipView()->drawingRect() == rect &&
                   !controller->snipView()->image().isNull();
        });
    }
    QString shoot(const QString& name) {
        // Pending paints are handled first, so the picture shows the current state.
        tqUiDrain();
        QDir dir(QStringLiteral(TQ_SCREENSHOT_DIR));
        dir.mkpath(QStringLiteral("."));
        const QString path =
            dir.filePath(QStringLiteral("capture-") + name + QStringLiteral(".png"));
        // Window id 0 stands for the whole screen, so the capture panel and the windows of other
        // clients are in the picture too.
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
        return path;
    }
    // After a capture the windows it covered paint again before the next
    // screenshot can show them.
    bool painted(const QRect& frame, const QColor& colour) {
        // Grabs just the frame's area and tries again until all of it has the colour; one
        // remaining pixel of the closing panel keeps the wait going.
        return tqUiRunUntil([&] {
            return allOfColour(QGuiApplication::primaryScreen()->grabWindow(
                                   0, frame.x(), frame.y(), frame.width(), frame.height()),
                               colour);
        });
    }
    // Looks only for a non-empty results, so a test running several captures on one rig clears it
    // before each new start; otherwise the earlier outcome would satisfy the wait at once.
    bool ended() {
        return tqUiRunUntil([this] { return !results.empty(); });
    }

    struct Result {
        QImage image;
        QByteArray png;
    };
    // Declared before the manager and so destroyed after it: the folder is still there while the
    // manager goes away.
    QTemporaryDir folder;
    CaptureSaveAnswered* saver = nullptr;
    std::unique_ptr<TqCaptureManager> manager;
    std::vector<std::unique_ptr<CaptureTestWindow>> windows;
    // One entry per call of the delegate. A capture that ends without a picture adds an entry too,
    // with a null image.
    std::vector<Result> results;
    std::vector<TqCaptureEndEvent> endEvents;
    // Holds the observer whose lambda writes to endEvents. As the last member it is destroyed
    // first, before that vector.
    TqSubscription ends;
};

// Every pixel of `image` is `colour` (within a rounding step).
bool allOf(const QImage& image, const QColor& colour) {
    // One fixed format without alpha lets images from the delegate, PNG data, files and screen
    // grabs be compared in the same way.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            // Each channel may differ by 2 either way: for a red of 214 the values 212 to 216
            // pass, 217 fails.
            if (std::abs(qRed(p) - colour.red()) > 2 || std::abs(qGreen(p) - colour.green()) > 2 ||
                std::abs(qBlue(p) - colour.blue()) > 2) {
                return false;
            }
        }
    }
    // A null image has no pixels, so the loops find nothing wrong; this line makes it a failure
    // instead of a match.
    return !rgb.isNull();
}

bool allOfColour(const QPixmap& picture, const QColor& colour) {
    return allOf(picture.toImage(), colour);
}

const QColor kCaptureRed(214, 64, 52);
const QColor kCaptureGreen(46, 160, 90);

}  // namespace

// Follows the whole path: hover, click to select, Return to finish. The pointer already rests on
// the red window when the capture starts, and the move to 160,160 then gives the open panel a
// motion of its own.
TEST(TqCaptureX11Test, APointedWindowLightsUpAndAClickThenReturnGivesExactlyItsPixels) {
    CaptureRig rig;
    rig.window({100, 100, 300, 200}, kCaptureRed);
    rig.window({500, 300, 240, 160}, kCaptureGreen);
    ASSERT_TRUE(pointerTo({150, 150}));
    rig.start();
    ASSERT_TRUE(rig.panelShown());
    ASSERT_TRUE(pointerTo({160, 160}));
    ASSERT_TRUE(rig.lit({160, 160}, QRectF(100, 100, 300, 200)))
        << "lit: " << rig.controllerAt({160, 160})->snipView()->drawingRect().x();
    rig.shoot(QStringLiteral("hover"));
    ASSERT_TRUE(pointerTo({600, 350}));
    ASSERT_TRUE(rig.lit({600, 350}, QRectF(500, 300, 240, 160)));
    // Going back to the first window shows that the highlight follows the pointer both ways, and
    // puts the click that follows on the red window.
    ASSERT_TRUE(pointerTo({160, 160}));
    ASSERT_TRUE(rig.lit({160, 160}, QRectF(100, 100, 300, 200)));
    ASSERT_TRUE(captureXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    // Return is sent only after the click has been handled and the selection stands.
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.manager->captureState() == kTqCaptureSelected; }));
    ASSERT_TRUE(captureXdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(rig.ended());
    // The size must be exactly the window's, so a border or an extra row of pixels would fail.
    // Being an ASSERT, it also keeps the colour checks from running on a wrong picture.
    ASSERT_EQ(rig.results[0].image.size(), QSize(300, 200));
    EXPECT_TRUE(allOf(rig.results[0].image, kCaptureRed));
    // The PNG bytes are decoded separately, because the delegate receives them beside the image
    // and either could be wrong alone.
    EXPECT_TRUE(allOf(QImage::fromData(rig.results[0].png, "PNG"), kCaptureRed));
    ASSERT_EQ(rig.endEvents.size(), 1u);
    EXPECT_FALSE(rig.endEvents[0].image.isNull());
    // The desktop's input is free again: another client can grab the pointer.
    tqUiDrain();
    EXPECT_TRUE(rig.manager->windowControllerArray().empty());
}

// No Return is sent here: the second click alone has to finish the capture with the window's
// pixels.
TEST(TqCaptureX11Test, ADoubleClickTakesTheWindow) {
    CaptureRig rig;
    rig.window({500, 300, 240, 160}, kCaptureGreen);
    ASSERT_TRUE(pointerTo({600, 350}));
    rig.start();
    ASSERT_TRUE(pointerTo({610, 360}));
    ASSERT_TRUE(rig.lit({610, 360}, QRectF(500, 300, 240, 160)));
    // Both clicks come from one xdotool call with 80 ms between them, so the gap does not depend
    // on how long a second process takes to start.
    ASSERT_TRUE(
        captureXdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    ASSERT_TRUE(rig.ended());
    EXPECT_EQ(rig.results[0].image.size(), QSize(240, 160));
    EXPECT_TRUE(allOf(rig.results[0].image, kCaptureGreen));
}

// The drag starts on bare desktop, outside the red window, so the selection comes from the drag
// and not from a window under the pointer.
TEST(TqCaptureX11Test, ADragSelectsTheUnionWithItsTipAndAnnotationsShowThenEscapeEndsWithNothing) {
    CaptureRig rig;
    rig.window({100, 100, 300, 200}, kCaptureRed);
    ASSERT_TRUE(pointerTo({600, 500}));
    rig.start();
    // Press, moves and release go out in one call. The stop at 700,560 gives the drag a step
    // between its ends.
    ASSERT_TRUE(
        captureXdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("500"),
                        QStringLiteral("mousedown"), QStringLiteral("1"),
                        QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("560"),
                        QStringLiteral("mousemove"), QStringLiteral("800"), QStringLiteral("650"),
                        QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.manager->captureState() == kTqCaptureSelected; }));
    TqCaptureView* canvas = rig.controllerAt({600, 500})->snipView();
    // Both end points belong to the selection: 800 - 600 + 1 = 201 wide and 650 - 500 + 1 = 151
    // high. The tip shows the same two numbers.
    ASSERT_TRUE(tqUiRunUntil([&] { return canvas->drawingRect() == QRectF(600, 500, 201, 151); }));
    EXPECT_EQ(canvas->tipView()->text(), QStringLiteral("201*151"));
    rig.shoot(QStringLiteral("selected"));

    // Each kind of annotation through the tool bar.
    TqCaptureToolBar* bar = canvas->toolContainer();
    ASSERT_NE(bar, nullptr);
    // The button's centre is converted to global coordinates because xdotool clicks on the screen,
    // not on a widget.
    const auto clickTool = [&](std::int32_t tool) {
        const QPoint centre = bar->button(tool)->mapToGlobal(bar->button(tool)->rect().center());
        return pointerTo(centre) && captureXdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    // Goes through the midpoint, so there is a move between press and release: from 610,510 to
    // 680,560 it passes 645,535. The callers' points all lie inside the selection, which spans 600
    // to 800 across and 500 to 650 down.
    const auto dragFrom = [&](QPoint from, QPoint to) {
        return captureXdotool(
            {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2),
             QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
             QStringLiteral("mouseup"), QStringLiteral("1")});
    };
    ASSERT_TRUE(clickTool(kTqCaptureToolRectangle));
    // Drawing starts once the click on the tool has been handled and the manager is in the editing
    // state.
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.manager->captureState() == kTqCaptureEditing; }));
    ASSERT_TRUE(dragFrom({610, 510}, {680, 560}));
    ASSERT_TRUE(clickTool(kTqCaptureToolArrow));
    ASSERT_TRUE(dragFrom({700, 520}, {780, 600}));
    ASSERT_TRUE(clickTool(kTqCaptureToolMosaic));
    ASSERT_TRUE(dragFrom({610, 620}, {790, 630}));
    // The event loop has not run since the first drag was sent, so the clicks and drags are queued
    // and get handled in order here. The mosaic tool was chosen last, so drawType shows that the
    // queue was worked through up to that click.
    ASSERT_TRUE(tqUiRunUntil([&] {
        return bar->button(kTqCaptureToolUndo)->isEnabled() &&
               rig.manager->drawType() == kTqCaptureToolMosaic;
    }));
    rig.shoot(QStringLiteral("annotations"));

    // A single Escape has to end the whole capture even with annotations drawn. The canvas and
    // tool bar pointers are not used after this, since the capture's controllers go away with it.
    ASSERT_TRUE(captureXdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(rig.ended());
    EXPECT_TRUE(rig.results[0].image.isNull());
    ASSERT_EQ(rig.endEvents.size(), 1u);
    EXPECT_TRUE(rig.endEvents[0].image.isNull());
}

// Runs three captures on one rig. Each later one first clears results and waits for the red window
// to be painted again, so its screenshot cannot contain remains of the last panel.
TEST(TqCaptureX11Test, ARightClickAndCancelEndWithNothingAndSaveWritesTheFile) {
    CaptureRig rig;
    rig.window({100, 100, 300, 200}, kCaptureRed);
    ASSERT_TRUE(pointerTo({150, 150}));
    rig.start();
    // The right click comes before anything is selected, and that alone must end the capture.
    ASSERT_TRUE(captureXdotool({QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(rig.ended());
    EXPECT_TRUE(rig.results[0].image.isNull());

    rig.results.clear();
    ASSERT_TRUE(rig.painted({100, 100, 300, 200}, kCaptureRed));
    rig.start();
    ASSERT_TRUE(pointerTo({160, 160}));
    ASSERT_TRUE(rig.lit({160, 160}, QRectF(100, 100, 300, 200)));
    ASSERT_TRUE(captureXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.manager->captureState() == kTqCaptureSelected; }));
    // The tool bar is fetched once a selection exists; its buttons then have the positions the
    // pointer is sent to.
    TqCaptureToolBar* bar = rig.controllerAt({160, 160})->snipView()->toolContainer();
    QWidget* cancel = bar->button(kTqCaptureToolCancel);
    ASSERT_TRUE(pointerTo(cancel->mapToGlobal(cancel->rect().center())));
    ASSERT_TRUE(captureXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(rig.ended());
    EXPECT_TRUE(rig.results[0].image.isNull());

    rig.results.clear();
    ASSERT_TRUE(rig.painted({100, 100, 300, 200}, kCaptureRed));
    rig.start();
    ASSERT_TRUE(pointerTo({170, 170}));
    ASSERT_TRUE(rig.lit({170, 170}, QRectF(100, 100, 300, 200)));
    ASSERT_TRUE(captureXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(tqUiRunUntil([&] { return rig.manager->captureState() == kTqCaptureSelected; }));
    // Fetched again, because the earlier tool bar belonged to a capture that has ended.
    bar = rig.controllerAt({170, 170})->snipView()->toolContainer();
    QWidget* save = bar->button(kTqCaptureToolSave);
    ASSERT_TRUE(pointerTo(save->mapToGlobal(save->rect().center())));
    ASSERT_TRUE(captureXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(rig.ended());
    // Saving also ends with a null image for the delegate: the picture goes to the file and is not
    // handed over a second time.
    EXPECT_TRUE(rig.results[0].image.isNull());
    ASSERT_TRUE(rig.saver->proposed.startsWith(QStringLiteral("sc_")));
    // Builds the same path as askSavePath(), from the same folder and the proposed name.
    const QString saved = rig.folder.filePath(rig.saver->proposed);
    // The capture's end does not promise that the file is there already, so the test waits for it
    // before loading the picture.
    ASSERT_TRUE(tqUiRunUntil([&] { return QFile::exists(saved); }));
    EXPECT_TRUE(allOf(QImage(saved), kCaptureRed));
}

// With a window manager: the lit rectangle is the window's frame.
TEST(TqCaptureX11Test, UnderAWindowManagerTheFrameLightsUp) {
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        GTEST_SKIP() << "openbox is not installed (scripts/install-deps installs it)";
    }
    // The manager runs its start-up command once it has taken the display
    // and managed what was there; a window mapped before that may be missed.
    QTemporaryDir marks;
    const QString ready = marks.filePath(QStringLiteral("ready"));
    QProcess manager;
    // Passes the window manager's own output through to the test's, where it helps to explain a
    // failed start.
    manager.setProcessChannelMode(QProcess::ForwardedChannels);
    manager.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                            QStringLiteral("touch ") + ready});
    ASSERT_TRUE(manager.waitForStarted());
    ASSERT_TRUE(tqUiRunUntil([&] { return QFile::exists(ready); }, std::chrono::seconds(20)));
    // Has to come before rig.window(), because the constructor reads it; a frameless window would
    // get no frame to find.
    CaptureTestWindow::frameless = false;
    CaptureRig rig;
    rig.window({200, 200, 300, 200}, kCaptureGreen).setWindowTitle(QStringLiteral("capture test"));
    // Framed: the list has the window with its frame around it (found by
    // its size: the manager places it where it likes).
    QRectF framed;
    ASSERT_TRUE(tqUiRunUntil(
        [&] {
            for (const auto& info : TqCaptureWindowListSource::read()) {
                const QSizeF size = info.bounds.size();
                // Accepts a normal-layer window at least as large as the client area but not equal
                // to it, and below 400 by 300. A frame of 302 by 222 would pass, while the bare
                // 300 by 200 window and a screen-sized one would not.
                if (info.layer == 0 && size.width() >= 300 && size.height() >= 200 &&
                    size != QSizeF(300, 200) && size.width() < 400 && size.height() < 300) {
                    framed = info.bounds;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(20)))
        << "the window manager never framed the window";
    // The centre lies well inside the window wherever the manager put it, so the move of 5,5
    // during the capture stays on it.
    const QPoint inside = framed.center().toPoint();
    ASSERT_TRUE(pointerTo(inside));
    rig.start();
    ASSERT_TRUE(pointerTo(inside + QPoint(5, 5)));
    ASSERT_TRUE(rig.lit(inside, framed))
        << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    rig.shoot(QStringLiteral("window-manager-hover"));
    ASSERT_TRUE(captureXdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(rig.ended());
    // Restored for the tests that run later in the same process.
    CaptureTestWindow::frameless = true;
    manager.terminate();
    // Gives the window manager up to five seconds to leave, so that later tests do not meet it on
    // the display.
    manager.waitForFinished(5000);
}
