/*
 * Sends simulated pointer clicks to a capture tool bar inside a host window, then checks its
 * layout, the marked tool, the Undo button, the button pictures and which presses reach the host.
 * Each test builds its own fixture, whose callback collects the types the bar reports. What was
 * reported, what the buttons show as selected and what the bar names as its selected type are
 * separate readings, and the tests compare them after each step.
 */
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

#include <vector>

#include "Controls/TqKitButton.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/ScreenCapture/TqCaptureToolBar.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// A host that counts the presses reaching it: what the bar lets through
// would reach the capture panel.
class CaptureBarHost final : public QWidget {
public:
    // Qt hands a mouse press that a child widget ignores on to its parent, so a press the bar let
    // through would raise this count.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The host is the bar's parent and deletes it. The callback holds this fixture's address, so a
// fixture must stay where it was built and not be copied or moved.
struct CaptureToolBarFixture {
    CaptureToolBarFixture() {
        host.resize(420, 80);
        host.setStyleSheet(QStringLiteral("background: #606060"));
        bar = new TqCaptureToolBar(&host);
        bar->move(20, 20);
        bar->toolClick = [this](std::int32_t type) { clicks.push_back(type); };
        tqUiShowWindow(host);
    }
    // Takes types 0 to 8 only, because the button is used without a null check and button(9) is
    // null. The pointer is left resting on the button, which the undo test relies on for its hover
    // check.
    void click(std::int32_t type) {
        TqUiPointer pointer(&host);
        pointer.pause();
        QWidget* button = bar->button(type);
        pointer.moveTo(button, button->rect().center());
        pointer.click(button, button->rect().center());
    }
    // Asks every button instead of the bar's selectedType(), so two buttons marked at once would
    // show up as two entries. The types come out in ascending order.
    std::vector<int> marked() const {
        std::vector<int> result;
        for (std::int32_t type = 0; type < 9; ++type) {
            if (bar->button(type)->isSelected()) {
                result.push_back(type);
            }
        }
        return result;
    }

    CaptureBarHost host;
    TqCaptureToolBar* bar = nullptr;
    std::vector<std::int32_t> clicks;
};

}  // namespace

TEST(TqCaptureToolBarTest, TheButtonsStandInTheirPlacesOnA374By42Strip) {
    CaptureToolBarFixture f;
    EXPECT_EQ(TqCaptureToolBar::toolbarContentSize(), QSize(374, 42));
    EXPECT_EQ(f.bar->size(), QSize(374, 42));
    // Neighbours stand 37 apart, except for 51 between 168 and 219, where the separator fits at
    // 168 + 37 = 205. The last button ends at 330 + 24 = 354, which leaves 20 on the right, as on
    // the left.
    const int xs[] = {20, 57, 94, 131, 168, 219, 256, 293, 330};
    for (std::int32_t type = 0; type < 9; ++type) {
        // Bottom edges 8 above the bar's bottom: 10 below its top.
        EXPECT_EQ(f.bar->button(type)->geometry(), QRect(xs[type], 10, 24, 24)) << type;
    }
    EXPECT_EQ(f.bar->separator()->geometry(), QRect(205, 10, 1, 24));
    EXPECT_EQ(f.bar->selectedType(), kTqCaptureToolNone);
    EXPECT_EQ(f.bar->button(9), nullptr);
    // A bar made with another frame still lays its buttons out the same.
    auto* other = new TqCaptureToolBar(&f.host);
    // Buttons keep their distance from the bottom, so a bar 60 high puts their tops at 60 - 8 - 24
    // = 28.
    other->resize(374, 60);
    other->show();
    EXPECT_EQ(other->button(kTqCaptureToolDone)->geometry(), QRect(330, 28, 24, 24));
}

TEST(TqCaptureToolBarTest, TheMarkMovesBetweenToolsAndCommandsLeaveIt) {
    CaptureToolBarFixture f;
    f.click(kTqCaptureToolArrow);
    EXPECT_EQ(f.marked(), std::vector<int>{kTqCaptureToolArrow});
    EXPECT_EQ(f.bar->selectedType(), kTqCaptureToolArrow);
    // The selected tool again: nothing sent, nothing changed.
    f.click(kTqCaptureToolArrow);
    EXPECT_EQ(f.clicks, std::vector<std::int32_t>{kTqCaptureToolArrow});
    f.click(kTqCaptureToolMosaic);
    EXPECT_EQ(f.marked(), std::vector<int>{kTqCaptureToolMosaic});
    // Save, Cancel and Done are reported like tools but must not take the mark from the mosaic
    // tool.
    for (std::int32_t command : {kTqCaptureToolSave, kTqCaptureToolCancel, kTqCaptureToolDone}) {
        f.click(command);
    }
    EXPECT_EQ(f.marked(), std::vector<int>{kTqCaptureToolMosaic});
    EXPECT_EQ(f.bar->selectedType(), kTqCaptureToolMosaic);
    EXPECT_EQ(f.clicks, (std::vector<std::int32_t>{kTqCaptureToolArrow, kTqCaptureToolMosaic,
                                                   kTqCaptureToolSave, kTqCaptureToolCancel,
                                                   kTqCaptureToolDone}));
    // A sender that is none of the buttons is number 9.
    f.bar->onButtonClicked(nullptr);
    EXPECT_EQ(f.clicks.back(), kTqCaptureToolNone);
    EXPECT_EQ(f.bar->selectedType(), kTqCaptureToolMosaic);
}

TEST(TqCaptureToolBarTest, UndoSendsNothingUntilEnabledAndLosesItsHoverWhenDisabled) {
    CaptureToolBarFixture f;
    TqKitButton* undo = f.bar->button(kTqCaptureToolUndo);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(undo->currentBackgroundImage().image() == tq::images::imgScreencaptureUndoUnable());
    f.click(kTqCaptureToolUndo);
    EXPECT_TRUE(f.clicks.empty());

    f.bar->setUndobuttonEnable(true);
    f.click(kTqCaptureToolUndo);
    EXPECT_EQ(f.clicks, std::vector<std::int32_t>{kTqCaptureToolUndo});
    // The pointer rests on it while it is disabled.
    ASSERT_TRUE(undo->isHover());
    f.bar->setUndobuttonEnable(false);
    EXPECT_FALSE(undo->isHover());
    TqUiPointer pointer(&f.host);
    // Moves the pointer off the button before enabling it again, so that the normal state and
    // picture are expected below and not the hover ones.
    pointer.moveTo(&f.host, QPoint(2, 2));
    f.bar->setUndobuttonEnable(true);
    EXPECT_EQ(undo->state(), kTqKitStateNormal);
    EXPECT_TRUE(undo->currentBackgroundImage().image() == tq::images::imgScreencaptureUndoNormal());
}

TEST(TqCaptureToolBarTest, SelectedToolsShowTheirHoverPicturesFromTheCatalogueAndByName) {
    CaptureToolBarFixture f;
    f.click(kTqCaptureToolText);
    EXPECT_TRUE(f.bar->button(kTqCaptureToolText)
                    ->backgroundImageForControlState(kTqKitStateSelected)
                    .image() == tq::images::loadNamed("screencapture_text_hover"));
    // Two null images compare equal, so without this check the comparison above could pass on a
    // picture that was not found.
    EXPECT_FALSE(tq::images::loadNamed("screencapture_text_hover").isNull());
    EXPECT_FALSE(tq::images::loadNamed("screencapture_mosaic_normal").isNull());
    EXPECT_TRUE(f.bar->button(kTqCaptureToolRectangle)
                    ->backgroundImageForControlState(kTqKitStateSelected | kTqKitStateHover)
                    .image() == tq::images::imgScreencaptureRectHover());
    f.host.grab().save(tqUiScreenshotPath(QStringLiteral("capture"),
                                          QStringLiteral("toolbar-text-marked-undo-disabled")));
}

TEST(TqCaptureToolBarTest, APressOnTheBackgroundReachesNothingBehind) {
    CaptureToolBarFixture f;
    TqUiPointer pointer(&f.host);
    pointer.pause();
    // Between the text tool and the separator, and on the separator.
    pointer.click(f.bar, QPoint(200, 21));
    pointer.click(f.bar, QPoint(205, 21));
    // A whole drag along the strip above the buttons, at y 5 while they begin at y 10, must
    // neither reach the host nor report a tool.
    pointer.press(f.bar, QPoint(5, 5));
    pointer.moveTo(f.bar, QPoint(60, 5));
    pointer.release(f.bar, QPoint(60, 5));
    EXPECT_EQ(f.host.presses, 0);
    EXPECT_TRUE(f.clicks.empty());
    // Beside the bar the host does get it.
    pointer.click(&f.host, QPoint(5, 5));
    // Shows that the host does count presses, so the 0 above means that the bar kept them.
    EXPECT_EQ(f.host.presses, 1);
}
