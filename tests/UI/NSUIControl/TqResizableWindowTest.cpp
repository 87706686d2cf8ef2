/*
 * Checks a frameless window that has its own title area: where the three buttons sit, which points
 * count as resize edges or title area, and what clicks on the buttons do. Each test builds its own
 * window on the stack, and those that need a settled geometry or real clicks give it a size and
 * show it first. Button positions are derived from the title height, the left margin and the step
 * between buttons.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "Controls/TqKitButton.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Plays the window system's full-screen changes.
class Window final : public TqResizableWindow {
public:
    using TqResizableWindow::setFullScreenMode;
};

// Integer division drops a half pixel. With a 12 pixel button a title area of 44 gives (44 - 12) /
// 2 = 16, the literal used further down.
int buttonTop(int titleBarHeight) { return (titleBarHeight - TqResizableWindow::kButtonSize) / 2; }

TEST(TqResizableWindow, ANewWindowHasTheStandardTitleAreaAndCentredButtons) {
    Window window;
    EXPECT_EQ(window.titleBarHeight(), TqResizableWindow::defaultTitleBarHeight());
    EXPECT_GT(window.titleBarHeight(), 0);
    EXPECT_TRUE(window.centerTrafficLightButtons());
    EXPECT_EQ(window.trafficLightButtonsLeftMargin(), 7);
    EXPECT_FALSE(window.fullScreenMode());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.closeButton()->pos(), QPoint(7, buttonTop(window.titleBarHeight())));
}

TEST(TqResizableWindow, ButtonsFollowTheTitleAreaMarginAndFullScreen) {
    Window window;
    window.resize(600, 400);
    ASSERT_TRUE(tqUiShowWindow(window));
    // Taken after showing, so a placement by the window system is already in it. A new title
    // height may move the buttons but not the window.
    const QRect frame = window.geometry();

    window.setTitleBarHeight(44);
    EXPECT_EQ(window.geometry(), frame);
    // Left edge to left edge, so the third button stands two steps from the margin, whatever the
    // margin is.
    const int step = TqResizableWindow::kButtonSize + TqResizableWindow::kButtonSpacing;
    EXPECT_EQ(window.closeButton()->pos(), QPoint(7, 22 - 6));
    EXPECT_EQ(window.miniaturizeButton()->pos(), QPoint(7 + step, 16));
    EXPECT_EQ(window.zoomButton()->pos(), QPoint(7 + 2 * step, 16));

    window.setTrafficLightButtonsLeftMargin(14);
    EXPECT_EQ(window.closeButton()->x(), 14);
    EXPECT_EQ(window.zoomButton()->x(), 14 + 2 * step);

    // In full screen the standard height applies whatever was set.
    window.setFullScreenMode(true);
    EXPECT_EQ(window.effectiveTitleBarHeight(), TqResizableWindow::defaultTitleBarHeight());
    EXPECT_EQ(window.closeButton()->y(), buttonTop(TqResizableWindow::defaultTitleBarHeight()));
    window.setFullScreenMode(false);
    // The 44 has to survive full screen: it comes back without a second call of the setter.
    EXPECT_EQ(window.effectiveTitleBarHeight(), 44);
    EXPECT_EQ(window.closeButton()->y(), 16);

    // Not centred: the buttons' lower edge 19 below the top.
    window.setCenterTrafficLightButtons(false);
    // QRect::bottom() is top + height - 1, hence the added 1.
    EXPECT_EQ(window.closeButton()->geometry().bottom() + 1, 19);
    EXPECT_EQ(window.zoomButton()->geometry().bottom() + 1, 19);
}

TEST(TqResizableWindow, TitleAreaEdgesAndButtons) {
    Window window;
    window.resize(600, 400);
    window.setTitleBarHeight(44);
    ASSERT_TRUE(tqUiShowWindow(window));
    struct Case {
        QPoint point;
        Qt::Edges edges;
        bool title;
    };
    // The window is 600 by 400, so (599, 399) is its last pixel and lies on two edges at once. The
    // title area covers y 0 to 43: 20 is inside, 44 is not. At y 0 a point is top edge and title
    // area together, so the two answers are checked separately.
    for (const Case& c : {Case{{300, 200}, {}, false}, Case{{300, 20}, {}, true},
                          Case{{1, 200}, Qt::LeftEdge, false},
                          Case{{599, 399}, Qt::RightEdge | Qt::BottomEdge, false},
                          Case{{300, 0}, Qt::TopEdge, true}, Case{{300, 44}, {}, false}}) {
        SCOPED_TRACE(c.point.x() * 1000 + c.point.y());
        EXPECT_EQ(window.edgesAt(c.point), c.edges);
        EXPECT_EQ(window.isInTitleArea(c.point), c.title);
    }
    // The buttons lie above content made after them.
    auto* content = new QLabel(&window);
    // The label covers the whole window and, as the younger sibling, would by Qt's default
    // stacking hide the buttons. childAt() gives the topmost child.
    content->setGeometry(window.rect());
    content->show();
    window.setTitleBarHeight(44);
    EXPECT_EQ(window.childAt(window.closeButton()->geometry().center()), window.closeButton());

    // Close hides the window; zoom maximises and restores.
    TqUiPointer pointer(&window);
    pointer.click(window.zoomButton(), QPoint(6, 6));
    tqUiDrain();
    EXPECT_TRUE(window.isMaximized());
    // The same point was the left edge in the table above; maximised, the window offers no edge
    // there.
    EXPECT_EQ(window.edgesAt({1, 200}), Qt::Edges());
    pointer.click(window.zoomButton(), QPoint(6, 6));
    tqUiDrain();
    EXPECT_FALSE(window.isMaximized());
    pointer.click(window.closeButton(), QPoint(6, 6));
    tqUiDrain();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
