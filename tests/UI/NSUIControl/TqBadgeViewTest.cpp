#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <vector>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqImages.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// A frame worked out with y growing upwards in a parent `height` high, as
// the badge's rules are written, turned into Qt's y-down frame.
QRect down(QRectF up, qreal height) { return tq::flippedRect(up, height).toRect(); }

}  // namespace

TEST(TqBadgeViewTest, FramesByAlignmentReferenceAndAdjustment) {
    struct Case {
        const char* what;
        std::int32_t alignment;
        qreal width;
        QSizeF parent;
        QRectF reference;  // in the parent's y-down coordinates; empty: none
        QPointF adjustment;
        QRectF expectedUp;  // worked out from the rules, y upwards
    };
    const Case cases[] = {
        // x = 40 - 16/2 - 1 = 31, y = -8 - 1 = -9.
        {"2, no reference, (-1, -1)", 2, 16, {40, 40}, {}, {-1, -1}, {31, -9, 16, 16}},
        {"1", 1, 16, {40, 40}, {}, {}, {-8, -8, 16, 16}},
        // x = (40 - 21) / 2 = 9.5, rounded outward to 9 .. 31.
        {"3, wide, half a point", 3, 21, {40, 40}, {}, {}, {9, -8, 22, 16}},
        {"4, adjusted", 4, 16, {40, 40}, {}, {2, 3}, {-6, 15, 16, 16}},
        {"5", 5, 16, {40, 40}, {}, {}, {32, 12, 16, 16}},
        {"6", 6, 16, {60, 30}, {}, {}, {-8, 22, 16, 16}},
        // x = 60 - 10.5 = 49.5, rounded outward to 49 .. 71.
        {"7, wide", 7, 21, {60, 30}, {}, {}, {49, 22, 22, 16}},
        {"8", 8, 16, {60, 30}, {}, {}, {22, 22, 16, 16}},
        {"9", 9, 16, {40, 40}, {}, {}, {12, 12, 16, 16}},
        // An avatar at (10, 10, 40, 40) of a 60 high cell is (10, 10) upwards:
        // x = 40 - 8 - 1 + 10 = 41, y = -8 - 1 + 10 + 40 = 41: its top right.
        {"2 on an avatar", 2, 16, {300, 60}, {10, 10, 40, 40}, {-1, -1}, {41, 41, 16, 16}},
        // A 70 x 30 button at y 100 of a 300 high column is at 170 upwards:
        // x = 70 - 8 - 20 = 42, y = -8 - 8 + 170 + 30 = 184.
        {"2 on a module button", 2, 16, {70, 300}, {0, 100, 70, 30}, {-20, -8}, {42, 184, 16, 16}},
        // x = 10 + 20 - 8 = 22, y = 15 + 20 + (20 - 16) / 2 = 37.
        {"5 with a reference", 5, 16, {40, 40}, {10, 5, 20, 20}, {}, {22, 37, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TqBadgeView::frameFor(c.alignment, c.width, c.parent, c.reference, c.adjustment,
                                        QRect(3, 4, 0, 0)),
                  down(c.expectedUp, c.parent.height()));
    }
    // Alignment 0 and unknown ones keep the origin and take the size.
    for (const std::int32_t alignment : {0, 10, -1}) {
        EXPECT_EQ(TqBadgeView::frameFor(alignment, 21, {40, 40}, {}, {5, 5}, QRect(3, 4, 0, 0)),
                  QRect(3, 4, 21, 16))
            << alignment;
    }
}

TEST(TqBadgeViewTest, CountsGiveTheirTextAndWidth) {
    QWidget parent;
    parent.resize(40, 40);
    TqBadgeView* badge = new TqBadgeView(&parent, 0);
    parent.show();
    struct Case {
        std::int64_t count;
        QString text;
        int width;
    };
    const Case cases[] = {
        {5, QStringLiteral("5"), 16},           {42, QStringLiteral("42"), 21},
        {99, QStringLiteral("99"), 21},         {100, QStringLiteral("\u2026"), 21},
        {123456, QStringLiteral("\u2026"), 21}, {-3, QStringLiteral("-3"), 21},
    };
    for (const Case& c : cases) {
        badge->setUnReadCount(c.count);
        EXPECT_EQ(badge->badgeText(), c.text) << c.count;
        EXPECT_EQ(badge->width(), c.width) << c.count;
        EXPECT_EQ(badge->height(), 16);
        EXPECT_TRUE(badge->isVisible());
    }
    badge->setUnReadCount(0);
    EXPECT_TRUE(badge->badgeText().isEmpty());
    EXPECT_FALSE(badge->isVisible());
}

TEST(TqBadgeViewTest, TheBadgeFollowsItsParentAndItsSettingsAtEveryLayout) {
    QWidget parent;
    parent.resize(40, 40);
    parent.show();  // a parent lays out on screen
    auto* badge = new TqBadgeView(&parent, 2);
    badge->setBadgePositionAdjustment(QPointF(-1, -1));
    badge->setUnReadCount(7);
    EXPECT_EQ(badge->geometry(), down({31, -9, 16, 16}, 40));
    parent.resize(80, 50);
    EXPECT_EQ(badge->geometry(), down({71, -9, 16, 16}, 50));
    // A reference rectangle is read at the next layout only.
    badge->setFrameToPositionInRelationWith(QRectF(10, 10, 20, 20));
    EXPECT_EQ(badge->geometry(), down({71, -9, 16, 16}, 50));
    badge->layoutBadge();
    EXPECT_EQ(badge->geometry(), down({10 + 20 - 8 - 1, -9 + 20 + 20, 16, 16}, 50));

    // Moved into another view: placed there.
    QWidget other;
    other.resize(100, 100);
    badge->setParentView(&other, 9);
    badge->setFrameToPositionInRelationWith(QRectF());
    badge->setBadgePositionAdjustment(QPointF());
    EXPECT_EQ(badge->parentWidget(), &other);
    EXPECT_EQ(badge->geometry(), QRect(42, 42, 16, 16));

    // Put where it stays (alignment 0): the parent's size moves it not;
    // aligned again, it follows the parent's next size.
    other.show();
    badge->setBadgeAlignment(0);
    badge->move(5, 6);
    other.resize(120, 90);
    EXPECT_EQ(badge->geometry(), QRect(5, 6, 16, 16));
    badge->setBadgeAlignment(9);
    other.resize(60, 60);
    EXPECT_EQ(badge->geometry(), QRect(22, 22, 16, 16));
}

TEST(TqBadgeViewTest, BadgesOnAPanelLookRight) {
    QWidget panel;
    panel.resize(260, 80);
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(52, 115, 214));
    panel.setPalette(palette);
    const std::int64_t counts[] = {3, 42, 100, -7};
    int slot = 0;
    for (const std::int64_t count : counts) {
        auto* anchor = new QWidget(&panel);
        anchor->setGeometry(20 + slot * 60, 30, 40, 40);
        auto* badge = new TqBadgeView(&panel, 2);
        badge->setFrameToPositionInRelationWith(anchor->geometry());
        badge->setBadgePositionAdjustment(QPointF(-1, -1));
        badge->setUnReadCount(count);
        ++slot;
    }
    panel.show();
    const QImage shot = panel.grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("badges")));
    // The first badge's body is the badge red, its middle the white text.
    const QRect first = down({20 + 40 - 8 - 1, -9 + (80 - 30 - 40) + 40, 16, 16}, 80);
    EXPECT_EQ(shot.pixelColor(first.left() + 2, first.center().y()), QColor(242, 65, 66));
}
