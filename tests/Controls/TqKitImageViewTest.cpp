#include "Controls/TqKitImageView.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtGui/QWindow>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/TqClock.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

// --- a small GIF writer: frames of one colour each --------------------------

void put16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

// Every pixel is one 3-bit code after a clear code, so the decoder's table
// never grows and no real compression is needed.
QByteArray lzwPixels(int count, int colourIndex) {
    std::vector<int> codes;
    for (int i = 0; i < count; ++i) {
        codes.push_back(4);  // clear
        codes.push_back(colourIndex);
    }
    codes.push_back(5);  // end
    QByteArray bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (int code : codes) {
        buffer |= static_cast<std::uint32_t>(code) << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.append(static_cast<char>(buffer & 0xff));
            buffer >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) {
        bytes.append(static_cast<char>(buffer & 0xff));
    }
    QByteArray blocks;
    blocks.append(static_cast<char>(2));  // minimum code size
    for (qsizetype at = 0; at < bytes.size(); at += 255) {
        const auto chunk = bytes.mid(at, 255);
        blocks.append(static_cast<char>(chunk.size()));
        blocks.append(chunk);
    }
    blocks.append('\0');
    return blocks;
}

// Palette: 0 white, 1 red, 2 green, 3 blue. `stated` overrides the size in
// the headers (a picture that claims to be huge).
QByteArray gifBytes(const std::vector<int>& frameColours, int delayHundredths, int loops = 0,
                    QSize size = QSize(4, 4), QSize stated = QSize()) {
    if (!stated.isValid()) {
        stated = size;
    }
    QByteArray out("GIF89a");
    put16(out, stated.width());
    put16(out, stated.height());
    out.append(static_cast<char>(0x81));  // global colour table of 4 entries
    out.append('\0');
    out.append('\0');
    const unsigned char palette[] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.append(reinterpret_cast<const char*>(palette), sizeof palette);
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    put16(out, loops);
    out.append('\0');
    for (int colour : frameColours) {
        out.append("\x21\xf9\x04\x00", 4);
        put16(out, delayHundredths);
        out.append("\x00\x00", 2);
        out.append('\x2c');
        put16(out, 0);
        put16(out, 0);
        put16(out, stated.width());
        put16(out, stated.height());
        out.append('\0');
        out.append(lzwPixels(size.width() * size.height(), colour));
    }
    out.append('\x3b');
    return out;
}

// A still picture of one colour, encoded as PNG.
QByteArray png(QColor colour) {
    QImage still(8, 8, QImage::Format_RGB32);
    still.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    still.save(&buffer, "PNG");
    return bytes;
}

QImage render(TqKitImageView& view) {
    QImage canvas(view.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

// The bounding box of the pixels that satisfy `match`.
template <class Match>
QRect box(const QImage& image, Match match) {
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(QColor(image.pixel(x, y)))) {
                found = found.united(QRect(x, y, 1, 1));
            }
        }
    }
    return found;
}

// Scaled edges blend with their neighbours: a side may be one pixel short.
::testing::AssertionResult near(const QRect& actual, const QRect& expected) {
    const bool close = std::abs(actual.left() - expected.left()) <= 1 &&
                       std::abs(actual.top() - expected.top()) <= 1 &&
                       std::abs(actual.right() - expected.right()) <= 1 &&
                       std::abs(actual.bottom() - expected.bottom()) <= 1;
    if (close) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x() << "," << actual.y() << " " << actual.width() << "x"
           << actual.height() << ") instead of (" << expected.x() << "," << expected.y() << " "
           << expected.width() << "x" << expected.height() << ")";
}

bool notWhite(const QColor& c) { return c != QColor(Qt::white); }
bool blueish(const QColor& c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; }
bool reddish(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }

// --- content modes ---------------------------------------------------------

TEST(TqKitImageViewTest, EachContentModePlacesThePicture) {
    // 20 × 10, red with a blue band over its five leftmost columns.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter(&picture).fillRect(0, 0, 5, 10, Qt::blue);

    struct Case {
        int mode;
        QRect picture;  // where the picture shows in a 60 × 40 view
        QRect band;     // where its blue band shows
    };
    const Case cases[] = {
        {0, {0, 0, 60, 40}, {0, 0, 15, 40}},      // fill
        {1, {0, 5, 60, 30}, {0, 5, 15, 30}},      // fit
        {2, {0, 0, 60, 40}, {0, 0, 10, 40}},      // fill, cut (the picture starts at -10)
        {3, {20, 15, 20, 10}, {20, 15, 5, 10}},   // centre
        {4, {20, 0, 20, 10}, {20, 0, 5, 10}},     // top
        {5, {20, 30, 20, 10}, {20, 30, 5, 10}},   // bottom
        {6, {0, 15, 20, 10}, {0, 15, 5, 10}},     // left
        {7, {40, 15, 20, 10}, {40, 15, 5, 10}},   // right
        {8, {0, 0, 20, 10}, {0, 0, 5, 10}},       // top left
        {9, {40, 0, 20, 10}, {40, 0, 5, 10}},     // top right
        {10, {0, 30, 20, 10}, {0, 30, 5, 10}},    // bottom left
        {11, {40, 30, 20, 10}, {40, 30, 5, 10}},  // bottom right
        {12, {0, 0, 60, 40}, {0, 0, 15, 40}},     // no mode of its own: fill
    };
    std::vector<QImage> shots;
    for (const auto& c : cases) {
        TqKitImageView view;
        view.resize(60, 40);
        view.setContentMode(c.mode);
        view.setImage(picture);
        const QImage shot = render(view);
        EXPECT_TRUE(near(box(shot, notWhite), c.picture)) << "mode " << c.mode;
        EXPECT_TRUE(near(box(shot, blueish), c.band)) << "mode " << c.mode;
        shots.push_back(shot);
    }
    // One sheet of every mode, for a look.
    QImage sheet(13 * 64, 44, QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        painter.drawImage(static_cast<int>(i) * 64 + 2, 2, shots[i]);
    }
    painter.end();
    sheet.save(tqUiScreenshotPath(QStringLiteral("controls"), QStringLiteral("image-view-modes")));
}

TEST(TqKitImageViewTest, AnEmptyViewDrawsNothing) {
    TqKitImageView view;
    view.resize(30, 30);
    EXPECT_TRUE(box(render(view), notWhite).isNull());
    view.setImage(QImage());
    EXPECT_TRUE(box(render(view), notWhite).isNull());
}

// --- cap insets ------------------------------------------------------------

TEST(TqKitImageViewTest, TheStretchableCentreFollowsTheCapInsets) {
    struct Case {
        QSizeF size;
        TqKitEdgeInsets insets;
        QRectF center;
    };
    const Case cases[] = {
        {{30, 30}, {10, 10, 10, 10}, {1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {{40, 20}, {5, 10, 5, 10}, {0.25, 0.25, 0.5, 0.5}},
        {{30, 30}, {0, 0, 0, 0}, {0, 0, 1, 1}},
        // The insets use up the width: the raw inset and the remainder stay.
        {{30, 30}, {10, 20, 10, 20}, {20, 1.0 / 3, -10, 1.0 / 3}},
    };
    for (const auto& c : cases) {
        const QRectF center = tq::kitContentsCenter(c.size, c.insets);
        EXPECT_DOUBLE_EQ(center.x(), c.center.x());
        EXPECT_DOUBLE_EQ(center.y(), c.center.y());
        EXPECT_DOUBLE_EQ(center.width(), c.center.width());
        EXPECT_DOUBLE_EQ(center.height(), c.center.height());
    }
}

TEST(TqKitImageViewTest, CapInsetsKeepTheCornersUnscaled) {
    // 30 × 30: red 10 × 10 corners, blue everywhere else.
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    {
        QPainter painter(&picture);
        for (QPoint corner : {QPoint(0, 0), QPoint(20, 0), QPoint(0, 20), QPoint(20, 20)}) {
            painter.fillRect(QRect(corner, QSize(10, 10)), Qt::red);
        }
    }
    TqKitImageView view;
    view.resize(90, 60);
    view.setImage(TqKitImage::resizableImage(picture, {10, 10, 10, 10}));
    const QImage shot = render(view);
    shot.save(tqUiScreenshotPath(QStringLiteral("controls"), QStringLiteral("image-view-caps")));
    for (QRect corner :
         {QRect(0, 0, 10, 10), QRect(80, 0, 10, 10), QRect(0, 50, 10, 10), QRect(80, 50, 10, 10)}) {
        const QImage part = shot.copy(corner);
        EXPECT_EQ(box(part, reddish), QRect(0, 0, 10, 10)) << corner.x() << "," << corner.y();
    }
    // Nothing red outside the corners: the edges and the centre stretched blue.
    const QImage middle = shot.copy(10, 10, 70, 40);
    EXPECT_TRUE(box(middle, reddish).isNull());
    EXPECT_EQ(box(shot.copy(10, 0, 70, 60), reddish), QRect());

    // A plain picture of the same pixels stretches its corners.
    view.setImage(picture);
    EXPECT_TRUE(near(box(render(view).copy(0, 0, 45, 30), reddish), QRect(0, 0, 30, 20)));
}

// --- animated pictures -------------------------------------------------------

TEST(TqKitImageTest, AnAnimatedPictureKeepsItsFramesAndDurations) {
    const TqKitImage image = TqKitImage::animatedImageFromData(gifBytes({1, 2, 3}, 10, 3));
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.isAnimated());
    ASSERT_EQ(image.totalImageFrames(), 3u);
    EXPECT_EQ(image.animationLoopCount(), 3u);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(QColor(image.cacheFrames()[i].image.pixel(1, 1)), colours[i]);
        EXPECT_DOUBLE_EQ(image.cacheFrames()[i].duration, 0.1);
    }
    // A delay no viewer honours stands for a tenth of a second.
    const TqKitImage fast = TqKitImage::animatedImageFromData(gifBytes({1, 2}, 0));
    ASSERT_EQ(fast.totalImageFrames(), 2u);
    EXPECT_DOUBLE_EQ(fast.cacheFrames()[0].duration, 0.1);
}

TEST(TqKitImageTest, BrokenOversizedAndStillPictures) {
    // Broken: not a picture at all, or a GIF cut short in its header.
    EXPECT_TRUE(TqKitImage::animatedImageFromData("not a picture").isNull());
    EXPECT_TRUE(TqKitImage::animatedImageFromData(gifBytes({1, 2}, 10).left(20)).isNull());
    EXPECT_TRUE(TqKitImage::animatedImage(QStringLiteral("/nonexistent/file.gif")).isNull());
    // Oversized: its header claims 30000 × 30000 pixels.
    EXPECT_TRUE(
        TqKitImage::animatedImageFromData(gifBytes({1, 2}, 10, 0, QSize(4, 4), QSize(30000, 30000)))
            .isNull());
    // Still: a PNG is marked animated but has no frames.
    const TqKitImage image = TqKitImage::animatedImageFromData(png(Qt::red));
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.isAnimated());
    EXPECT_EQ(image.totalImageFrames(), 0u);
}

// A shown window holding one image view inside a panel.
class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(100, 100);
        view_ = new TqKitImageView(window_.get());
        view_->setGeometry(10, 10, 40, 40);
        ASSERT_TRUE(tqUiShowWindow(*window_));
    }
    void TearDown() override {
        window_.reset();
        tqUiDrain();
    }

    // The colour shown in the view's middle.
    QColor shown() const {
        const QImage& contents = view_->displayedContents();
        return contents.isNull() ? QColor() : QColor(contents.pixel(1, 1));
    }

    std::unique_ptr<QWidget> window_;
    TqKitImageView* view_ = nullptr;
};

TEST_F(PlaybackTest, FramesPlayInOrderAndLoopForEverWhileVisible) {
    TqScopedVirtualClock clock;
    view_->setImage(TqKitImage::animatedImageFromData(gifBytes({1, 2, 3}, 10, 1)));
    tqUiDrain();  // its first drawing starts playback
    ASSERT_TRUE(view_->isAnimationRunning());
    std::vector<QColor> seen{shown()};
    for (int i = 0; i < 7; ++i) {
        clock->advance(100ms);
        seen.push_back(shown());
    }
    const std::vector<QColor> expected{Qt::red,   Qt::green, Qt::blue, Qt::red,
                                       Qt::green, Qt::blue,  Qt::red,  Qt::green};
    EXPECT_EQ(seen, expected);
    // Between two frames nothing changes.
    clock->advance(50ms);
    EXPECT_EQ(shown(), QColor(Qt::green));
}

TEST_F(PlaybackTest, HidingPausesAtTheFrameAndShowingResumesThere) {
    TqScopedVirtualClock clock;
    view_->setImage(TqKitImage::animatedImageFromData(gifBytes({1, 2, 3}, 10)));
    tqUiDrain();
    clock->advance(100ms);
    ASSERT_EQ(view_->currentFrame(), 1u);
    view_->hide();
    clock->advance(1s);
    EXPECT_EQ(view_->currentFrame(), 1u);
    view_->show();
    clock->advance(100ms);  // the next check finds it visible and shows frame 1 again
    EXPECT_EQ(view_->currentFrame(), 1u);
    EXPECT_EQ(shown(), QColor(Qt::green));
    clock->advance(100ms);
    EXPECT_EQ(view_->currentFrame(), 2u);
}

TEST_F(PlaybackTest, ANewPictureStopsPlaybackAndShowsItself) {
    TqScopedVirtualClock clock;
    view_->setImage(TqKitImage::animatedImageFromData(gifBytes({1, 2, 3}, 10)));
    tqUiDrain();
    clock->advance(100ms);
    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(Qt::yellow);
    view_->setImage(still);
    EXPECT_FALSE(view_->isAnimationRunning());
    EXPECT_EQ(shown(), QColor(Qt::yellow));
    clock->advance(1s);
    tqUiDrain();
    EXPECT_EQ(shown(), QColor(Qt::yellow));
    EXPECT_EQ(clock->pendingCount(), 0u);

    // Broken and oversized pictures show nothing; a still one shows still.
    view_->setImage(TqKitImage::animatedImageFromData("broken"));
    tqUiDrain();
    EXPECT_TRUE(view_->displayedContents().isNull());
    view_->setImage(TqKitImage::animatedImageFromData(png(Qt::red)));
    tqUiDrain();
    EXPECT_FALSE(view_->isAnimationRunning());
    EXPECT_EQ(shown(), QColor(Qt::red));
}

TEST_F(PlaybackTest, AFadeRunsOnceWhenAsked) {
    QImage one(4, 4, QImage::Format_RGB32);
    one.fill(Qt::red);
    QImage two(4, 4, QImage::Format_RGB32);
    two.fill(Qt::blue);
    view_->setImage(one);
    view_->displayAnimated();
    view_->setImage(two);
    EXPECT_TRUE(view_->isFadingContents());
    EXPECT_FALSE(view_->animatesContents());  // back to what it was
    ASSERT_TRUE(tqUiRunUntil([&] { return !view_->isFadingContents(); }));
    view_->setImage(one);
    EXPECT_FALSE(view_->isFadingContents());

    view_->setAnimatesContents(true);
    view_->setImage(two);
    EXPECT_TRUE(view_->isFadingContents());
    EXPECT_TRUE(view_->animatesContents());
}

}  // namespace
