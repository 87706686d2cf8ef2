/*
 * Drives a link text field with hand-made mouse events and checks which URLs reach its delegate. A
 * helper struct sets up the field with a recording delegate, and click() sends a press and a
 * release straight to the widget. The rectangles from hyperlinkInfos() supply the points to aim
 * at, so the tests follow the real layout of the font instead of fixed positions. Later tests
 * cover a missing or destroyed delegate, focus, the pointer shape and plain text.
 */
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <memory>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqLinkTextField.h"
#include "UI/NSUIControl/TqKitScreenshot.h"

namespace {

class Clicks : public QObject, public TqLinkTextFieldDelegate {
public:
    std::vector<QString> urls;
    void onUrlClick(const QString& url) override { urls.push_back(url); }
};

void click(QWidget& widget, QPointF at) {
    const QPoint point = at.toPoint();
    // The press lists the left button as held and the release lists none, because Qt gives the
    // button state as it is after the event.
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

struct Field {
    // Members are destroyed in reverse order, so clicks goes first and the field briefly outlives
    // its delegate at the end of a test.
    TqLinkTextField field;
    Clicks clicks;

    explicit Field(const QString& html, int width = 400) {
        field.setFont(tq::kitFont(14));
        field.resize(width, 80);
        field.setHtml(html);
        field.setHyperlinkDelegate(&clicks);
    }
};

TEST(TqLinkTextFieldTest, APlainRunThenALinkGivesOneRecordAndOnlyTheLinkClicks) {
    Field f(QStringLiteral("二维码已失效，<a href=\"refresh\">点击刷新</a>"));
    const auto records = f.field.hyperlinkInfos();
    ASSERT_EQ(records.size(), 1u);
    // The seven characters before the link, comma included, take positions 0 to 6, so the link
    // starts at 7.
    EXPECT_EQ(records[0].start, 7);
    EXPECT_EQ(records[0].length, 4);
    EXPECT_EQ(records[0].url, "refresh");
    EXPECT_GT(records[0].rect.width(), 0);
    EXPECT_GT(records[0].rect.left(), 0);

    click(f.field, QPointF(3, records[0].rect.center().y()));  // on the plain run
    EXPECT_TRUE(f.clicks.urls.empty());
    click(f.field, records[0].rect.center());
    EXPECT_EQ(f.clicks.urls, (std::vector<QString>{"refresh"}));
}

TEST(TqLinkTextFieldTest, TwoLinksComeInTextOrderAndAClickReportsOnlyItsOwn) {
    Field f(QStringLiteral("<a href=\"first\">一</a> 和 <a href=\"second\">二</a>"));
    const auto records = f.field.hyperlinkInfos();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].url, "first");
    EXPECT_EQ(records[1].url, "second");
    EXPECT_LT(records[0].start, records[1].start);
    click(f.field, records[1].rect.center());
    EXPECT_EQ(f.clicks.urls, (std::vector<QString>{"second"}));
}

TEST(TqLinkTextFieldTest, AWrappedLinkHasARecordPerLineAndIsReportedOncePerClick) {
    Field f(QStringLiteral("看<a href=\"long\">这是一个会折成两行的很长的链接文字</a>"), 120);
    const auto records = f.field.hyperlinkInfos();
    // The line count depends on the font, so the test asks for at least two records and uses the
    // second.
    ASSERT_GE(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.url, "long");
        // Each line's record carries the start of the whole link, not of its own line.
        EXPECT_EQ(record.start, records[0].start);
    }
    EXPECT_GT(records[1].rect.top(), records[0].rect.top());
    click(f.field, records[1].rect.center());
    EXPECT_EQ(f.clicks.urls, (std::vector<QString>{"long"}));
    tqSaveScreenshot(f.field, "uikit", "link-text-field-wrapped");
}

TEST(TqLinkTextFieldTest, WithoutADelegateClicksAreIgnored) {
    Field f(QStringLiteral("<a href=\"x\">链接</a>"));
    const QPointF on = f.field.hyperlinkInfos().at(0).rect.center();
    f.field.setHyperlinkDelegate(nullptr);
    click(f.field, on);
    EXPECT_TRUE(f.clicks.urls.empty());

    // A delegate that went away is forgotten, not called.
    auto gone = std::make_unique<Clicks>();
    f.field.setHyperlinkDelegate(gone.get());
    gone.reset();
    EXPECT_EQ(f.field.hyperlinkDelegate(), nullptr);
    // No expectation follows: the test passes if the click returns without calling the destroyed
    // object.
    click(f.field, on);
}

TEST(TqLinkTextFieldTest, APressDoesNothingAndThePointerIsAHandOnlyOverLinks) {
    QWidget window;
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    // Declared after window so that it is destroyed first and leaves its parent; window would
    // otherwise delete a child that is not on the heap.
    Field f(QStringLiteral("文字 <a href=\"x\">链接</a>"));
    f.field.setParent(&window);
    window.show();
    other->setFocus();
    // focusWidget() of a window names the child that last took focus, so this holds even if the
    // window is not active.
    ASSERT_EQ(window.focusWidget(), other);
    const QPointF on = f.field.hyperlinkInfos().at(0).rect.center();
    QMouseEvent press(QEvent::MouseButtonPress, on, f.field.mapToGlobal(on), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.field, &press);
    EXPECT_TRUE(f.clicks.urls.empty());
    EXPECT_EQ(window.focusWidget(), other);

    auto moveTo = [&](QPointF at) {
        // QApplication drops a move with no button held unless the widget tracks the mouse, so the
        // cursor checks depend on tracking too.
        QMouseEvent move(QEvent::MouseMove, at, f.field.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&f.field, &move);
    };
    moveTo(on);
    EXPECT_EQ(f.field.cursor().shape(), Qt::PointingHandCursor);
    // Same height as the link but at x 2, on the plain run, so the pointer has to change back.
    moveTo(QPointF(2, on.y()));
    EXPECT_EQ(f.field.cursor().shape(), Qt::ArrowCursor);
}

TEST(TqLinkTextFieldTest, APlainTextMeasuresInTheFieldsFont) {
    TqLinkTextField field;
    field.setFont(tq::kitFont(30));
    field.setPlainText(QStringLiteral("abc"));
    EXPECT_NEAR(field.sizeHint().height(), QFontMetrics(tq::kitFont(30)).height(), 2);
    EXPECT_TRUE(field.hyperlinkInfos().empty());
}

}  // namespace
