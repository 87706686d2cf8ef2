/*
 * Checks a label widget through its public calls: how it measures itself, which values it falls
 * back to, how it dresses itself as an avatar badge and what survives an archive. The tests build
 * their own labels, so no state passes from one to the next. Measuring depends on the order of
 * calls: a measured size is kept until the text is set again or invalidateIntrinsicContentSize()
 * is called. The last test draws badges in a shown window, saves a picture and probes one pixel.
 */
#include "Controls/TqKitLabelView.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>

#include <cmath>
#include <vector>

#include "Controls/TqKit.h"
#include "uisupport/TqUiPointer.h"

namespace {

// Must stay long enough to exceed 200 pixels on one line and to fill about three lines or more at
// a width of 100, as the measuring test expects both.
const QString kLong = QStringLiteral(
    "The member list shows every colleague of the group with a badge over the avatar");

}  // namespace

TEST(TqKitLabelViewTest, AnEmptyLabelMeasuresNothing) {
    TqKitLabelView label;
    EXPECT_EQ(label.drawingRect(), QRectF());
    EXPECT_EQ(label.intrinsicContentSize(), QSize(0, 0));
    // A null text has to measure like a text that was never set.
    label.setText(QString());
    EXPECT_EQ(label.intrinsicContentSize(), QSize(0, 0));
    EXPECT_EQ(label.font(), TqKitLabelView::defaultFont());
    EXPECT_EQ(label.textColor(), QColor(Qt::black));
    EXPECT_EQ(label.numberOfLines(), 1);
    EXPECT_EQ(label.textAlignment(), TqTextAlignment::Left);
    EXPECT_EQ(label.lineBreakMode(), TqLineBreakMode::TruncatingTail);
}

TEST(TqKitLabelViewTest, OneLineStandsOnItsBaselineAndZeroLinesWrapAtTheWidth) {
    TqKitLabelView label;
    label.setText(kLong);
    const QFontMetricsF metrics(label.font());
    // The offset is rounded up to whole pixels: a descent of 2.3 gives 3.
    EXPECT_EQ(label.baselineOffsetFromBottom(), std::ceil(metrics.descent()));
    const QSize oneLine = label.intrinsicContentSize();
    EXPECT_GT(oneLine.width(), 200);
    // Staying under two line spacings proves a single line without fixing a height that depends on
    // the installed font.
    EXPECT_LT(oneLine.height(), 2 * metrics.lineSpacing());

    // A new line limit and width wait for an invalidation.
    label.setNumberOfLines(0);
    label.setPreferredMaxLayoutWidth(100);
    EXPECT_EQ(label.intrinsicContentSize(), oneLine);
    label.invalidateIntrinsicContentSize();
    const QSize wrapped = label.intrinsicContentSize();
    EXPECT_LE(wrapped.width(), 100);
    // The 1 taken off leaves room for rounding the height to whole pixels.
    EXPECT_GT(wrapped.height(), 3 * metrics.lineSpacing() - 1);
    // Without a line limit the label reports no baseline offset, unlike the one-line case above.
    EXPECT_EQ(label.baselineOffsetFromBottom(), 0);

    // Setting the text again measures anew too.
    label.setNumberOfLines(1);
    label.setText(kLong);
    // Only the height is compared, because the preferred width of 100 is still set and the width
    // may differ from the first measurement.
    EXPECT_EQ(label.intrinsicContentSize().height(), oneLine.height());
}

TEST(TqKitLabelViewTest, MissingValuesFallBackToTheDefaultsAndOpacityFollowsTheBackground) {
    TqKitLabelView label;
    // Size 20 goes in first so that the nullopt has something to reset.
    label.setFont(tq::kitFont(20));
    label.setFont(std::nullopt);
    EXPECT_EQ(label.font(), tq::kitFont(12));
    label.setTextColor(std::nullopt);
    EXPECT_EQ(label.textColor(), QColor(Qt::black));
    // Full alpha alone counts as opaque: 255 does, 254 already does not.
    const std::vector<std::pair<QColor, bool>> backgrounds = {
        {QColor(10, 20, 30), true}, {QColor(10, 20, 30, 254), false}, {Qt::transparent, false}};
    for (const auto& [colour, opaque] : backgrounds) {
        label.setBackgroundColor(colour);
        EXPECT_EQ(label.isOpaque(), opaque) << colour.alpha();
    }
    label.setBackgroundColor(std::nullopt);
    EXPECT_EQ(label.backgroundColor(), TqKitLabelView::defaultBackgroundColor());
}

TEST(TqKitLabelViewTest, TheBadgePresetByAvatarSize) {
    struct Case {
        int avatar;
        QRect frame;
        int fontSize;
    };
    // Each table frame spans the avatar's width and ends at its foot, so y plus height equals the
    // avatar size, as in 22 + 12 = 34.
    const std::vector<Case> cases = {
        {24, {0, 15, 24, 9}, 7},  {28, {0, 19, 28, 9}, 7},  {30, {0, 21, 30, 9}, 7},
        {34, {0, 22, 34, 12}, 9}, {36, {0, 24, 36, 12}, 9}, {54, {0, 36, 54, 18}, 12},
        {40, {5, 5, 10, 10}, 12},  // outside the table: frame and font stay
    };
    for (const Case& c : cases) {
        TqKitLabelView label;
        // Differs from the table's frames, so size 40 can show that the geometry is left alone.
        // Colours and centring are applied even then.
        label.setGeometry(5, 5, 10, 10);
        label.setDefaultRegisteredProperty(c.avatar);
        EXPECT_EQ(label.geometry(), c.frame) << c.avatar;
        EXPECT_EQ(label.font().pixelSize(), c.fontSize) << c.avatar;
        EXPECT_EQ(label.textColor(), QColor(255, 255, 255));
        EXPECT_EQ(label.backgroundColor(), QColor(225, 99, 99));
        EXPECT_EQ(label.textAlignment(), TqTextAlignment::Center);
    }
}

TEST(TqKitLabelViewTest, TheArchiveRoundTripKeepsEveryValue) {
    TqKitLabelView label;
    label.setText(QStringLiteral("未注册"));
    label.setFont(tq::kitFont(9, QFont::Bold));
    label.setTextColor(QColor(1, 2, 3));
    label.setBackgroundColor(QColor(4, 5, 6, 128));
    label.setNumberOfLines(0);
    label.setTextAlignment(TqTextAlignment::Right);
    label.setLineBreakMode(TqLineBreakMode::TruncatingMiddle);
    label.setPreferredMaxLayoutWidth(88.5);
    TqKitLabelView restored;
    restored.restore(label.archive());
    EXPECT_EQ(restored.text(), label.text());
    EXPECT_EQ(restored.font(), label.font());
    EXPECT_EQ(restored.textColor(), label.textColor());
    EXPECT_EQ(restored.backgroundColor(), label.backgroundColor());
    EXPECT_EQ(restored.numberOfLines(), 0);
    EXPECT_EQ(restored.textAlignment(), TqTextAlignment::Right);
    EXPECT_EQ(restored.lineBreakMode(), TqLineBreakMode::TruncatingMiddle);
    EXPECT_EQ(restored.preferredMaxLayoutWidth(), 88.5);

    TqKitLabelView styled;
    // A label with attributed text has no plain text, and the archive must keep that difference.
    styled.setAttributedText(TqAttributedString(QStringLiteral("张三")));
    TqKitLabelView styledBack;
    styledBack.restore(styled.archive());
    EXPECT_EQ(styledBack.attributedText(), styled.attributedText());
    EXPECT_FALSE(styledBack.text().has_value());

    // Absent keys give the defaults.
    TqKitLabelView bare;
    // Moved off the default first, so Left after restoring proves that a missing key resets the
    // old value.
    bare.setTextAlignment(TqTextAlignment::Center);
    bare.restore(QVariantMap{{QStringLiteral("text"), QStringLiteral("x")}});
    EXPECT_EQ(bare.textAlignment(), TqTextAlignment::Left);
    EXPECT_EQ(bare.numberOfLines(), 1);
    EXPECT_EQ(bare.lineBreakMode(), TqLineBreakMode::TruncatingTail);
    EXPECT_EQ(bare.font(), TqKitLabelView::defaultFont());
}

TEST(TqKitLabelViewTest, ScreenshotOfBadgesOverAvatars) {
    QWidget window;
    window.resize(200, 70);
    window.setAutoFillBackground(true);
    int x = 5;
    // Each step adds the size and a gap of 10: the avatars start at 5, 39, 79 and 125, and the
    // last ends at 179, inside the 200 wide window.
    for (const int size : {24, 30, 36, 54}) {
        auto* avatar = new QWidget(&window);
        avatar->setGeometry(x, 5, size, size);
        avatar->setAutoFillBackground(true);
        QPalette colours = avatar->palette();
        colours.setColor(QPalette::Window, QColor(90, 140, 200));
        avatar->setPalette(colours);
        auto* badge = new TqKitLabelView(avatar);
        badge->setDefaultRegisteredProperty(size);
        badge->setText(tq::uiText("未注册"));
        x += size + 10;
    }
    auto* name = new TqKitLabelView(&window);
    name->setText(QStringLiteral("张三 (研发部)"));
    // Subtracting the height puts the bottom edge at 62 for any font.
    name->setGeometry(5, 62 - name->intrinsicContentSize().height(),
                      name->intrinsicContentSize().width(), name->intrinsicContentSize().height());
    ASSERT_TRUE(tqUiShowWindow(window));
    const QImage shot = window.grab().toImage();
    shot.save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("label-badges")));
    // In the first avatar's own coordinates this is (1, 23), the last row of a badge that covers
    // rows 15 to 23.
    EXPECT_EQ(shot.pixelColor(6, 5 + 23), QColor(225, 99, 99)) << "the badge lies at the foot";
}
