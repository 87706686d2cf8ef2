/*
 * Sends pointer, key and clipboard input to the kit's text fields and label and checks the event
 * masks, states and looks that result. Pointer sequences are lists of Steps, small functions run
 * in order on a widget, so one table serves several widget types. Events go straight to the widget
 * through sendEvent(), which returns after they are handled, so most tests need neither a shown
 * window nor an event loop. The state rules are also checked on a bare TqKitFieldTracker, and the
 * last test saves a picture.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QEnterEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitSecureTextField.h"
#include "Controls/TqKitTextField.h"
#include "Controls/TqKitTypes.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Pointer events as the window system delivers them to a widget.
void mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    // Qt reports the buttons as they are after the event, so a release no longer counts its own
    // button as held.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void enterField(QWidget& widget) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&widget, &event);
}

using Step = std::function<void(QWidget&)>;
const QPoint kInside(10, 10);
// Beyond the right edge of the 120 wide widgets used with it.
const QPoint kOutside(500, 10);

Step press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // Captures by value, because the step runs after this function has returned and its arguments
    // are gone.
    return [=](QWidget& w) { mouse(w, QEvent::MouseButtonPress, at, button); };
}
// Leaves the button down, so a release step has to follow. The two events together count as one
// press: the tables below expect a single 0x11 for them.
Step doubleClick(QPoint at) {
    return [=](QWidget& w) {
        mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    };
}
Step moveTo(QPoint at) {
    return [=](QWidget& w) {
        // A move with the left button held, as in a drag. It reaches the widget even when the
        // point lies outside, as it would while a pressed widget holds the mouse.
        QMouseEvent event(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    };
}
Step release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    return [=](QWidget& w) { mouse(w, QEvent::MouseButtonRelease, at, button); };
}
Step entering() {
    return [](QWidget& w) { enterField(w); };
}

struct MaskCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<TqKitEventMask> masks;
};

// Entering gives 0x40, a press 0x11 and a left release inside 0x5009. The release after a double
// click adds 0x2000, giving 0x7009. Dragging out gives 0x80 and a release there 0x21. Dragging
// back in gives 0x40 again, and the release then counts as a normal one inside, so leaving does
// not cancel the click.
std::vector<MaskCase> maskCases() {
    return {
        {"click inside", {entering(), press(kInside), release(kInside)}, {0x40, 0x11, 0x5009}},
        {"repeated click",
         {entering(), press(kInside), release(kInside), doubleClick(kInside), release(kInside)},
         {0x40, 0x11, 0x5009, 0x11, 0x7009}},
        {"release outside",
         {entering(), press(kInside), moveTo(kOutside), release(kOutside)},
         {0x40, 0x11, 0x80, 0x21}},
        {"out and back in while held",
         {entering(), press(kInside), moveTo(kOutside), moveTo(kInside), release(kInside)},
         {0x40, 0x11, 0x80, 0x40, 0x5009}},
        {"right click inside",
         {entering(), press(kInside, Qt::RightButton), release(kInside, Qt::RightButton)},
         {0x40, 0x11, 0x9009}},
    };
}

// Every kit field and the label turn the same pointer sequences into the
// same masks.
template <class Widget>
void checkMasks(const char* kind) {
    for (const MaskCase& c : maskCases()) {
        // A new widget for each case, so that no hover, press or earlier click carries over into
        // the next.
        Widget widget;
        widget.resize(120, 24);
        std::vector<TqKitEventMask> sent;
        // With each bit of the filter set, the block gets the full sequence and an unexpected
        // event fails the comparison too.
        widget.addBlock([&](TqKitEventMask mask) { sent.push_back(mask); }, 0xFFFFFFFF);
        for (const Step& step : c.steps) {
            step(widget);
        }
        EXPECT_EQ(sent, c.masks) << kind << ": " << c.name;
    }
}

TEST(TqKitTextFieldTest, PointerSequencesGiveTheKitMasks) {
    checkMasks<TqKitTextField>("field");
    checkMasks<TqKitSecureTextField>("secure field");
    checkMasks<TqKitLabel>("label");
}

TEST(TqKitTextFieldTest, ALabelBlockForALeftClickRunsOnlyForAReleaseInside) {
    TqKitLabel label(QStringLiteral("忘记密码"));
    label.resize(120, 24);
    int clicks = 0;
    // The block names one event, so entering and pressing must not run it.
    label.addBlock([&](TqKitEventMask) { ++clicks; }, kTqKitEventLeftClick);
    for (const Step& step : {entering(), press(kInside), release(kInside)}) {
        step(label);
    }
    EXPECT_EQ(clicks, 1);
    // No entering step is needed: the pointer is still inside after the first sequence.
    for (const Step& step : {press(kInside), moveTo(kOutside), release(kOutside)}) {
        step(label);
    }
    EXPECT_EQ(clicks, 1);
}

TEST(TqKitTextFieldTest, WithoutTrackingAFieldNeverHoversAndEveryReleaseIsOutside) {
    TqKitTextField plain;
    plain.resize(120, 24);
    // A field without a block does not track the pointer, so entering leaves its state normal.
    enterField(plain);
    EXPECT_EQ(plain.state(), kTqKitStateNormal);
    EXPECT_FALSE(plain.needsTrackingArea());

    TqKitTextField field;
    field.resize(120, 24);
    std::vector<TqKitEventMask> sent;
    field.addBlock([&](TqKitEventMask mask) { sent.push_back(mask); }, 0xFFFFFFFF);
    // Has to follow addBlock(), since a block turns tracking on.
    field.setNeedsTrackingArea(false);
    for (const Step& step :
         {entering(), press(kInside), release(kInside), doubleClick(kInside), release(kInside)}) {
        step(field);
        EXPECT_EQ(field.state() & kTqKitStateHover, 0u);
    }
    // No 0x40 is sent for entering, and releases at a point inside give 0x21, the mask of a
    // release outside. The double click still adds its 0x2000.
    EXPECT_EQ(sent, (std::vector<TqKitEventMask>{0x11, 0x21, 0x11, 0x2021}));
}

TEST(TqKitTextFieldTest, StatesCombineAsTheKitSays) {
    struct Case {
        std::string name;
        bool hover;
        bool pressed;
        bool enabled;
        std::uint32_t state;
    };
    // Disabled adds 2 to what is there: 8 + 2 = 10 when hovered, 1 + 2 = 3 when highlighted.
    // Highlighted and hovered do not add up: the press hides the hover and gives 1, not 9.
    const std::vector<Case> cases = {
        {"normal", false, false, true, 0},
        {"hovered", true, false, true, 8},
        {"highlighted and hovered", true, true, true, 1},
        {"disabled and hovered", true, false, false, 10},
        {"disabled and highlighted", false, true, false, 3},
    };
    for (const Case& c : cases) {
        TqKitFieldTracker tracker;
        // The empty block is there to turn tracking on; without it the hovered cases would not
        // hover.
        tracker.addBlock([](TqKitEventMask) {}, kTqKitEventLeftClick);
        tracker.pointerInside(c.hover);
        if (c.pressed) {
            tracker.press(1);
        }
        tracker.setEnabled(c.enabled);
        EXPECT_EQ(tracker.state(), c.state) << c.name;
    }
    // Being edited highlights like a press, and outlasts a click's release.
    TqKitFieldTracker edited;
    edited.setEditing(true);
    edited.press(1);
    edited.release(true);
    EXPECT_EQ(edited.state(), kTqKitStateHighlighted);
}

QImage solidImage(QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Reads the centre pixel of the widget as it would be drawn, shown or not. The 8 by 8 test
// pictures have to be drawn larger than they are to reach it.
QColor middle(QWidget& widget) {
    return widget.grab().toImage().pixelColor(widget.width() / 2, widget.height() / 2);
}

TEST(TqKitTextFieldTest, AStateWithoutAPictureFallsBackToState0AndThenToTheFieldsOwnLook) {
    TqKitTextField field;
    field.resize(120, 30);
    // Turns tracking on. Otherwise entering would leave the state normal, and the red below would
    // not prove a fallback from hover.
    field.addBlock([](TqKitEventMask) {}, kTqKitEventLeftClick);
    EXPECT_EQ(middle(field), QColor(Qt::white));  // the default framed look's interior
    field.setBackgroundImage(solidImage(Qt::red), kTqKitStateNormal);
    field.setBackgroundImage(solidImage(Qt::green), kTqKitStateHighlighted);
    enterField(field);
    ASSERT_EQ(field.state(), kTqKitStateHover);
    EXPECT_EQ(middle(field), QColor(Qt::red));
    mouse(field, QEvent::MouseButtonPress, kInside, Qt::LeftButton);
    ASSERT_EQ(field.state(), kTqKitStateHighlighted);
    // The highlighted state has a picture of its own, so it does not fall back to the red one.
    EXPECT_EQ(middle(field), QColor(Qt::green));

    TqKitSecureTextField secure;
    secure.resize(120, 30);
    EXPECT_EQ(middle(secure), QColor(241, 241, 241));
    secure.setBackgroundImage(QImage(), kTqKitStateNormal);  // refused: a picture is required
    EXPECT_EQ(middle(secure), QColor(241, 241, 241));
}

// Sends one key press for each UTF-16 unit. A character outside the basic plane would arrive as
// two halves, so such text goes through typeUnits().
void type(QLineEdit& field, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&field, &key);
    }
}

// Sends the whole text in a single key press, so a cut has to be made inside it.
void typeUnits(QLineEdit& field, const QString& text) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&field, &key);
}

// Replaces what the application's clipboard held.
void paste(QLineEdit& field, const QString& text) {
    QApplication::clipboard()->setText(text);
    field.paste();
}

TEST(TqKitTextFieldTest, TheInputCapCutsEditsOnlyCountingUtf16Units) {
    const QString twenty = QStringLiteral("12345678901234567890");
    // The literal is split before the b because a hex escape takes in as many hex digits as
    // follow, and b is one.
    const QString astral = QString::fromUtf8(
        "a\xF0\x9F\x98\x80"
        "b");  // a, 😀 (two units), b
    struct Case {
        std::string name;
        int cap;
        std::function<void(TqKitTextField&)> act;
        QString expected;
    };
    // The astral text has four units: a, two for the emoji, and b. A cap of 3 keeps the a and the
    // whole emoji. A cap of 2 would end between the emoji's halves, so just the a stays. Text set
    // by code passes the cap, unlike with QLineEdit's own maximum length, which cuts setText() as
    // well.
    const std::vector<Case> cases = {
        {"typing past the cap", 11,
         [](TqKitTextField& f) { type(f, QStringLiteral("123456789012")); },
         QStringLiteral("12345678901")},
        {"pasting past the cap", 11, [&](TqKitTextField& f) { paste(f, twenty); },
         QStringLiteral("12345678901")},
        {"no cap for 0", 0, [&](TqKitTextField& f) { paste(f, twenty); }, twenty},
        {"no cap for a negative value", -1, [&](TqKitTextField& f) { paste(f, twenty); }, twenty},
        {"a value set by code stays whole", 11, [&](TqKitTextField& f) { f.setText(twenty); },
         twenty},
        {"CJK counts one unit each", 3,
         [](TqKitTextField& f) { type(f, QStringLiteral("中文字体")); }, QStringLiteral("中文字")},
        {"outside the basic plane counts two units", 3,
         [&](TqKitTextField& f) { paste(f, astral); }, astral.left(3)},
        {"a character is never cut in half", 2, [&](TqKitTextField& f) { typeUnits(f, astral); },
         QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        TqKitTextField field;
        field.setMaxInputLength(c.cap);
        c.act(field);
        EXPECT_EQ(field.text(), c.expected) << c.name;
    }
}

TEST(TqKitTextFieldTest, PlaceholderStylingFollowsTheOrderOfTheCalls) {
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    const QFont small = QFont("Noto Sans", 10);
    QFont large = small;
    large.setPixelSize(20);
    QFont larger = small;
    larger.setPixelSize(30);

    // A colour before any title shows nothing; the title then shows in it.
    TqKitTextField field;
    field.resize(240, 40);
    field.setFont(tq::kitFont(24));
    field.setPlaceholderTextColor(red);
    auto hasRed = [](QWidget& w) {
        const QImage image = w.grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Wants a nearly pure red. The smoothed edges of letters mix with the background
                // and may not pass, but one solid pixel is enough.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_FALSE(hasRed(field));
    field.setPlaceholderTitle(QStringLiteral("请输入手机号"));
    EXPECT_TRUE(hasRed(field));
    // Text in the field hides the placeholder, and the text itself does not take the placeholder's
    // colour.
    field.setText(QStringLiteral("138"));
    EXPECT_FALSE(hasRed(field));

    // The field's colour and font stand in until the placeholder has its own.
    TqKitTextField follows;
    follows.setTextColor(blue);
    follows.setFont(large);
    EXPECT_EQ(follows.effectivePlaceholderColor(), blue);
    EXPECT_EQ(follows.effectivePlaceholderFont(), large);
    // The fallback is looked up again after each change, not copied once: a later font of the
    // field shows through too.
    follows.setFont(larger);
    EXPECT_EQ(follows.effectivePlaceholderFont(), larger);
    // From here the placeholder has its own font and colour, and later changes to the field's no
    // longer reach it.
    follows.setPlaceholderFont(small);
    follows.setPlaceholderTextColor(red);
    follows.setFont(large);
    follows.setTextColor(QColor(Qt::black));
    EXPECT_EQ(follows.effectivePlaceholderFont(), small);
    EXPECT_EQ(follows.effectivePlaceholderColor(), red);

    // The same with the calls the other way round: a placeholder font set first is not overwritten
    // by the field's.
    TqKitTextField fontFirst;
    fontFirst.setPlaceholderFont(small);
    fontFirst.setFont(large);
    EXPECT_EQ(fontFirst.effectivePlaceholderFont(), small);

    // The text's shadow is the placeholder's until it has one of its own.
    const TqKitShadow shade{QColor(0, 0, 0, 128), {0, 1}};
    // This field's placeholder already has its own font and colour, so the shadow falls back
    // independently of those two.
    follows.setTextShadow(shade);
    EXPECT_EQ(follows.effectivePlaceholderShadow(), shade);
}

// Checks nothing by itself. It puts an empty field with its placeholder, a filled one, a secure
// one and a link-like label on a grey panel and saves the picture.
TEST(TqKitTextFieldTest, Screenshot) {
    QWidget panel;
    panel.resize(320, 170);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    panel.setPalette(palette);
    panel.setAutoFillBackground(true);

    auto* phone = new TqKitTextField(&panel);
    phone->setGeometry(20, 20, 280, 30);
    phone->setFieldXInset(6);
    phone->setFont(tq::kitFont(14));
    phone->setPlaceholderTitle(QStringLiteral("请输入手机号"));
    phone->setPlaceholderTextColor(QColor(187, 187, 187));

    auto* typed = new TqKitTextField(&panel);
    typed->setGeometry(20, 60, 280, 30);
    typed->setFieldXInset(6);
    typed->setFont(tq::kitFont(14));
    typed->setTextColor(QColor(17, 17, 17));
    typed->setText(QStringLiteral("13800138000"));
    // The panel is not shown yet, so the focus is remembered and given when its window becomes
    // active.
    typed->setFocus();

    auto* password = new TqKitSecureTextField(&panel);
    password->setGeometry(20, 100, 280, 30);
    password->setCornerRadius(4);
    password->setText(QStringLiteral("secret"));

    auto* link = new TqKitLabel(QStringLiteral("忘记密码"), &panel);
    link->setGeometry(20, 138, 280, 24);
    link->setTextColor(QColor(36, 129, 204));
    panel.show();
    // Lets pending events, such as those from showing the panel, run before the picture is taken.
    tqUiDrain();
    tqSaveScreenshot(panel, "uikit", "kit-text-fields");
}

}  // namespace
