/*
 * Tests a push button and a pop-up button, in large part through the rectangles they work out for
 * their parts. Placement is computed with y pointing up and then turned into Qt's downward
 * coordinates, which decides where halves round to. What a button shows depends on its state, with
 * the normal state's content standing in where a state has none. The pop-up button takes its
 * picture and title from the selected item of a menu, opens that menu on a press and reports the
 * choice as a changed value. Tests that need the pointer show a window first.
 */
#include "Controls/TqKitButton.h"

#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <cmath>
#include <memory>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitPopUpButton.h"
#include "Controls/TqTextSize.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A transparent picture with one shape painted on it in `colour`.
template <class Paint>
QImage drawn(int width, int height, QColor colour, Paint paint) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    paint(painter);
    return image;
}

// A shown window for pointer tests.
class ShownWindow {
public:
    // The cursor is parked far away before the window exists, so no button starts out hovered.
    // Tests add their buttons between this and show().
    ShownWindow() {
        QCursor::setPos(5000, 5000);
        window.resize(300, 120);
    }
    bool show() { return tqUiShowWindow(window); }
    // It owns the buttons created with it as parent, so tests leave deleting them to it.
    QWidget window;
};

// --- the button ----------------------------------------------------------------

TEST(TqKitButtonTest, TheImageIsCentredOnWholePointsWithYUp) {
    struct Case {
        QSize button;
        QSize image;
        QRect frame;  // in Qt's coordinates (y down)
    };
    // Halves are rounded with y up, then flipped. For the 40 by 20 button and the 11 by 11
    // picture, x is 14.5 and becomes 15; y is 4.5 and becomes 5 from the bottom, which is 20 - 5 -
    // 11 = 4 from the top. A picture larger than the button keeps its size and hangs over evenly,
    // here by 5 on each side.
    const Case cases[] = {
        // (8, 8) with y up, round(7.5) = 8 in both directions.
        {{25, 25}, {10, 10}, {8, 7, 10, 10}},  {{24, 24}, {10, 10}, {7, 7, 10, 10}},
        {{40, 20}, {11, 11}, {15, 4, 11, 11}}, {{30, 30}, {40, 40}, {-5, -5, 40, 40}},
        {{30, 30}, {0, 0}, {15, 15, 0, 0}},
    };
    for (const auto& c : cases) {
        TqKitButton button;
        button.resize(c.button);
        // Without a picture the frame is still worked out: an empty rectangle at the centre, (15,
        // 15).
        if (!c.image.isEmpty()) {
            button.setImage(filled(c.image.width(), c.image.height(), Qt::red), kTqKitStateNormal);
        }
        EXPECT_EQ(button.imageFrame().toRect(), c.frame)
            << c.button.width() << "x" << c.image.width();
        if (!c.image.isEmpty()) {
            EXPECT_EQ(button.imageView()->geometry(), c.frame);
        }
    }
}

TEST(TqKitButtonTest, TheHeightFixShortensTheTitleFromTheTop) {
    TqKitButton button;
    button.resize(80, 30);
    // A fix of -2 takes two points off the title's height and keeps its bottom edge, so a height
    // of 31 leaves 29 starting at y 2. The background picture still fills the whole button.
    button.setHeightBugFix(-2);
    button.resize(80, 31);
    button.show();  // a hidden widget gets its resize when shown
    EXPECT_EQ(button.labelFrame().toRect(), QRect(0, 2, 80, 29));
    EXPECT_EQ(button.titleLabel()->geometry(), QRect(0, 2, 80, 29));
    EXPECT_EQ(button.backgroundImageView()->geometry(), QRect(0, 0, 80, 31));
}

TEST(TqKitButtonTest, RedrawsFromTheContentOfTheCurrentState) {
    TqKitButton button;
    button.resize(60, 30);
    const QImage normal = filled(8, 8, Qt::red);
    const QImage hover = filled(12, 12, Qt::blue);
    button.setImage(normal, kTqKitStateNormal);
    button.setImage(hover, kTqKitStateHover);
    button.setTitle(QStringLiteral("发送"), kTqKitStateNormal);
    button.setBackgroundImage(filled(4, 4, Qt::gray), kTqKitStateNormal);
    EXPECT_EQ(button.titleLabel()->attributedStringValue().string(), QStringLiteral("发送"));
    EXPECT_TRUE(button.imageView()->image().isSameAs(normal));
    // Hover has its own picture but no title or background, so the picture changes, and its view
    // is resized to 12 by 12, while the background falls back to the normal state's.
    button.setHovered(true);
    EXPECT_TRUE(button.imageView()->image().isSameAs(hover));
    EXPECT_EQ(button.imageView()->geometry().size(), QSize(12, 12));
    EXPECT_FALSE(button.backgroundImageView()->image().isNull());
    button.setHovered(false);
    EXPECT_TRUE(button.imageView()->image().isSameAs(normal));
    // The parts never take a click.
    EXPECT_TRUE(button.titleLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(button.imageView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(button.backgroundImageView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(button.imageContentMode(), kTqKitContentScaleAspectFit);
}

TEST(TqKitButtonTest, TheAccessiblePressClicksOnlyAnEnabledButton) {
    TqKitButton button;
    button.setTitle(QStringLiteral("关闭"), kTqKitStateNormal);
    int clicks = 0;
    button.addBlock([&](TqKitEventMask mask) { clicks += mask == kTqKitEventClick ? 1 : 0; },
                    kTqKitEventClick);
    // Qt keeps this interface in its own cache and owns it, so the test does not delete it and
    // uses the same one after disabling the button.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("关闭"));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    button.setEnabled(false);
    EXPECT_TRUE(accessible->state().disabled);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}

TEST(TqKitButtonTest, DimsWhilePressedWithThePointerInside) {
    ShownWindow shown;
    auto* button = new TqKitButton(&shown.window);
    button->setGeometry(20, 20, 60, 30);
    button->setOpacityHighlighted(true);
    ASSERT_TRUE(shown.show());
    int clicks = 0;
    button->addBlock([&](TqKitEventMask) { ++clicks; }, kTqKitEventLeftClick);
    TqUiPointer mouse(&shown.window);
    mouse.moveTo(button, {30, 15});
    EXPECT_EQ(button->alphaValue(), 1.0);
    mouse.press(button, {30, 15});
    EXPECT_EQ(button->alphaValue(), 0.5);
    // The button is 60 wide, so x 90 is outside while the left button is still held. Dimming needs
    // both the press and the pointer inside, and coming back dims it again; the release after that
    // trip still counts as one click.
    mouse.moveTo(button, {90, 15});
    EXPECT_EQ(button->alphaValue(), 1.0);
    mouse.moveTo(button, {30, 15});
    EXPECT_EQ(button->alphaValue(), 0.5);
    mouse.release(button, {30, 15});
    EXPECT_EQ(button->alphaValue(), 1.0);
    EXPECT_EQ(clicks, 1);
}

TEST(TqKitButtonTest, ScreenshotOfAButtonInItsStates) {
    ShownWindow shown;
    shown.window.setStyleSheet(QStringLiteral("background: #f0f0f0"));
    std::vector<TqKitButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* button = new TqKitButton(&shown.window);
        button->setGeometry(10 + i * 95, 10, 85, 32);
        // The corner radius of 5 fits inside the insets of 6 given below.
        const QImage background = drawn(20, 20, QColor(0x2b, 0x7c, 0xe9), [](QPainter& painter) {
            painter.drawRoundedRect(QRectF(0, 0, 20, 20), 5, 5);
        });
        button->setBackgroundImage(TqKitImage::resizableImage(background, {6, 6, 6, 6}),
                                   kTqKitStateNormal);
        button->setBackgroundImage(
            TqKitImage::resizableImage(filled(20, 20, QColor(0x1a, 0x5c, 0xb0)), {6, 6, 6, 6}),
            kTqKitStateHighlighted);
        button->setTitleColor(QColor(Qt::white), kTqKitStateNormal);
        button->setTitleFont(tq::kitFont(14), kTqKitStateNormal);
        button->setTitle(tq::uiText("登录"), kTqKitStateNormal);
        buttons.push_back(button);
    }
    buttons[2]->setEnabled(false);
    buttons[2]->setTitleColor(QColor(200, 200, 200), kTqKitStateDisabled);
    buttons[2]->setTitleFont(tq::kitFont(14), kTqKitStateDisabled);
    buttons[2]->setTitle(tq::uiText("登录"), kTqKitStateDisabled);
    ASSERT_TRUE(shown.show());
    // Pressed, after showing (showing finds the pointer outside).
    buttons[1]->setMouseInside(true);
    buttons[1]->setHighlighted(true);
    tqUiDrain();
    const QImage shot = shown.window.grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("controls"), QStringLiteral("button-states")));
    // The title is white ink centred on the blue background.
    const QImage first = shot.copy(10, 10, 85, 32);
    int white = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QColor c(first.pixel(x, y));
            white += c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
}

// --- the pop-up button ----------------------------------------------------------

QAction* addItem(QMenu& menu, const QString& title, const QImage& image = {}) {
    // The menu owns the action, so it lives until the menu goes. A null picture leaves the item
    // without an icon.
    QAction* item = menu.addAction(title);
    if (!image.isNull()) {
        item->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    return item;
}

TEST(TqKitPopUpButtonTest, GeometryOfImageTitleAndArrow) {
    const QString title = QStringLiteral("全部成员");
    const qreal textWidth =
        tq::sizeWithFont(title, tq::kitFont(13)).width() + 4;  // the label's padding
    struct Case {
        QSize image;
        QSize arrow;
        int alignment;
        QRect imageFrame, arrowFrame;
        qreal labelX;
    };
    const qreal w = 160;
    // The button is 160 by 24. The picture starts 6 from the left at y (24 - 16) / 2 = 4, the
    // arrow ends 6 from the right and so starts at 160 - 6 - 8 = 146, and gaps of 3 separate them
    // from the title: 6 + 16 + 3 = 25, or 9 without a picture. Alignment 1 puts the title against
    // the arrow; alignment 2 centres it on the whole button, at 80, whatever the parts beside it.
    const Case cases[] = {
        {{0, 0}, {0, 0}, 0, {6, 12, 0, 0}, {154, 12, 0, 0}, 9},
        {{16, 16}, {8, 5}, 0, {6, 4, 16, 16}, {146, 9, 8, 5}, 25},
        {{16, 16}, {8, 5}, 1, {6, 4, 16, 16}, {146, 9, 8, 5}, 146 - 3 - textWidth},
        {{16, 16}, {8, 5}, 2, {6, 4, 16, 16}, {146, 9, 8, 5}, std::floor(80 - textWidth / 2)},
        {{0, 0}, {8, 5}, 2, {6, 12, 0, 0}, {146, 9, 8, 5}, std::floor(80 - textWidth / 2)},
    };
    for (const auto& c : cases) {
        TqKitPopUpButton button;
        button.resize(static_cast<int>(w), 24);
        // Declared after the button, the menu is destroyed first, so the button must cope with its
        // menu going away.
        QMenu menu;
        addItem(menu, title,
                c.image.isEmpty() ? QImage() : filled(c.image.width(), c.image.height(), Qt::red));
        if (!c.arrow.isEmpty()) {
            button.setArrowImage(filled(c.arrow.width(), c.arrow.height(), Qt::black),
                                 kTqKitStateNormal);
        }
        button.setTextAlignment(c.alignment);
        button.setBtrMenu(&menu);
        EXPECT_EQ(button.imageFrame().toRect(), c.imageFrame) << c.alignment;
        EXPECT_EQ(button.arrowFrame().toRect(), c.arrowFrame) << c.alignment;
        const QRectF label = button.labelFrame();
        EXPECT_NEAR(label.x(), c.labelX, 1e-3) << c.alignment << " image " << c.image.width();
        EXPECT_NEAR(label.width(), textWidth, 1e-3);
        EXPECT_EQ(label.y(), 0);
        EXPECT_EQ(label.height(), 24);
        EXPECT_EQ(button.label()->attributedStringValue().string(), title);
        // The menu opens below the button, lined up with the picture or the title.
        const QPointF anchor = button.menuAnchor();
        EXPECT_EQ(anchor.y(), 24);
        // With a picture the menu opens at 6 - 22 = -16, left of the button's own edge; without
        // one it starts at the title's x.
        EXPECT_NEAR(anchor.x(), c.image.isEmpty() ? c.labelX : 6 - 22, 1e-3);
    }
}

TEST(TqKitPopUpButtonTest, WidthToFitAddsTwentyTwoToItsParts) {
    const QString title = QStringLiteral("按时间排序");
    const qreal text = std::ceil(tq::sizeWithFont(title, tq::kitFont(13)).width());
    TqKitPopUpButton button;
    button.resize(300, 24);
    QMenu menu;
    addItem(menu, title);
    button.setBtrMenu(&menu);
    // The 22 is the sum of the fixed spaces: 6 at each end, 3 on each side of the title and 4 of
    // label padding. It is added even when there is no picture or arrow.
    EXPECT_DOUBLE_EQ(button.widthToFit(), text + 22);
    button.setArrowImage(filled(8, 5, Qt::black), kTqKitStateNormal);
    EXPECT_DOUBLE_EQ(button.widthToFit(), text + 8 + 22);
    QMenu withImage;
    addItem(withImage, title, filled(16, 16, Qt::red));
    button.setBtrMenu(&withImage);
    EXPECT_DOUBLE_EQ(button.widthToFit(), 16 + text + 8 + 22);
    button.sizeToFit();
    EXPECT_EQ(button.width(), static_cast<int>(16 + text + 8 + 22));
    EXPECT_EQ(button.height(), 24);
    // Fitted, the whole title has room: the label is as wide as it needs.
    EXPECT_NEAR(button.labelFrame().width(), tq::sizeWithFont(title, tq::kitFont(13)).width() + 4,
                1e-3);
}

TEST(TqKitPopUpButtonTest, MenusSelectTheirFirstItemAndAnUntitledItemShowsNoTitle) {
    TqKitPopUpButton button;
    button.resize(120, 24);
    QMenu first;
    QAction* a = addItem(first, QStringLiteral("甲"));
    addItem(first, QStringLiteral("乙"));
    button.setBtrMenu(&first);
    EXPECT_EQ(button.selectedItem(), a);
    EXPECT_TRUE(a->isChecked());
    button.selectItemAtIndex(1);
    EXPECT_EQ(button.indexOfSelectedItem(), 1);
    EXPECT_FALSE(a->isChecked());
    button.setBtrMenu(&first);  // the same menu: nothing changes
    EXPECT_EQ(button.indexOfSelectedItem(), 1);
    button.selectItemAtIndex(7);  // out of range: ignored
    EXPECT_EQ(button.indexOfSelectedItem(), 1);

    QMenu second;
    QAction* untitled = addItem(second, QString());
    button.setBtrMenu(&second);
    EXPECT_EQ(button.selectedItem(), untitled);
    // An empty title must clear the label, or it would go on showing the last menu's item.
    EXPECT_TRUE(button.label()->attributedStringValue().isEmpty());

    button.setBtrMenu(nullptr);
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
}

TEST(TqKitPopUpButtonTest, ChoosingAnItemDeliversValueChangedOnceAndEndsThePress) {
    ShownWindow shown;
    auto* button = new TqKitPopUpButton(&shown.window);
    button->setGeometry(20, 20, 120, 24);
    QMenu menu;
    addItem(menu, QStringLiteral("全部"));
    addItem(menu, QStringLiteral("未读"));
    button->setBtrMenu(&menu);
    ASSERT_TRUE(shown.show());
    std::vector<TqKitEventMask> masks;
    button->addBlock([&](TqKitEventMask mask) { masks.push_back(mask); }, 0xFFFFFFFF);

    TqUiPointer mouse(&shown.window);
    mouse.moveTo(button, {30, 12});
    mouse.press(button, {30, 12});
    // The menu may open only once the event loop runs after the press, so the test waits for it.
    ASSERT_TRUE(tqUiRunUntil([&] { return menu.isVisible(); }));
    mouse.release(button, {30, 12});  // the menu takes it and stays open
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), button->mapToGlobal(button->menuAnchor().toPoint()));
    // No item is active when the menu opens, so the first Down reaches item 0, the second item 1,
    // and Return chooses it.
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&menu, &press);
    }
    ASSERT_TRUE(tqUiRunUntil([&] { return !menu.isVisible(); }));
    tqUiDrain();
    EXPECT_EQ(button->indexOfSelectedItem(), 1);
    EXPECT_EQ(button->label()->attributedStringValue().string(), QStringLiteral("未读"));
    int valueChanged = 0;
    // Tests the bit rather than the whole mask, since a mask can carry several events at once.
    for (auto mask : masks) {
        valueChanged += (mask & kTqKitEventValueChanged) != 0 ? 1 : 0;
    }
    EXPECT_EQ(valueChanged, 1);
    // The press ended with a release outside and an exit.
    ASSERT_GE(masks.size(), 4u);
    // 0x40 is the entry and 0x11 the press. The menu took the real release, so the button has to
    // end the press itself with 0x21, a release outside, and 0x80, an exit; their order is left
    // open.
    EXPECT_EQ(masks[0], 0x40u);
    EXPECT_EQ(masks[1], 0x11u);
    EXPECT_NE(std::find(masks.begin(), masks.end(), 0x21u), masks.end());
    EXPECT_NE(std::find(masks.begin(), masks.end(), 0x80u), masks.end());
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(button->mouseDown());
}

TEST(TqKitPopUpButtonTest, ScreenshotOfAPopUpButton) {
    ShownWindow shown;
    shown.window.setStyleSheet(QStringLiteral("background: white"));
    auto* button = new TqKitPopUpButton(&shown.window);
    button->setGeometry(10, 10, 160, 26);
    const QImage arrow = drawn(9, 5, QColor(80, 80, 80), [](QPainter& painter) {
        painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(9, 0), QPointF(4.5, 5)}));
    });
    button->setArrowImage(arrow, kTqKitStateNormal);
    button->setBackgroundImage(filled(4, 4, QColor(235, 235, 235)), kTqKitStateNormal);
    button->setTitleColor(QColor(17, 17, 17), kTqKitStateNormal);
    QMenu menu;
    addItem(menu, QStringLiteral("我的文档"), filled(16, 16, QColor(0x2b, 0x7c, 0xe9)));
    button->setBtrMenu(&menu);
    ASSERT_TRUE(shown.show());
    shown.window.grab().toImage().save(
        tqUiScreenshotPath(QStringLiteral("controls"), QStringLiteral("popup-button")));
    // The picture is saved but compared with nothing; the one check is that the window shows.
    SUCCEED();
}

}  // namespace
