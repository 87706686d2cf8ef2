/*
 * Checks a small picture button in two ways: by the colour it reports as the pointer comes and
 * goes, and by the pixels it paints. Hover follows the real cursor position, so those tests show a
 * window and place the cursor in global coordinates before they look at a button. The drawing
 * tests use a flat orange square as the picture and read single pixels from a grab of the widget.
 */
#include "Controls/TqFaceButton.h"

#include <gtest/gtest.h>

#include <QtGui/QCursor>
#include <QtWidgets/QApplication>

#include <vector>

#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

QImage face(int side = 16) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(230, 160, 20));
    return image;
}

}  // namespace

TEST(TqFaceButtonTest, HoverIsRightAtCreationUnderThePointerAndLeavingRestoresWhite) {
    QWidget window;
    window.resize(100, 60);
    ASSERT_TRUE(tqUiShowWindow(window));
    QCursor::setPos(window.mapToGlobal(QPoint(15, 15)));

    // Both buttons are built after the cursor was placed, so no pointer movement announces the
    // hover: `under` has to find the cursor at (15, 15) itself, while `away` starts at x 60 and
    // stays white.
    auto* under = new TqFaceButton(QRect(0, 0, 30, 30), &window);
    auto* away = new TqFaceButton(QRect(60, 0, 30, 30), &window);
    under->show();
    away->show();
    EXPECT_EQ(under->backgroundColor(), TqFaceButton::hoverColor());
    EXPECT_EQ(away->backgroundColor(), QColor(Qt::white));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(under, &leave);
    EXPECT_EQ(under->backgroundColor(), QColor(Qt::white));

    // A layout change that brings the button under the pointer lights it.
    away->move(0, 0);
    EXPECT_EQ(away->backgroundColor(), TqFaceButton::hoverColor());
}

TEST(TqFaceButtonTest, ThePictureIsDrawnInItsRectangleWhateverTheFrame) {
    for (const QSize frame : {QSize(30, 30), QSize(60, 40)}) {
        TqFaceButton button(QRect(QPoint(0, 0), frame));
        button.setRectDraw(QRectF(4, 4, 22, 22));
        button.setImage(face());
        const QImage shot = button.grab().toImage();
        // The rectangle spans 4 to 26 both ways: (15, 15) is in it, while (2, 2) and (28, 15) miss
        // it, also in the wider frame, so the picture does not stretch with the widget.
        EXPECT_EQ(shot.pixelColor(15, 15), QColor(230, 160, 20)) << frame.width();
        EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::white)) << frame.width();
        EXPECT_EQ(shot.pixelColor(28, 15), QColor(Qt::white)) << frame.width();
    }
}

TEST(TqFaceButtonTest, OpacityIsTheRectangleOverThePictureAtMostOne) {
    struct Case {
        QSizeF rect;
        QSizeF image;
        qreal opacity;
    };
    const std::vector<Case> cases = {
        {{22, 22}, {16, 16}, 1.0},  // would be 1.375
        {{8, 8}, {16, 16}, 0.5},
        {{16, 16}, {16, 16}, 1.0},
        {{22, 22}, {0, 0}, 1.0},
    };
    for (const Case& c : cases) {
        // An empty picture has no size to divide by and counts as fully opaque.
        EXPECT_DOUBLE_EQ(tq::faceImageOpacity(c.rect, c.image), c.opacity) << c.rect.width();
    }
}

TEST(TqFaceButtonTest, ScreenshotOfAFaceRow) {
    QWidget window;
    window.resize(90, 30);
    std::vector<TqFaceButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* button = new TqFaceButton(QRect(i * 30, 0, 30, 30), &window);
        button->setRectDraw(QRectF(4, 4, 22, 22));
        button->setImage(face());
        buttons.push_back(button);
    }
    ASSERT_TRUE(tqUiShowWindow(window));
    QCursor::setPos(window.mapToGlobal(QPoint(45, 15)));
    buttons[1]->updateTrackingAreas();
    tqUiDrain();
    window.grab().save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("face-buttons")));
    EXPECT_EQ(buttons[1]->backgroundColor(), TqFaceButton::hoverColor());
}
