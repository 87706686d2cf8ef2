#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <memory>

#include "UI/ScreenCapture/TqCaptureManager.h"
#include "UI/ScreenCapture/TqCaptureTestSupport.h"
#include "UI/ScreenCapture/TqCaptureView.h"
#include "UI/ScreenCapture/TqCaptureWindowController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

// Two screens side by side (ctest runs this suite on an offscreen desktop
// of two screens, tests/UI/ScreenCapture/two-screens.json; the second one
// is lower than the first): the light follows the pointer from one screen
// to the other, and the second screen's panel takes the keyboard.

TEST(TqCaptureTwoScreensTest, TheLightFollowsThePointerToTheSecondScreen) {
    const auto screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        GTEST_SKIP() << "one screen (run with two-screens.json)";
    }
    auto made = std::make_unique<TqFakeCaptureDesktop>();
    TqFakeCaptureDesktop* desktop = made.get();
    TqCaptureManager manager(std::move(made));
    const QRect left = screens[0]->geometry();
    const QRect right = screens[1]->geometry();
    desktop->windows = {{QRectF(100, 100, 300, 200), 0},
                        {QRectF(right.topLeft() + QPointF(50, 60), QSizeF(200, 150)), 0}};
    desktop->pointer = {150, 150};
    int ended = 0;
    QImage result;
    manager.startCaptureWithDelegate([&](const QImage& image, const QByteArray&) {
        ++ended;
        result = image;
    });
    tqUiDrain();
    ASSERT_EQ(manager.windowControllerArray().size(), 2u);
    TqCaptureWindowController* first = manager.windowControllerArray()[0].get();
    TqCaptureWindowController* second = manager.windowControllerArray()[1].get();
    EXPECT_EQ(first->window()->geometry(), left);
    EXPECT_EQ(second->window()->geometry(), right);
    EXPECT_EQ(first->snipView()->drawingRect(), QRectF(100, 100, 300, 200));
    EXPECT_TRUE(second->snipView()->image().isNull());

    // The pointer goes over to the second screen; the first panel's moves
    // notice it, go dark and hand over.
    desktop->pointer = right.topLeft() + QPoint(100, 100);
    first->mouseMoved();
    ASSERT_TRUE(tqUiRunUntil([&] { return desktop->grabbed == second->window(); }));
    tqUiDrain();
    EXPECT_TRUE(first->snipView()->image().isNull());
    EXPECT_FALSE(second->snipView()->image().isNull());
    EXPECT_EQ(second->snipView()->drawingRect(), QRectF(50, 60, 200, 150));
    second->window()->grab().save(
        tqUiScreenshotPath(QStringLiteral("capture"), QStringLiteral("second-screen-hover")));

    // A click and Return there take that window from the second screen's picture.
    const QPointF global = QPointF(desktop->pointer);
    second->mouseDown(global, global - QPointF(right.topLeft()), 1);
    second->mouseUp(global, global - QPointF(right.topLeft()));
    second->keyDown(TqCaptureKey::Return);
    ASSERT_EQ(ended, 1);
    EXPECT_EQ(result.size(), QSize(200, 150));
    const QImage shot = tqCaptureSyntheticScreenshot(right.size());
    EXPECT_EQ(result.convertToFormat(QImage::Format_RGB32),
              shot.copy(50, 60, 200, 150).convertToFormat(QImage::Format_RGB32));
}
