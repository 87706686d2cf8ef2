/*
 * Drives whole captures through TqCaptureManager, from the start to the picture handed back, with
 * a fake desktop in place of the real one. The fixture gives the manager that desktop, feeds
 * pointer and key events to the first screen's window controller, and gathers what comes out by
 * two routes, the delegate and the end notification. Positions are local to the panel with y down,
 * and the fixture adds the screen's corner where global ones are needed. The event helpers work
 * only between a start and the end of that capture, and they drain the event loop so that checks
 * see settled widgets.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include <memory>
#include <vector>

#include "Controls/TqKitButton.h"
#include "Platform/TqSubscription.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/ScreenCapture/TqCaptureSizeTip.h"
#include "UI/ScreenCapture/TqCaptureTestSupport.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "UI/ScreenCapture/TqCaptureView.h"
#include "UI/ScreenCapture/TqCaptureWindowController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

// The capture manager offscreen over a made-up desktop: one screen, a
// synthetic screenshot, a window list the test sets, a pointer the test
// moves, recorded grabs, save panel and toasts.

namespace {

// Holds one manager and what its captures reported. Results and end events pile up over several
// starts, so a test that starts twice has to count both.
struct CaptureManagerFixture {
    CaptureManagerFixture() {
        auto made = std::make_unique<TqFakeCaptureDesktop>();
        // The plain pointer is taken before ownership passes to the manager. The tests set up the
        // desktop and read its records through it, and it is valid only as long as the manager
        // lives.
        desktop = made.get();
        manager = std::make_unique<TqCaptureManager>(std::move(made));
        screen = QGuiApplication::primaryScreen()->geometry();
        // A window at a known place (y down from the top, as the list has it).
        desktop->windows = {{QRectF(100, 80, 300, 200), 0}};
        ends = TqNotification::observe<TqCaptureEndEvent>(
            [this](const TqCaptureEndEvent& event) { endEvents.push_back(event); });
    }
    // Ends a capture that a failed assertion may have left running. It has to happen before the
    // members go, because the delegate and the end callback write to results and endEvents through
    // this object. After a finished capture it adds no result.
    ~CaptureManagerFixture() { manager->endCapture(QImage(), QByteArray()); }

    void start() {
        manager->startCaptureWithDelegate([this](const QImage& image, const QByteArray& png) {
            results.push_back({image, png});
        });
        tqUiDrain();
    }
    // Gives the first screen's controller, or null when no capture is up.
    TqCaptureWindowController* controller() const {
        return manager->windowControllerArray().empty()
                   ? nullptr
                   : manager->windowControllerArray().front().get();
    }
    // Call this only while a capture is up, as with the event helpers below: they go through
    // controller(), which is null otherwise.
    TqCaptureView* canvas() const { return controller()->snipView(); }
    QPointF global(QPoint local) const { return QPointF(screen.topLeft() + local); }
    void moveTo(QPoint local) {
        // mouseMoved takes no position, so the desktop's pointer has to be set before the call for
        // the hover to find the right window.
        desktop->pointer = screen.topLeft() + local;
        controller()->mouseMoved();
        tqUiDrain();
    }
    // Passes the position along and leaves the desktop's pointer alone, so a window has to be lit
    // by moveTo beforehand. A count of 2 stands for the second press of a double click.
    void press(QPoint local, int clicks = 1) {
        controller()->mouseDown(global(local), QPointF(local), clicks);
        tqUiDrain();
    }
    void drag(QPoint local) {
        // The desktop's pointer and the arguments get the same position, so it does not matter
        // which of them is read.
        desktop->pointer = screen.topLeft() + local;
        controller()->mouseDragged(global(local), QPointF(local));
        tqUiDrain();
    }
    void release(QPoint local) {
        controller()->mouseUp(global(local), QPointF(local));
        tqUiDrain();
    }
    void key(TqCaptureKey key) {
        controller()->keyDown(key);
        tqUiDrain();
    }

    // A null image with empty bytes means that the starter got no picture, because the capture was
    // given up or went to a file.
    struct Result {
        QImage image;
        QByteArray png;
    };
    TqFakeCaptureDesktop* desktop = nullptr;
    std::unique_ptr<TqCaptureManager> manager;
    QRect screen;
    std::vector<Result> results;
    std::vector<TqCaptureEndEvent> endEvents;
    // Declared after endEvents and so destroyed before it, since its callback writes there.
    TqSubscription ends;
};

}  // namespace

TEST(TqCaptureManagerTest, TheWindowUnderThePointerLightsUpAndAClickThenReturnGivesItsPicture) {
    CaptureManagerFixture f;
    f.start();
    ASSERT_TRUE(f.manager->isWorking());
    ASSERT_EQ(f.manager->windowControllerArray().size(),
              static_cast<std::size_t>(QGuiApplication::screens().size()));
    EXPECT_EQ(f.manager->captureState(), kTqCaptureStart);
    // The grab goes to the first screen's window, though each screen has a controller of its own.
    EXPECT_EQ(f.desktop->grabbed, f.controller()->window());
    EXPECT_TRUE(f.controller()->window()->isVisible());

    // (150, 120) lies in the fixture's window, which covers 100 to 400 across and 80 to 280 down.
    f.moveTo({150, 120});
    EXPECT_EQ(f.canvas()->drawingRect(), QRectF(100, 80, 300, 200));
    // The picture is for looking at; the test does not depend on whether it could be saved.
    f.controller()->window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("panel-hover")));
    // Off the window: the whole screen.
    f.moveTo({600, 500});
    EXPECT_EQ(f.canvas()->drawingRect(), QRectF(QPointF(0, 0), QSizeF(f.screen.size())));

    f.moveTo({150, 120});
    f.press({150, 120});
    EXPECT_EQ(f.manager->captureState(), kTqCapturePressed);
    f.release({150, 120});
    EXPECT_EQ(f.manager->captureState(), kTqCaptureSelected);
    // Asserted rather than expected, because the next line goes through the pointer.
    ASSERT_NE(f.canvas()->toolContainer(), nullptr);
    EXPECT_TRUE(f.canvas()->toolContainer()->isVisible());
    f.key(TqCaptureKey::Return);

    ASSERT_EQ(f.results.size(), 1u);
    const QImage& picture = f.results[0].image;
    EXPECT_EQ(picture.size(), QSize(300, 200));
    // The synthetic screenshot is made again at the same size, and the window's part of it is the
    // expected picture, pixel by pixel. Both go to one format first, so that the comparison is
    // about colours and not about how the images are stored.
    const QImage shot = tqCaptureSyntheticScreenshot(f.screen.size());
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32),
              shot.copy(100, 80, 300, 200).convertToFormat(QImage::Format_RGB32));
    // The bytes are that picture as PNG, and it is on the clipboard.
    EXPECT_EQ(QImage::fromData(f.results[0].png, "PNG").convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    ASSERT_EQ(f.endEvents.size(), 1u);
    EXPECT_EQ(f.endEvents[0].image.size(), QSize(300, 200));
    EXPECT_FALSE(f.manager->isWorking());
    // The grab has to end with the capture, or it would go on keeping input from other windows.
    EXPECT_EQ(f.desktop->grabbed, nullptr);
    tqUiDrain();
    EXPECT_TRUE(f.manager->windowControllerArray().empty());
}

TEST(TqCaptureManagerTest, ADoubleClickOnAWindowFinishesAsDone) {
    CaptureManagerFixture f;
    f.start();
    f.moveTo({150, 120});
    f.press({150, 120});
    f.release({150, 120});
    // The first click has selected the window, so this press arrives in the selected state. The
    // release helper is not used after it, because the capture is over and there may be no
    // controller left.
    f.press({150, 120}, 2);
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_EQ(f.results[0].image.size(), QSize(300, 200));
    // The release of the double click finds no capture.
    f.manager->endCapture(QImage(), QByteArray());
    EXPECT_EQ(f.results.size(), 1u);
}

TEST(TqCaptureManagerTest, ADragSelectsTheUnionAndShowsItsSizeThenMovesAndResizes) {
    CaptureManagerFixture f;
    f.start();
    f.moveTo({100, 100});
    f.press({100, 100});
    // The union runs from the press point to the last position, so this stop on the way leaves no
    // trace: 100 to 300 gives 201, and 100 to 250 gives 151.
    f.drag({200, 150});
    f.drag({300, 250});
    EXPECT_EQ(f.manager->captureState(), kTqCaptureDragging);
    EXPECT_EQ(f.canvas()->drawingRect(), QRectF(100, 100, 201, 151));
    f.release({300, 250});
    EXPECT_EQ(f.canvas()->tipView()->text(), QStringLiteral("201*151"));
    f.controller()->window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("panel-selected")));
    // Moved by a press inside, resized by the right edge's handle.
    f.press({200, 200});
    f.drag({230, 210});
    EXPECT_EQ(f.canvas()->drawingRect(), QRectF(130, 110, 201, 151));
    f.release({230, 210});
    // The right edge now stands at 130 + 201 = 331 and its middle at 110 + 75.5 = 185.5, so the
    // press takes the middle-right handle. Dragging it 20 to the right makes the width 221.
    f.press({331, 185});
    f.drag({351, 185});
    f.release({351, 185});
    EXPECT_EQ(f.canvas()->drawingRect(), QRectF(130, 110, 221, 151));
    EXPECT_EQ(f.canvas()->tipView()->text(), QStringLiteral("221*151"));
    // A tool, then a rectangle inside the selection; the output has it.
    f.canvas()->toolContainer()->button(kTqCaptureToolRectangle)->performClick();
    f.canvas()->toolContainer()->onButtonClicked(
        f.canvas()->toolContainer()->button(kTqCaptureToolRectangle));
    EXPECT_EQ(f.manager->captureState(), kTqCaptureEditing);
    EXPECT_EQ(f.manager->drawType(), kTqCaptureToolRectangle);
    // The press has to be inside the selection, which now covers 130 to 351 across and 110 to 261
    // down; outside it no stroke would begin.
    f.press({150, 130});
    f.drag({250, 200});
    f.release({250, 200});
    f.controller()->window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("panel-annotated")));
    f.canvas()->toolContainer()->onButtonClicked(
        f.canvas()->toolContainer()->button(kTqCaptureToolDone));
    ASSERT_EQ(f.results.size(), 1u);
    const QImage picture = f.results[0].image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture.size(), QSize(221, 151));
    // The output counts from the selection's corner (130, 110), so the stroke's start (150, 130)
    // is at (20, 20) there, and 50 further on is half-way along the rectangle's top edge. The
    // bounds ask for a clear red rather than an exact colour.
    const QRgb edge = picture.pixel(150 - 130 + 50, 130 - 110);
    EXPECT_GT(qRed(edge), 200);
    EXPECT_LT(qGreen(edge), 60);
}

TEST(TqCaptureManagerTest, EscapeARightClickAndCancelEndWithNothing) {
    for (const char* how : {"escape", "right", "cancel"}) {
        // Each way of ending gets a fresh fixture, so exactly one result and one end event can be
        // expected.
        CaptureManagerFixture f;
        f.start();
        f.moveTo({150, 120});
        f.press({150, 120});
        f.release({150, 120});
        if (std::string(how) == "escape") {
            f.key(TqCaptureKey::Escape);
        } else if (std::string(how) == "right") {
            // The fixture's press carries no button, so the right click goes to the window as a
            // pointer event instead.
            TqUiPointer pointer(f.controller()->window());
            pointer.press(f.controller()->window(), {10, 10}, Qt::RightButton);
            tqUiDrain();
        } else {
            f.canvas()->toolContainer()->onButtonClicked(
                f.canvas()->toolContainer()->button(kTqCaptureToolCancel));
        }
        // The starter is still called once, with a null image, and so learns that the capture is
        // over.
        ASSERT_EQ(f.results.size(), 1u) << how;
        EXPECT_TRUE(f.results[0].image.isNull()) << how;
        EXPECT_TRUE(f.results[0].png.isEmpty()) << how;
        ASSERT_EQ(f.endEvents.size(), 1u) << how;
        EXPECT_TRUE(f.endEvents[0].image.isNull()) << how;
        EXPECT_EQ(f.desktop->grabbed, nullptr) << how;
    }
}

TEST(TqCaptureManagerTest, SaveWritesTheScFileAndTheStarterGetsNothing) {
    CaptureManagerFixture f;
    QTemporaryDir folder;
    // The path the fake desktop answers with when asked where to save; it has to be set before the
    // save tool is clicked.
    f.desktop->savePath = folder.filePath(QStringLiteral("saved.png"));
    const QString before = QGuiApplication::clipboard()->text();
    f.start();
    f.moveTo({150, 120});
    f.press({150, 120});
    f.release({150, 120});
    f.canvas()->toolContainer()->onButtonClicked(
        f.canvas()->toolContainer()->button(kTqCaptureToolSave));
    // The starter has its empty answer already, while the file may appear later, which is why the
    // test waits for it below.
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_TRUE(f.results[0].image.isNull());
    EXPECT_TRUE(f.desktop->proposed.startsWith(QStringLiteral("sc_")));
    EXPECT_TRUE(f.desktop->proposed.endsWith(QStringLiteral(".png")));
    // The prefix is 3 characters, the date and time 14 and the extension 4, so 21 in all.
    EXPECT_EQ(f.desktop->proposed.size(), 3 + 14 + 4);
    ASSERT_TRUE(tqUiRunUntil([&] { return QFile::exists(f.desktop->savePath); }));
    EXPECT_EQ(QImage(f.desktop->savePath).size(), QSize(300, 200));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);

    // A write that fails says so.
    f.desktop->savePath = folder.filePath(QStringLiteral("missing/folder/saved.png"));
    // The same manager can start again once a capture has ended. The folders in the new path do
    // not exist, so the write cannot succeed, and the toast is what the test waits for.
    f.start();
    f.moveTo({150, 120});
    f.press({150, 120});
    f.release({150, 120});
    f.canvas()->toolContainer()->onButtonClicked(
        f.canvas()->toolContainer()->button(kTqCaptureToolSave));
    ASSERT_TRUE(tqUiRunUntil([&] { return !f.desktop->toasts.empty(); }));
    EXPECT_EQ(f.desktop->toasts[0], std::make_pair(1, QStringLiteral("保存失败")));
}

TEST(TqCaptureManagerTest, ASecondStartChangesNothingAndTheFirstStarterGetsTheResult) {
    CaptureManagerFixture f;
    f.start();
    int second = 0;
    f.manager->startCaptureWithDelegate([&](const QImage&, const QByteArray&) { ++second; });
    // One screenshot for each screen, all from the first start; the second start takes none.
    EXPECT_EQ(f.desktop->shots, QGuiApplication::screens().size());
    f.moveTo({150, 120});
    // No press came before, so the state is still the start state and the key alone finishes the
    // capture.
    f.key(TqCaptureKey::Return);
    EXPECT_EQ(second, 0);
    ASSERT_EQ(f.results.size(), 1u);
    // Return in the start state takes the lit window.
    EXPECT_EQ(f.results[0].image.size(), QSize(300, 200));
}

TEST(TqCaptureManagerTest, AScreenChangeEndsTheCaptureAndADisplayWithoutX11RefusesAtOnce) {
    CaptureManagerFixture f;
    f.start();
    f.manager->screenChanged();
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_TRUE(f.results[0].image.isNull());
    EXPECT_FALSE(f.manager->isWorking());

    f.desktop->refusal = QStringLiteral("no X11 here");
    f.start();
    // A refused start still answers its starter, so the count goes from 1 to 2.
    ASSERT_EQ(f.results.size(), 2u);
    EXPECT_TRUE(f.results[1].image.isNull());
    EXPECT_FALSE(f.manager->isWorking());
    EXPECT_TRUE(f.manager->windowControllerArray().empty());
    // One toast in all, so the screen change ended its capture without one. The text shown is a
    // fixed message, not the refusal string set above.
    ASSERT_EQ(f.desktop->toasts.size(), 1u);
    EXPECT_EQ(f.desktop->toasts[0].second, QStringLiteral("截屏需要X11桌面"));
}

TEST(TqCaptureManagerTest, ThePanelHandsOnOnlyTheCaptureKeys) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // No value means that the key is not one of the capture's. Modifiers count as well: Ctrl+Z
        // is undo, but with Alt added it is nothing.
        std::optional<TqCaptureKey> expected;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, TqCaptureKey::Escape},
        {Qt::Key_Return, Qt::NoModifier, TqCaptureKey::Return},
        {Qt::Key_Enter, Qt::KeypadModifier, TqCaptureKey::KeypadEnter},
        {Qt::Key_Z, Qt::ControlModifier, TqCaptureKey::Undo},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, TqCaptureKey::Redo},
        {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
        {Qt::Key_Z, Qt::NoModifier, std::nullopt},
        {Qt::Key_A, Qt::ControlModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(TqCaptureWindow::captureKeyOf(event), c.expected) << c.key;
    }
}
