/*
 * Drives the viewer's widgets one at a time with synthetic wheel, button and pointer events, then
 * checks what they tell their delegate or how far they scroll. Recorders take the delegate's place
 * and keep the calls in order, so a test compares the whole list and also catches a missing or
 * extra call. The scrolling tests show their window first, because the expected positions depend
 * on a laid-out view.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <string>
#include <utility>
#include <vector>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "UI/ImageViewer/TqIKImageView.h"
#include "UI/ImageViewer/TqImageScrollView.h"
#include "UI/ImageViewer/TqImageViewerToolBar.h"
#include "UI/NSUIControl/TqImages.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Keeps page requests in order; an empty list means that the wheel event was left to scrolling.
struct ViewerFlickRecorder final : TqImageScrollViewDelegate {
    void scrollToLeft() override { asked.emplace_back("left"); }
    void scrollToRight() override { asked.emplace_back("right"); }
    std::vector<std::string> asked;
};

struct ViewerToolBarRecorder final : TqImageViewerToolBarDelegate {
    void onToolBarButtonClick(std::uint64_t code, bool state) override {
        clicks.emplace_back(code, state);
    }
    std::vector<std::pair<std::uint64_t, bool>> clicks;
};

// Sends one wheel event to the middle of the target, with an angle delta only and no scroll phase,
// as a plain mouse wheel does. sendEvent() delivers it before returning, so the caller can check
// the outcome at once.
void sendViewerWheel(QWidget* target, int dx) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(dx, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

}  // namespace

TEST(TqImageViewerPartsTest, AFlickAtAnEdgePagesAndOneInTheMiddleOnlyScrolls) {
    struct Case {
        const char* what;
        QSize picture;
        int scrolledTo;  // -1: the right edge
        int delta;
        std::vector<std::string> asked;
    };
    // A positive delta asks for the left, a negative one for the right, and only at the edge on
    // that side. The 800 wide picture overflows the 400 wide view, so 200 lies between its edges;
    // the 200 wide one is at both edges at once and pages either way.
    for (const Case& c : std::vector<Case>{
             {"to the right at the left edge", {800, 300}, 0, 120, {"left"}},
             {"to the left at the left edge scrolls", {800, 300}, 0, -120, {}},
             {"to the left at the right edge", {800, 300}, -1, -120, {"right"}},
             {"to the right at the right edge scrolls", {800, 300}, -1, 120, {}},
             {"in the middle, to the right", {800, 300}, 200, 120, {}},
             {"in the middle, to the left", {800, 300}, 200, -120, {}},
             {"a narrow picture, to the right", {200, 150}, 0, 120, {"left"}},
             {"a narrow picture, to the left", {200, 150}, 0, -120, {"right"}},
         }) {
        TqImageScrollView view;
        view.resize(400, 300);
        ASSERT_TRUE(tqUiShowWindow(view));
        ViewerFlickRecorder recorder;
        view.setDelegate(&recorder);
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        view.imageView()->setImage(picture, c.picture);
        QScrollBar* bar = view.imageView()->horizontalScrollBar();
        // The right edge is known only now, since the bar's maximum depends on the picture and the
        // view's size.
        bar->setValue(c.scrolledTo < 0 ? bar->maximum() : c.scrolledTo);
        const int before = bar->value();
        sendViewerWheel(view.imageView()->viewport(), c.delta);
        EXPECT_EQ(recorder.asked, c.asked) << c.what;
        if (c.asked.empty() && c.picture.width() > 400 && c.scrolledTo == 200) {
            EXPECT_NE(bar->value(), before) << c.what << ": it did not scroll";
        }
        // The recorder was declared after the view and is destroyed first, so the view must let go
        // of it here.
        view.setDelegate(nullptr);
    }
}

TEST(TqImageViewerPartsTest, TheToolBarsButtonsTellTheirCodesAndTheFunctionItsNewState) {
    TqImageViewerToolBar bar;
    ViewerToolBarRecorder recorder;
    bar.setDelegate(&recorder);
    EXPECT_EQ(bar.size(), QSize(400, 45));
    EXPECT_FALSE(bar.functionState());
    // The function button is listed twice because it toggles: its first click tells true, its
    // second false. The other four tell true.
    for (TqKitButton* button : {bar.downLoad(), bar.turnRound(), bar.bigger(), bar.smaller(),
                                bar.function(), bar.function()}) {
        button->sendActionsForControlEvents(kTqKitEventLeftClick);
    }
    EXPECT_EQ(recorder.clicks,
              (std::vector<std::pair<std::uint64_t, bool>>{
                  {0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {4, false}}));
    // The function's pictures follow its state; setting them keeps the
    // state, and clear() resets the state only.
    bar.function()->sendActionsForControlEvents(kTqKitEventLeftClick);
    EXPECT_TRUE(bar.functionState());
    // Equal cache keys mean the same shared image data, a stricter check than equal pixels.
    EXPECT_TRUE(
        bar.function()->backgroundImageForControlState(kTqKitStateNormal).image().cacheKey() ==
        tq::images::imgFitWindowNormal().cacheKey());
    bar.setFunctionState(false);
    EXPECT_TRUE(bar.functionState());
    bar.clear();
    EXPECT_FALSE(bar.functionState());
    EXPECT_TRUE(
        bar.function()->backgroundImageForControlState(kTqKitStateNormal).image().cacheKey() ==
        tq::images::imgOneToOneNormal().cacheKey());
    // Disabled: nothing is told, the percentage is dimmed.
    recorder.clicks.clear();
    bar.setFunctionEnable(false);
    bar.bigger()->sendActionsForControlEvents(kTqKitEventLeftClick);
    EXPECT_TRUE(recorder.clicks.empty());
    EXPECT_FALSE(bar.isFunctionEnable());
    EXPECT_DOUBLE_EQ(bar.scaleOpacity(), 0.2);
    EXPECT_NEAR(bar.scalePercentLabel()->textColor().alphaF(), 0.2, 0.01);
    bar.setFunctionEnable(true);
    EXPECT_DOUBLE_EQ(bar.scaleOpacity(), 1.0);
    bar.setScaleText(QStringLiteral("125%"));
    EXPECT_EQ(bar.scaleText(), QStringLiteral("125%"));
    bar.setDelegate(nullptr);
}

TEST(TqImageViewerPartsTest, DraggingPansALargePictureAndLeavesASmallOneToTheWindow) {
    QWidget window;
    window.resize(400, 300);
    // Declared after its parent, the view is destroyed first and leaves the parent's children, so
    // the window does not delete it too.
    TqIKImageView view(&window);
    view.resize(400, 300);
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    view.setImage(picture, picture.size());
    ASSERT_TRUE(tqUiShowWindow(window));
    ASSERT_TRUE(view.canPan());
    TqUiPointer pointer(&window);
    pointer.moveTo(view.viewport(), {200, 150});
    pointer.press(view.viewport(), {200, 150});
    pointer.moveTo(view.viewport(), {150, 120});
    pointer.release(view.viewport(), {150, 120});
    // The pointer went 50 left and 30 up, so the bars advance by as much and the picture's corner
    // moves to (-50, -30).
    EXPECT_EQ(view.horizontalScrollBar()->value(), 50);
    EXPECT_EQ(view.verticalScrollBar()->value(), 30);
    EXPECT_EQ(view.pictureRect().topLeft(), QPointF(-50, -30));

    // 1600 x 1200 fits at a quarter, exactly 400 x 300, which leaves nothing to pan.
    view.zoomToFitSize(view.viewport()->size(), false);
    EXPECT_FALSE(view.canPan());
    EXPECT_EQ(view.pictureRect(), QRectF(0, 0, 400, 300));
}
