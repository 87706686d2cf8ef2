/*
 * Checks the thumbnail cache by asking for pictures under keys and comparing what comes back, how
 * many decodes ran and what stays held. PNGs are encoded in memory; the local-file test writes its
 * own into a temporary directory. A new request is answered later, so the tests turn the event
 * loop until nothing is pending before they read their counters. Where timing matters, a decoder
 * that blocks its thread keeps the work unfinished until the test releases it.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QIODevice>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "UI/NSUIControl/TqThumbnailCache.h"
#include "uisupport/TqThumbnailRig.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// With `noisy` false the loop condition fails at once and the picture stays one flat colour, which
// PNG packs into few bytes. The noise compresses badly, which the cut-short picture relies on.
std::shared_ptr<const tq::Bytes> thumbnailPng(QSize size, bool noisy = false) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (int y = 0; noisy && y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, y % 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
}

// Fit and last member are fixed, so two of these keys differ by resource or pixel size alone.
TqThumbnailKey thumbnailKeyOf(const std::string& resource, QSize pixels = {100, 100}) {
    return {resource, pixels, TqThumbnailFit::kInside, 1};
}

// Holds every decode until the test opens it.
class TqGatedThumbnailDecoder final : public TqThumbnailDecoder {
public:
    QImage decode(QIODevice& device, QSize pictureSize, QSize target) override {
        // Held through the decode as well, so decodes pass one at a time and the counter needs no
        // lock of its own. The wait gives the mutex up, which lets open() take it.
        std::unique_lock lock(mutex_);
        // The predicate also covers a gate opened before the decode got here; a bare wait would
        // then miss the notification and hang.
        opened_.wait(lock, [this] { return open_; });
        ++decodes;
        return standard_->decode(device, pictureSize, target);
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    int decodes = 0;  // read once the decodes are answered

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::shared_ptr<TqThumbnailDecoder> standard_ = TqThumbnailDecoder::standard();
};

// False when the wait ended with work still pending, hence the ASSERT around each call. The drain
// afterwards runs what the last answer posted.
bool thumbnailsSettled(TqThumbnailCache& cache) {
    const bool done = tqUiRunUntil([&cache] { return cache.pending() == 0; });
    tqUiDrain();
    return done;
}

}  // namespace

TEST(TqThumbnailCacheTest, ThumbnailsFitOrCoverTheFrameAndAreNeverEnlarged) {
    struct Case {
        QSize picture;
        QSize frame;
        TqThumbnailFit fit;
        QSize made;
    };
    // Inside takes the smaller scale, cover the larger: for 4000 x 3000 in 80 x 80 these are 0.02,
    // giving 80 x 60, and 80/3000, giving 106.7 rounded to 107 x 80. A scale above 1 leaves the
    // picture's size, and no side falls below 1, as 10000 x 10 shows.
    const Case cases[] = {
        {{4000, 3000}, {80, 80}, TqThumbnailFit::kInside, {80, 60}},
        {{4000, 3000}, {80, 80}, TqThumbnailFit::kCover, {107, 80}},
        {{3000, 4000}, {300, 300}, TqThumbnailFit::kInside, {225, 300}},
        {{600, 400}, {300, 200}, TqThumbnailFit::kInside, {300, 200}},
        {{120, 90}, {300, 300}, TqThumbnailFit::kInside, {120, 90}},
        {{120, 90}, {300, 300}, TqThumbnailFit::kCover, {120, 90}},
        {{10000, 10}, {80, 80}, TqThumbnailFit::kInside, {80, 1}},
        {{500, 500}, {0, 0}, TqThumbnailFit::kInside, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqThumbnailCache::targetSize(c.picture, c.frame, c.fit), c.made)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.frame.width() << "x"
            << c.frame.height();
    }
    // The limit is inclusive: 4096 x 4096 passes, one more column does not.
    EXPECT_TRUE(TqThumbnailCache::withinLimits({4096, 4096}));
    EXPECT_FALSE(TqThumbnailCache::withinLimits({4097, 4096}));
    EXPECT_FALSE(TqThumbnailCache::withinLimits({0, 10}));
}

TEST(TqThumbnailCacheTest, RequestsOfOneKeyShareOneDecodeAndAReceiverGoneHearsNothing) {
    auto decoder = std::make_shared<TqGatedThumbnailDecoder>();
    TqThumbnailCache cache(TqThumbnailCache::kStandardBudget, decoder);
    QObject kept;
    auto gone = std::make_unique<QObject>();
    int keptHeard = 0;
    int goneHeard = 0;
    const auto png = thumbnailPng({400, 200});
    cache.request(thumbnailKeyOf("a"), {png, {}}, &kept, [&](const TqThumbnail& made) {
        ++keptHeard;
        EXPECT_EQ(made.image.size(), QSize(100, 50));
        EXPECT_EQ(made.pictureSize, QSize(400, 200));
    });
    cache.request(thumbnailKeyOf("a"), {png, {}}, gone.get(),
                  [&](const TqThumbnail&) { ++goneHeard; });
    EXPECT_EQ(cache.pending(), 1);
    // Destroyed while the gate is still shut, so the answer is certain to come after its receiver
    // has gone.
    gone.reset();
    decoder->open();
    ASSERT_TRUE(thumbnailsSettled(cache));
    EXPECT_EQ(keptHeard, 1);
    EXPECT_EQ(goneHeard, 0);
    EXPECT_EQ(decoder->decodes, 1);

    // Made: found at once, and answered at once when asked again.
    ASSERT_TRUE(cache.find(thumbnailKeyOf("a")).has_value());
    // No event loop runs before the next check, so the callback must have been called inside
    // request().
    cache.request(thumbnailKeyOf("a"), {png, {}}, &kept, [&](const TqThumbnail&) { ++keptHeard; });
    EXPECT_EQ(keptHeard, 2);
    EXPECT_EQ(decoder->decodes, 1);
}

TEST(TqThumbnailCacheTest, TheBudgetDropsTheLeastRecentlyUsedThumbnail) {
    // Two 100 x 100 thumbnails fit, three do not.
    TqThumbnailCache cache(100 * 100 * 4 * 2 + 1000);
    QObject receiver;
    const auto png = thumbnailPng({100, 100});
    for (const char* name : {"a", "b"}) {
        cache.request(thumbnailKeyOf(name), {png, {}}, &receiver, [](const TqThumbnail&) {});
        // Settling after each request fixes the order of use: "a", then "b".
        ASSERT_TRUE(thumbnailsSettled(cache));
    }
    ASSERT_TRUE(cache.find(thumbnailKeyOf("a")).has_value());  // "b" is now the oldest used
    cache.request(thumbnailKeyOf("c"), {png, {}}, &receiver, [](const TqThumbnail&) {});
    ASSERT_TRUE(thumbnailsSettled(cache));
    EXPECT_TRUE(cache.find(thumbnailKeyOf("a")).has_value());
    EXPECT_FALSE(cache.find(thumbnailKeyOf("b")).has_value());
    EXPECT_TRUE(cache.find(thumbnailKeyOf("c")).has_value());
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_LE(cache.bytesHeld(), cache.budget());
    // A key of another size is another thumbnail.
    EXPECT_FALSE(cache.find(thumbnailKeyOf("a", {50, 50})).has_value());
}

TEST(TqThumbnailCacheTest, APictureThatDoesNotDecodeIsRememberedForEverySize) {
    auto decoder = std::make_shared<TqCountingThumbnailDecoder>();
    TqThumbnailCache cache(TqThumbnailCache::kStandardBudget, decoder);
    QObject receiver;
    // A whole header, then the pixels cut short.
    const auto whole = thumbnailPng({300, 300}, true);
    const auto cut = std::make_shared<const tq::Bytes>(
        whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(whole->size() / 2));
    bool failed = false;
    cache.request(thumbnailKeyOf("broken"), {cut, {}}, &receiver,
                  [&](const TqThumbnail& made) { failed = made.image.isNull(); });
    ASSERT_TRUE(thumbnailsSettled(cache));
    EXPECT_TRUE(failed);
    EXPECT_EQ(decoder->decodes.load(), 1);
    // This size was not requested before: the failure is found by resource, with the size read
    // from the header and no second decode.
    const auto again = cache.find(thumbnailKeyOf("broken", {40, 40}));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->image.isNull());
    EXPECT_EQ(again->pictureSize, QSize(300, 300));
    EXPECT_EQ(decoder->decodes.load(), 1);
}

TEST(TqThumbnailCacheTest, LocalFilesAreSizedFromTheirHeaderAndDecodedOnAWorker) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    {
        // The inner scope closes the file, so its bytes are on disk before the cache reads them.
        const auto bytes = thumbnailPng({640, 480});
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<qint64>(bytes->size()));
    }
    TqThumbnailRig rig;
    EXPECT_EQ(rig.cache.pictureSizeOfFile(png.toStdString()), QSize(640, 480));
    EXPECT_EQ(rig.cache.pictureSizeOfFile(dir.filePath(QStringLiteral("none.png")).toStdString()),
              std::nullopt);
    // Both size questions, for the present and the missing file, were answered without a decode.
    EXPECT_EQ(rig.decodes(), 0);

    QObject receiver;
    QSize made;
    // No bytes are given, just a path, so the picture is read from the file. 640 x 480 in 64 x 64
    // scales by 0.1 to 64 x 48.
    rig.cache.request(thumbnailKeyOf("file:" + png.toStdString(), {64, 64}),
                      {nullptr, png.toStdString()}, &receiver,
                      [&made](const TqThumbnail& thumbnail) { made = thumbnail.image.size(); });
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(made, QSize(64, 48));
    EXPECT_EQ(rig.decodes(), 1);
}
