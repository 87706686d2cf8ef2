/*
 * Exercises a handful of small controls, one test for each: a button with state pictures, a blank
 * page, a frame animation, a scroll view, a mouse-catching view and a digits-only validator. Input
 * is mostly built by hand and sent straight to the widget, so reactions can be checked at once.
 * The animation runs on a virtual clock, which makes its frame times exact. Small local delegates
 * record what the scroll view and the event view report.
 */
#include <gtest/gtest.h>

#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqEventView.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqNumberFormatter.h"
#include "UI/NSUIControl/TqScrollView.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "uisupport/TqUiPointer.h"

namespace {

// Pictures are compared by their pixels, so distinct plain colours are enough to tell them apart.
QImage solidSquare(const QColor& color, int side = 10) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

class ScrollRecorder final : public TqScrollViewDelegate {
public:
    void scrollToTop() override { calls.push_back("top"); }
    void scrollToBottom() override { calls.push_back("bottom"); }
    void vertScrollChange(bool up) override { calls.push_back(up ? "v-up" : "v-down"); }
    void horzScrollChange(bool left) override { calls.push_back(left ? "h-left" : "h-right"); }
    std::vector<std::string> calls;
};

// Sends one wheel event to the middle of the target; sendEvent() delivers it before returning. 120
// is one notch of a common wheel. A positive y scrolls up and a positive x left.
void wheelView(QWidget* target, QPoint angle) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace

TEST(TqSmallViewsTest, TheStateButtonShowsItsPictureByHoverAndEnabling) {
    TqStateButton button;
    button.setImgNormal(solidSquare(Qt::red));
    button.setImgHighlighted(solidSquare(Qt::green));
    button.setImgDisabled(solidSquare(Qt::gray));
    EXPECT_TRUE(button.shownImage().isNull()) << "setting pictures shows none by itself";
    button.resize(10, 10);
    // The events are sent, not posted, so they can live on the stack, and the same enter event is
    // used again further down.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hover());
    EXPECT_EQ(button.shownImage(), button.imgHighlighted());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.shownImage(), button.imgNormal());

    button.setEnabled(false);
    EXPECT_EQ(button.shownImage(), button.imgDisabled());
    QApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(button.hover()) << "a disabled button ignores hovering";
    EXPECT_EQ(button.shownImage(), button.imgDisabled());
    // The enter event sent while disabled left no hover behind, so enabling brings the normal
    // picture and not the highlighted one.
    button.setEnabled(true);
    EXPECT_EQ(button.shownImage(), button.imgNormal());
}

TEST(TqSmallViewsTest, TheBlankPageShowsItsPictureAndPlacesItByItsHeight) {
    TqChatHistoryBlankViewController controller;
    controller.lblWelcomeTip()->setText(QStringLiteral("暂无聊天记录"));
    QWidget* view = controller.view();
    view->setAutoFillBackground(true);
    view->show();
    view->resize(400, 500);
    // Equal cache keys mean that both images share the same data, which is stricter than equal
    // pixels.
    EXPECT_EQ(controller.imageView()->image().cacheKey(),
              tq::images::imgChathistoryMsgBlank().cacheKey());
    const qreal picture = tq::images::imgChathistoryMsgBlank().deviceIndependentSize().height();
    // Guards the next check: the factor 0.4 is expected for a low picture, and a tall one gets
    // 0.1.
    ASSERT_LE(picture, 199);
    const qreal tip = TqUIUtils::fontHeightWithFontSize(12);
    // The free height is what remains after the picture, a gap of 20 and one line of the tip; 0.4
    // of it goes above the picture.
    EXPECT_DOUBLE_EQ(controller.topGap(), (500 - picture - 20 - tip) * 0.4);
    // Widget positions are whole pixels, so the gap is rounded for the comparison.
    EXPECT_EQ(controller.imageView()->y(), qRound(controller.topGap()));

    // A tall picture stands nearer the top.
    QImage tall(100, 300, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::lightGray);
    controller.imageView()->setImage(tall);
    // The new height makes sure that a resize is delivered, and with it a new layout. With a tip
    // line of 16 the gap would be (600 - 300 - 20 - 16) * 0.1 = 26.4.
    view->resize(400, 600);
    EXPECT_DOUBLE_EQ(controller.topGap(), (600 - 300 - 20 - tip) * 0.1);

    // Puts the usual picture and size back, so that the screenshot shows the ordinary page.
    controller.imageView()->setImage(tq::images::imgChathistoryMsgBlank());
    view->resize(400, 500);
    view->grab().save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("blank-page")));
}

TEST(TqSmallViewsTest, AFrameAnimationShowsEachPictureInTurnAndStopsAfterItsRepeats) {
    // Declared before the view, so the clock outlives it and the time moves only when the test
    // advances it.
    TqScopedVirtualClock clock;
    TqImageViewAnimation view;
    const std::vector<QImage> frames = {solidSquare(Qt::red), solidSquare(Qt::green),
                                        solidSquare(Qt::blue), solidSquare(Qt::yellow)};
    view.setAnimationImages(frames);
    // Four pictures share 2 seconds, so each one stands for 500 ms.
    view.setAnimationDuration(2.0);
    view.setAnimationRepeatCount(1);
    view.startAnimating();
    EXPECT_EQ(view.image(), frames[0]);
    // Advancing alone is not enough: the drain lets the work that has become due run before the
    // checks.
    const auto step = [&](std::chrono::milliseconds by) {
        clock->advance(by);
        tqUiDrain();
    };
    // One millisecond short of the first change. The loop adds the missing 1 ms, then 500 at a
    // time, so the changes come at 500, 1000 and 1500.
    step(std::chrono::milliseconds(499));
    EXPECT_EQ(view.curImageIndex(), 0);
    for (int frame = 1; frame < 4; ++frame) {
        step(std::chrono::milliseconds(frame == 1 ? 1 : 500));
        EXPECT_EQ(view.curImageIndex(), frame);
        EXPECT_EQ(view.image(), frames[std::size_t(frame)]);
    }
    // Now at 2000 ms: the single pass is over, and the view stays on picture 3 instead of going
    // back to 0.
    step(std::chrono::milliseconds(500));
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.curRepeatCount(), 1);
    EXPECT_EQ(view.image(), frames[3]) << "it stops on the last picture";
    step(std::chrono::seconds(5));
    EXPECT_EQ(view.image(), frames[3]);

    // Repeat count 0 loops for ever.
    view.setAnimationRepeatCount(0);
    view.startAnimating();
    step(std::chrono::seconds(20));
    EXPECT_TRUE(view.isAnimating());
    // 20 seconds at 2 seconds a pass are 10 passes, all counted although the clock jumped once.
    // The count of 1 from the first run was reset by the start, or this would be 11.
    EXPECT_EQ(view.curRepeatCount(), 10);
    // An endless animation does not end by itself, so it is stopped before the view goes.
    view.stopAnimating();
}

TEST(TqSmallViewsTest, ScrollEndsAreReportedInBothDirectionsAlsoForContentThatDoesNotScroll) {
    TqScrollView scroll;
    scroll.resize(200, 200);
    auto* content = new QWidget;
    content->setMinimumSize(180, 1000);
    scroll.setWidget(content);
    scroll.show();
    ScrollRecorder recorder;
    scroll.setTqdelegate(&recorder);
    QScrollBar* bar = scroll.verticalScrollBar();
    // Without a range to scroll, the checks for moving and for reaching the end would mean
    // nothing.
    ASSERT_GT(bar->maximum(), 0);

    wheelView(scroll.viewport(), QPoint(0, 120));  // up, at the top
    // The end is reported before the direction.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"top", "v-up"}));
    recorder.calls.clear();
    wheelView(scroll.viewport(), QPoint(0, -120));  // down, from the top: moves, no end
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"v-down"}));
    recorder.calls.clear();
    // Moving the bar from code gives no report; the two entries expected below come from the
    // wheel.
    bar->setValue(bar->maximum());
    wheelView(scroll.viewport(), QPoint(0, -120));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"bottom", "v-down"}));
    recorder.calls.clear();
    wheelView(scroll.viewport(), QPoint(120, 0));
    // A sideways turn reports its direction but no end, even with the bar at the bottom.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"h-left"}));
    recorder.calls.clear();

    content->setMinimumSize(180, 100);
    content->resize(180, 100);
    // The scroll view adjusts its range through events, so the new maximum is read only after
    // them.
    tqUiDrain();
    ASSERT_EQ(bar->maximum(), 0);
    wheelView(scroll.viewport(), QPoint(0, -120));
    wheelView(scroll.viewport(), QPoint(0, 120));
    // With a maximum of 0 the content is at its top and its bottom at once, so each turn reports
    // the end it points to.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"bottom", "v-down", "top", "v-up"}));
    recorder.calls.clear();

    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wheelView(scroll.viewport(), QPoint(0, 120));
    EXPECT_TRUE(recorder.calls.empty()) << "no vertical scroller, no vertical report";
    // The recorder was declared after the scroll view and is destroyed first, so it is detached
    // here.
    scroll.setTqdelegate(nullptr);
}

TEST(TqSmallViewsTest, TheEventViewHandsLeftPressesToItsDelegateAndSwallowsRightOnes) {
    struct Delegate final : TqEventViewDelegate {
        int presses = 0;
        void viewMouseDown(QMouseEvent*) override { ++presses; }
    } delegate;
    // Qt passes a mouse press that a child ignores on to its parent, so this count shows which
    // presses the view let through.
    struct Parent final : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } parent;
    parent.resize(50, 50);
    // The parent deletes the view. The delegate was declared before the parent and so still exists
    // at that moment.
    auto* view = new TqEventView(&parent);
    view->setGeometry(0, 0, 20, 20);
    view->setBackgroundColor(QColor(10, 20, 30));
    view->setDelegate(&delegate);
    const auto press = [&](Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)),
                          button, button, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    press(Qt::LeftButton);
    press(Qt::RightButton);
    EXPECT_EQ(delegate.presses, 1);
    EXPECT_EQ(parent.presses, 0) << "neither press goes on to the parent";
    // A button the view does not handle goes on to the parent, so the count there rises to 1.
    press(Qt::MiddleButton);
    EXPECT_EQ(parent.presses, 1);
    // grab() paints the parent with its children, though neither was shown; (10, 10) lies inside
    // the 20 by 20 view.
    EXPECT_EQ(parent.grab().toImage().pixelColor(10, 10), QColor(10, 20, 30));
}

TEST(TqSmallViewsTest, TheNumberFormatterTakesDigitsAndDeletionsAndRefusesTypedLetters) {
    struct Case {
        const char* partial;
        int start;
        int length;
        const char* original;
        bool valid;
    };
    // A text no longer than the original passes whatever it holds, so letters already there can be
    // deleted or replaced. A longer one must have digits in the part given by start and length, or
    // throughout when length is 0. So "ab12" passes with 2, 2, where only "12" is judged, but
    // "ab1" with 0, 0 fails on its letters.
    const Case cases[] = {
        {"123", 0, 0, "12", true},     // a typed digit
        {"12a", 0, 0, "12", false},    // a typed letter
        {"124567", 0, 0, "12", true},  // pasted digits
        {"12x45", 0, 0, "12", false},  // pasted digits and a letter
        {"ab", 0, 0, "abc", true},     // a deletion in text with letters
        {"abd", 0, 0, "abc", true},    // a replacement of the same length
        {"ab12", 2, 2, "ab", true},    // only the marked new part counts
        {"ab1x", 2, 2, "ab", false},  {"ab1", 0, 0, "ab", false},  // no marked part: the whole text
        {"", 0, 0, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqNumberFormatter::isPartialStringValid(QString::fromUtf8(c.partial), c.start,
                                                          c.length, QString::fromUtf8(c.original)),
                  c.valid)
            << c.partial << " from " << c.original;
    }

    QLineEdit field;
    field.setValidator(new TqNumberFormatter(&field));
    field.insert(QStringLiteral("12"));
    // The refused insert leaves the field as it was, so the digits after it continue from "12".
    field.insert(QStringLiteral("a"));
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    field.insert(QStringLiteral("345"));
    EXPECT_EQ(field.text(), QStringLiteral("12345"));
    // The letters set from code do not block editing: removing the 2 gives a shorter text, which
    // is accepted although "ab" remains.
    field.setText(QStringLiteral("ab12"));
    field.end(false);
    field.backspace();
    EXPECT_EQ(field.text(), QStringLiteral("ab1"));
}
