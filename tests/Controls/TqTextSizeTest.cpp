/*
 * Checks the functions that measure and draw text, and the styled string they accept. Measuring is
 * tested through relations between results, such as two lines being twice as high as one, so few
 * font-dependent numbers are fixed. Drawing is tested by painting black on a white canvas and
 * finding which columns were touched. The final test covers how attribute runs split, merge and
 * are cut to the string.
 */
#include "Controls/TqTextSize.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "Controls/TqKit.h"

namespace {

const QFont& font() {
    static const QFont kFont = tq::kitFont(14);
    return kFont;
}

// The columns of `image` that hold any non-white pixel: [first, last].
std::pair<int, int> inkColumns(const QImage& image) {
    // A blank image leaves these start values, so the result is {width, -1}; callers use -1 to
    // tell that nothing was drawn.
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any departure from pure white counts, so faint antialiased edges are included.
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

QImage whiteCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(TqTextSizeTest, TheEmptyStringMeasuresZeroEverywhereAndDrawsNothing) {
    const QString empty;
    EXPECT_EQ(tq::sizeWithFont(empty, font()), QSizeF(0, 0));
    EXPECT_EQ(tq::sizeWithFont(empty, font(), QSizeF(100, 100)), QSizeF(0, 0));
    EXPECT_EQ(tq::sizeWithFont(empty, font(), QSizeF(100, 100), TqLineBreakMode::TruncatingTail),
              QSizeF(0, 0));
    EXPECT_EQ(tq::sizeWithFont(empty, font(), 100, TqLineBreakMode::CharWrapping), QSizeF(0, 0));
    EXPECT_EQ(tq::sizeWithFont(TqAttributedString(), font(), QSizeF(100, 100)), QSizeF(0, 0));

    QImage canvas = whiteCanvas(60, 30);
    QPainter painter(&canvas);
    EXPECT_EQ(tq::drawInRect(painter, empty, QRectF(0, 0, 60, 30), font(), Qt::black,
                             TqLineBreakMode::WordWrapping, TqTextAlignment::Left),
              QSizeF(0, 0));
    painter.end();
    EXPECT_EQ(inkColumns(canvas).second, -1);
}

TEST(TqTextSizeTest, ALineBreakIsOneLineAloneAndTwoLinesInATallBox) {
    for (const QString& text :
         {QStringLiteral("第一行\n第二行"), QStringLiteral("first\r\nsecond")}) {
        const QSizeF oneLine = tq::sizeWithFont(text, font());
        // For the text with \r\n the first section still ends in \r, which trimmed() removes.
        const QSizeF line = tq::sizeWithFont(text.section(QChar('\n'), 0, 0).trimmed(), font());
        EXPECT_GT(oneLine.height(), 0);
        EXPECT_DOUBLE_EQ(oneLine.height(), line.height()) << text.toStdString();

        const QSizeF tall = tq::sizeWithFont(text, font(), QSizeF(500, 500));
        EXPECT_DOUBLE_EQ(tall.height(), 2 * oneLine.height()) << text.toStdString();
        // On one line both parts stand side by side, while in the tall box the width is that of
        // the wider line alone.
        EXPECT_LT(tall.width(), oneLine.width());

        // A box one and a half lines high keeps the first line only.
        const QSizeF low = tq::sizeWithFont(text, font(), QSizeF(500, oneLine.height() * 1.5));
        EXPECT_DOUBLE_EQ(low.height(), oneLine.height());
    }
}

TEST(TqTextSizeTest, ANarrowWidthWrapsRatherThanCuts) {
    const QString text = QStringLiteral("the quick brown fox jumps over the lazy dog");
    const QSizeF oneLine = tq::sizeWithFont(text, font());
    const qreal width = oneLine.width() / 3;

    const QSizeF wrapped = tq::sizeWithFont(text, font(), width, TqLineBreakMode::WordWrapping);
    EXPECT_LE(wrapped.width(), width);
    // Each line may hold at most a third of the full width and breaks fall between words, so at
    // least three lines are needed.
    EXPECT_GE(wrapped.height(), 3 * oneLine.height());

    // A word longer than the width still wraps (anywhere), never runs over.
    const QSizeF longWord = tq::sizeWithFont(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), font(),
                                             40, TqLineBreakMode::WordWrapping);
    EXPECT_LE(longWord.width(), 40);
    EXPECT_GT(longWord.height(), oneLine.height());

    // Chinese text wraps between characters.
    const QSizeF chinese = tq::sizeWithFont(QStringLiteral("企业即时通讯客户端的消息列表"), font(),
                                            60, TqLineBreakMode::WordWrapping);
    EXPECT_LE(chinese.width(), 60);
    EXPECT_GT(chinese.height(), oneLine.height());

    for (auto mode : {TqLineBreakMode::Clipping, TqLineBreakMode::TruncatingTail,
                      TqLineBreakMode::TruncatingHead, TqLineBreakMode::TruncatingMiddle}) {
        const QSizeF kept = tq::sizeWithFont(text, font(), width, mode);
        EXPECT_DOUBLE_EQ(kept.height(), oneLine.height());
        // These modes stay on one line, and as the text is three times too wide, the result is the
        // full width allowed.
        EXPECT_DOUBLE_EQ(kept.width(), width);
    }
}

TEST(TqTextSizeTest, DrawingReturnsTheOneLineSizeAndDrawsOnlyInsideTheRectangle) {
    const QString text = QStringLiteral("消息 message");
    const QSizeF oneLine = tq::sizeWithFont(text, font());
    // The text has to be wider than the 40 point rectangle, or the checks below would not show
    // that drawing is cut off.
    ASSERT_GT(oneLine.width(), 40);
    for (auto mode : {TqLineBreakMode::WordWrapping, TqLineBreakMode::Clipping,
                      TqLineBreakMode::TruncatingTail}) {
        QImage canvas = whiteCanvas(200, 60);
        QPainter painter(&canvas);
        const QSizeF drawn = tq::drawInRect(painter, text, QRectF(10, 10, 40, 40), font(),
                                            Qt::black, mode, TqTextAlignment::Left);
        painter.end();
        // The return value is the size of the uncut line, in the wrapping mode too, and not the
        // area painted.
        EXPECT_EQ(drawn, oneLine);
        const auto [first, last] = inkColumns(canvas);
        EXPECT_GE(first, 10);
        // The rectangle covers columns 10 to 49; one more is tolerated at the right edge.
        EXPECT_LE(last, 50);
        EXPECT_GE(last, 20) << "something was drawn";
    }
}

TEST(TqTextSizeTest, AlignmentPlacesTheLineInTheRectangle) {
    const QString text = QStringLiteral("OK");
    const qreal width = tq::sizeWithFont(text, font()).width();
    struct Case {
        TqTextAlignment alignment;
        qreal expectedLeft;
    };
    // For a width of 20 the expected left edges would be 0, 0, 90 and 180.
    const Case cases[] = {{TqTextAlignment::Left, 0},
                          {TqTextAlignment::Natural, 0},
                          {TqTextAlignment::Center, (200 - width) / 2},
                          {TqTextAlignment::Right, 200 - width}};
    for (const auto& c : cases) {
        QImage canvas = whiteCanvas(200, 30);
        QPainter painter(&canvas);
        tq::drawInRect(painter, text, QRectF(0, 0, 200, 30), font(), Qt::black,
                       TqLineBreakMode::WordWrapping, c.alignment);
        painter.end();
        // Glyphs rarely start exactly at their origin, so the first inked column may be a few
        // pixels off.
        EXPECT_NEAR(inkColumns(canvas).first, c.expectedLeft, 3) << static_cast<int>(c.alignment);
    }
}

TEST(TqTextSizeTest, TheStyledVariantUsesItsOwnAttributesWhateverTheFont) {
    TqTextAttributes big;
    big.font = tq::kitFont(24);
    const TqAttributedString styled(QStringLiteral("群聊\n名称"), big);
    const QSizeF box(500, 500);
    const QSizeF a = tq::sizeWithFont(styled, tq::kitFont(8), box);
    const QSizeF b = tq::sizeWithFont(styled, tq::kitFont(40), box);
    // Fallback fonts of 8 and 40 must give one result, since the string's own font covers all of
    // its text.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, tq::sizeWithFont(styled.string(), tq::kitFont(24), box));

    // A run of another font changes the measure.
    TqAttributedString mixed = styled;
    // Enlarges the first two characters, which are the whole first line, so that line alone makes
    // the total higher.
    mixed.setFont(tq::kitFont(40), 0, 2);
    EXPECT_GT(tq::sizeWithFont(mixed, font(), box).height(), a.height());
}

TEST(TqAttributedStringTest, AttributesApplyToRangesAndNeighboursMerge) {
    TqAttributedString text(QStringLiteral("abcdef"));
    text.setColor(QColor(Qt::red), 2, 2);
    // Colouring [2, 4) splits the six characters into [0, 2), [2, 4) and [4, 6).
    ASSERT_EQ(text.runs().size(), 3u);
    EXPECT_EQ(text.runs()[1].start, 2);
    EXPECT_EQ(text.runs()[1].length, 2);
    EXPECT_EQ(text.attributesAt(3).color, QColor(Qt::red));
    EXPECT_FALSE(text.attributesAt(4).color.has_value());

    text.setColor(std::nullopt, 0, 100);  // clipped to the string
    // Clearing the colour makes the three runs equal again, and equal neighbours become one run.
    ASSERT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.runs()[0].length, 6);

    text.setFont(tq::kitFont(9), -2, 5);  // clipped to [0, 3)
    ASSERT_EQ(text.runs().size(), 2u);
    // The range [-2, 3) loses its part before 0 and is not shifted, so 3 characters get the font
    // and not 5.
    EXPECT_EQ(text.runs()[0].length, 3);
    EXPECT_EQ(text.attributesAt(2).font, tq::kitFont(9));
}

}  // namespace
