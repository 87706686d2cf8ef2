/*
 * Drives the face picker as a user would: shows its panel, finds the face buttons, clicks or
 * hovers one and looks at the outcome. The fake faces are the input, and a recording delegate
 * collects the codes that come out. view() is called before the buttons and scroll areas are
 * looked at. The last test uses the application's own faces and saves a screenshot.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "Controls/TqFaceButton.h"
#include "TqChatTextFakes.h"
#include "UI/Chat/Face/TqFaceViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

struct RecordingDelegate final : TqFaceViewDelegate {
    void faceSelected(const QString& code) override { codes.push_back(code); }
    QStringList codes;
};

TEST(TqFaceViewController, NineFacesGiveTwoRowsAndAClickHandsOverTheCode) {
    TqFakeFaces faces("一\n二\n三\n四\n五\n六\n七\n八\n九\n", {});
    TqFaceViewController picker(faces.setting.get());
    RecordingDelegate delegate;
    picker.setDelegate(&delegate);
    QWidget* panel = picker.view();
    ASSERT_TRUE(tqUiShowWindow(*panel));

    ASSERT_EQ(picker.faceButtons().size(), 9u);
    ASSERT_EQ(picker.gridScrollAreas().size(), 1u);
    QScrollArea* scroll = picker.gridScrollAreas()[0];
    EXPECT_EQ(scroll->geometry(), QRect(6, 5, 240, 160));
    // Eight buttons of 30 fill the width of 240, so nine faces need two rows: 2 x 30 = 60.
    EXPECT_EQ(scroll->widget()->size(), QSize(240, 60));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(picker.faceButtons()[j]->geometry(), QRect(j * 30, 0, 30, 30));
    }
    TqFaceButton* ninth = picker.faceButtons()[8];
    EXPECT_EQ(ninth->geometry(), QRect(0, 30, 30, 30));
    // A picture of 22 centred in a button of 30 leaves (30 - 22) / 2 = 4 on each side.
    EXPECT_EQ(ninth->rectDraw(), QRectF(4, 4, 22, 22));
    EXPECT_EQ(ninth->property("tag").toInt(), 8);
    EXPECT_EQ(picker.faceTabView()->geometry(), QRect(6, 170, 240, 25));

    TqUiPointer pointer(panel);
    pointer.moveTo(ninth, QPoint(15, 15));
    pointer.click(ninth, QPoint(15, 15));
    EXPECT_EQ(delegate.codes, QStringList{QStringLiteral("[九]")});

    // A tag of another group or past the faces selects nothing.
    picker.emojiChoice(100003);
    // Tags start at 0, so 9 is the first one past the nine faces.
    picker.emojiChoice(9);
    EXPECT_EQ(delegate.codes.size(), 1);
    picker.emojiChoice(3);
    EXPECT_EQ(delegate.codes.back(), QStringLiteral("[四]"));
}

TEST(TqFaceViewController, WithoutFacesTheGridIsEmpty) {
    TqFakeFaces faces("", {});
    TqFaceViewController picker(faces.setting.get());
    picker.view();
    EXPECT_TRUE(picker.faceButtons().empty());
    ASSERT_EQ(picker.gridScrollAreas().size(), 1u);
    // The group keeps its scroll area; no faces mean no rows, hence the height 0.
    EXPECT_EQ(picker.gridScrollAreas()[0]->widget()->height(), 0);
}

TEST(TqFaceViewController, Screenshot) {
    TqFaceViewController picker;
    QWidget* panel = picker.view();
    ASSERT_TRUE(tqUiShowWindow(*panel));
    ASSERT_FALSE(picker.faceButtons().empty());
    // The pointer over the second face shows its hover background.
    TqUiPointer pointer(panel);
    pointer.moveTo(picker.faceButtons()[1], QPoint(15, 15));
    // The hover arrives as events, so they are handled before the colour is read.
    tqUiDrain();
    EXPECT_EQ(picker.faceButtons()[1]->backgroundColor(), TqFaceButton::hoverColor());
    const QImage shot = panel->grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("face-picker")));
    EXPECT_EQ(shot.pixelColor(panel->width() - 1, 2), QColor(Qt::white));
}

}  // namespace
