/*
 * Checks the floating toast, the toast bar and the stretched bubble picture by building real
 * widgets and reading back their geometry, text and pixels. Time comes from a virtual clock: a
 * test advances it, drains the event loop so that timers and posted events take effect, and then
 * looks at the widgets. Expected sizes are worked out from font metrics rather than written as
 * numbers, so they hold whichever font the machine supplies.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLabel>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Controls/TqKit.h"
#include "Platform/TqClock.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqToastView.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// A toast that has ended may still be a child until its deferred deletion runs. Draining and then
// sending the DeferredDelete events removes such toasts, so the result holds those still alive.
std::vector<TqToastGeneralView*> toastsIn(QWidget& view) {
    tqUiDrain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto found = view.findChildren<TqToastGeneralView*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

TEST(TqToastTest, ASecondToastReplacesTheFirstAndGoes3sAfterItWasShown) {
    TqScopedVirtualClock clock;
    QWidget view;
    view.resize(600, 400);
    view.show();
    TqToastGeneralView::showToast(TqToastGeneralView::kNormal, QStringLiteral("已复制"), &view, 0);
    // The first toast is shown at 0 s and the second at 1 s. The second must outlive the moment
    // the first would have expired, 3 s, and go at 4 s: 1 s + 2999 ms + 1 ms.
    clock->advance(1s);
    auto* second = TqToastGeneralView::showToast(
        TqToastGeneralView::kCritical, QStringLiteral("网络异常，请检查您的网络设置"), &view, 200);
    auto shown = toastsIn(view);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], second);
    EXPECT_TRUE(second->isVisible());
    // Centred, at the top offset.
    EXPECT_EQ(second->y(), 200);
    EXPECT_EQ(second->x(), (600 - second->width()) / 2);
    tqSaveScreenshot(view, "uikit", "toast-critical");

    clock->advance(2999ms);
    EXPECT_EQ(toastsIn(view).size(), 1u);
    clock->advance(1ms);
    EXPECT_TRUE(toastsIn(view).empty());
}

TEST(TqToastTest, AToastMadeWithoutShowingStaysAndFollowsItsViewsWidth) {
    TqScopedVirtualClock clock;
    QWidget view;
    view.resize(400, 300);
    view.show();
    // Built directly instead of through showToast(), so no expiry is started and ten seconds pass
    // without effect. The view is its parent and deletes it.
    auto* toast =
        new TqToastGeneralView(TqToastGeneralView::kNormal, QStringLiteral("提示"), &view, 0);
    clock->advance(10s);
    EXPECT_EQ(toastsIn(view).size(), 1u);
    view.resize(800, 300);
    // The toast moves in answer to the view's resize, so its position is read after the events
    // have run.
    tqUiDrain();
    EXPECT_EQ(toast->x(), (800 - toast->width()) / 2);
}

TEST(TqToastTest, TheSizeIsTheTextWrappedAt209PlusTheInsets) {
    const QFont font = tq::kitFont(13);
    // The height of one laid-out line of `text` (its fall-back CJK font
    // included), apart from the toast's own measuring.
    auto lineHeight = [&](const QString& text) {
        // QTextLayout measures with the fonts it really picks for each character, and those can be
        // taller than the requested font. A width of 1000 keeps the text on one line.
        QTextLayout layout(text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1000);
        layout.endLayout();
        return line.height();
    };
    const QFontMetricsF metrics(font);
    const QString shortText = QStringLiteral("已保存");
    const QSize one = TqToastGeneralView::contentSize(shortText);
    // The insets are 72 across and 23 down, added after the text's size is rounded up to whole
    // points.
    EXPECT_EQ(one.width(), static_cast<int>(std::ceil(metrics.horizontalAdvance(shortText))) + 72);
    EXPECT_EQ(one.height(), static_cast<int>(std::ceil(lineHeight(shortText))) + 23);

    const QString longText =
        QStringLiteral("文件发送失败，对方不在线或网络连接已断开，请稍后再试一次");
    // Premises of the two-line check: the text is too long for one line of 209 but shorter than
    // 398, leaving 20 spare for a first line that breaks early.
    ASSERT_GT(metrics.horizontalAdvance(longText), 209);
    ASSERT_LT(metrics.horizontalAdvance(longText), 2 * 209 - 20);
    const QSize wrapped = TqToastGeneralView::contentSize(longText);
    EXPECT_LE(wrapped.width(), 209 + 72);
    // A line breaks before the character that no longer fits, so it falls short of 209 by at most
    // the widest character.
    EXPECT_GE(wrapped.width(), 209 + 72 - metrics.maxWidth());
    EXPECT_EQ(wrapped.height(), static_cast<int>(std::ceil(2 * lineHeight(longText))) + 23);
}

TEST(TqToastTest, AnyTypeButCriticalLooksNormal) {
    // The toast has no parent and is drawn off screen; QImage compares the two pictures by their
    // pixels.
    auto look = [](int type) {
        TqToastGeneralView toast(type, QStringLiteral("提示"), nullptr, 0);
        return toast.grab().toImage();
    };
    EXPECT_EQ(look(2), look(TqToastGeneralView::kNormal));
    EXPECT_NE(look(TqToastGeneralView::kCritical), look(TqToastGeneralView::kNormal));
}

TEST(TqToastTest, TransientAndStableTextsFollowOneAnother) {
    // One action on the bar and the text it must show straight afterwards.
    struct Step {
        std::string action;    // "stable X", "toast X", "hideStable", "hideToast", "wait N"
        QString expectedText;  // empty: the bar is hidden
    };
    // Stable texts stack up: hiding "C" brings back "A", and hiding "A" hides the bar. A toast
    // covers them for 5000 ms, an empty toast ends it early, and a newer toast replaces it without
    // coming back to it: after "D" follows "A", not "B". A stable text shown during a toast
    // appears at once and stays when the toast's time is up.
    const std::vector<std::vector<Step>> sequences = {
        {{"stable A", "A"},
         {"toast B", "B"},
         {"wait 4999", "B"},
         {"wait 1", "A"},
         {"wait 60000", "A"}},
        {{"stable A", "A"}, {"stable C", "C"}, {"hideStable", "A"}, {"hideStable", ""}},
        {{"stable A", "A"}, {"toast B", "B"}, {"toast ", "A"}},
        {{"toast B", "B"}, {"wait 5000", ""}},
        {{"stable A", "A"}, {"toast B", "B"}, {"toast D", "D"}, {"wait 5000", "A"}},
        {{"toast B", "B"}, {"stable A", "A"}, {"wait 5000", "A"}},
    };
    for (const auto& sequence : sequences) {
        // Clock, page and bar are made anew for each sequence, so no text or timer carries over.
        TqScopedVirtualClock clock;
        QWidget page;
        page.resize(400, 100);
        auto* bar = new TqToastView(&page);
        bar->resize(400, 30);
        page.show();
        std::string trail;
        for (const Step& step : sequence) {
            trail += step.action + "; ";
            // Without a space, find() gives npos and the whole action is the verb. "toast " has
            // its space last, so its argument is empty, which is how a sequence sends an empty
            // toast.
            const auto space = step.action.find(' ');
            const std::string verb = step.action.substr(0, space);
            const QString arg = space == std::string::npos
                                    ? QString()
                                    : QString::fromStdString(step.action.substr(space + 1));
            if (verb == "stable") {
                bar->showStableText(arg);
            } else if (verb == "toast") {
                bar->showToastText(arg);
            } else if (verb == "hideStable") {
                bar->hideStableText();
            } else if (verb == "hideToast") {
                bar->hideToastText();
            } else {
                // Any verb not matched above counts as a wait in milliseconds.
                clock->advance(std::chrono::milliseconds(arg.toInt()));
            }
            tqUiDrain();
            if (step.expectedText.isEmpty()) {
                EXPECT_FALSE(bar->isVisible()) << trail;
            } else {
                EXPECT_TRUE(bar->isVisible()) << trail;
                EXPECT_EQ(bar->text(), step.expectedText) << trail;
            }
        }
    }
}

TEST(TqToastTest, TheBarCutsALongTextAtItsTail) {
    QWidget page;
    auto* bar = new TqToastView(&page);
    bar->resize(200, 30);
    page.resize(200, 30);
    page.show();
    const QString text = QStringLiteral("此网页正在请求使用您的位置信息，请在系统设置中允许后再试");
    bar->showStableText(text);
    const auto* label = bar->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // The label holds the shortened text, ending in an ellipsis (U+2026), while text() still
    // returns the full one.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(bar->text(), text);
    tqSaveScreenshot(page, "uikit", "toast-bar");
}

// A picture whose corners (5 × 5 points), edges and middle have colours of
// their own.
QImage ninePartPicture(qreal ratio) {
    // Sides and caps are in device pixels: at ratio 2 the image is 40 x 40 with caps of 10, which
    // the device pixel ratio set below turns back into 20 x 20 points with caps of 5.
    const int side = static_cast<int>(20 * ratio);
    const int cap = static_cast<int>(5 * ratio);
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool edgeX = x < cap || x >= side - cap;
            const bool edgeY = y < cap || y >= side - cap;
            image.setPixelColor(x, y,
                                edgeX && edgeY   ? Qt::red
                                : edgeX || edgeY ? Qt::green
                                                 : Qt::blue);
        }
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

TEST(TqToastTest, AStretchedBubblePictureKeepsItsCorners) {
    for (const qreal ratio : {1.0, 2.0}) {
        TqBubbleBackgroudImageView view;
        view.resize(200, 100);
        view.setBubbleImage(ninePartPicture(ratio), QMargins(5, 5, 5, 5));
        const QImage drawn = view.grab().toImage();
        // In a 200 x 100 view the unstretched corners cover 0 to 4 and 195 to 199 across, 0 to 4
        // and 95 to 99 down. So (4, 4) and (195, 95) are the innermost red points, and (6, 6)
        // already lies in the stretched middle.
        const std::vector<std::pair<QPoint, QColor>> expected = {
            {{1, 1}, Qt::red},     {{4, 4}, Qt::red},      {{198, 98}, Qt::red},
            {{195, 95}, Qt::red},  {{6, 2}, Qt::green},    {{100, 2}, Qt::green},
            {{2, 50}, Qt::green},  {{197, 50}, Qt::green}, {{100, 97}, Qt::green},
            {{100, 50}, Qt::blue}, {{6, 6}, Qt::blue},     {{193, 93}, Qt::blue},
        };
        for (const auto& [point, color] : expected) {
            EXPECT_EQ(drawn.pixelColor(point), QColor(color))
                << "ratio " << ratio << " at " << point.x() << "," << point.y();
        }
    }
}

}  // namespace
