/*
 * Builds the drop-down window twice, with window blending forced on and then forced off, and
 * compares what it reports about itself with the pixels it paints. The forced answer goes in
 * before the window is built and comes back as the seeThrough flag, the translucency attribute and
 * the grabbed picture. A blended window must leave its corner clear, while the other must paint a
 * border right up to its four corners.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

#include "Controls/TqKitTranslucency.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqDropDownWindow.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiPointer.h"

namespace {

// A rounded bubble of a light body colour on clear pixels, with a shadow
// margin: what the drop-down lists are framed by.
QImage dropDownBubble() {
    QImage bubble(60, 60, QImage::Format_ARGB32_Premultiplied);
    bubble.fill(Qt::transparent);
    QPainter painter(&bubble);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 252));
    painter.drawRoundedRect(QRectF(8, 8, 44, 44), 6, 6);
    return bubble;
}

}  // namespace

TEST(TqDropDownWindowTest, TheBubbleIsSeeThroughOnlyWhereTheDesktopBlendsWindows) {
    for (const bool blends : {true, false}) {
        SCOPED_TRACE(blends ? "blending" : "no blending");
        tq::setDesktopBlendsWindowsForTesting(blends);
        const TqDropDownWindow parts =
            tqMakeDropDownWindow(nullptr, dropDownBubble(), QMargins(20, 20, 20, 20));
        // The override is shared state, so it is lifted straight after the window is built, before
        // an ASSERT can leave the test early.
        tq::setDesktopBlendsWindowsForTesting(std::nullopt);
        std::unique_ptr<QWidget> window(parts.window);
        window->resize(160, 120);
        parts.background->setGeometry(window->rect());
        parts.table->setGeometry(12, 12, 136, 96);
        ASSERT_TRUE(tqUiShowWindow(*window));
        EXPECT_EQ(parts.seeThrough, blends);
        EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), blends);
        const QImage picture = window->grab().toImage();
        if (blends) {
            EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "the bubble's clear corner";
            continue;
        }
        tqSaveScreenshot(*window, "uikit", "drop-down-opaque");
        // A square frame: the edge at every corner, the bubble's body inside.
        for (const QPoint at : {QPoint(0, 0), QPoint(159, 0), QPoint(0, 119), QPoint(159, 119)}) {
            EXPECT_EQ(picture.pixelColor(at), kDropDownBorderColour) << at.x() << "," << at.y();
        }
        // 5 pixels from the left edge lies outside the table, which starts at 12. In the bubble
        // picture the body starts 8 pixels in, so this spot would be clear margin there; body
        // colour here means the square frame was painted.
        EXPECT_EQ(picture.pixelColor(5, 60), QColor(250, 250, 252));
        EXPECT_TRUE(parts.background->bubbleImage().isNull());
    }
}
