/*
 * Tests a button that shows a picture named by a resource id or a URL. The button asks an image
 * source, the answer is decoded on a worker, and the button then shows the result and reports it
 * to the callback. A fake source holds image requests open, so a test picks the order and content
 * of the answers, and has to wait with settle() before it looks at a decoded picture. The later
 * tests leave loading aside and compare drawn pixels and mouse handling.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QBackingStore>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Controls/TqPaintCache.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqTableCellView.h"
#include "uisupport/TqThumbnailRig.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// A resource bus that keeps every request until the test answers it.
class FakeSource final : public TqResImageSource {
public:
    struct Pending {
        std::string key;
        ImageCallback cb;
    };

    // Only the key and the callback are kept; the flag and the organisation play no part in these
    // tests.
    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback cb) override {
        asked.push_back(key);
        pending.push_back({key, std::move(cb)});
    }
    void getResourceInfo(const std::string& resId, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        // Logged with a prefix, so that a query for information and a request for the picture of
        // the same id can be told apart in the order of calls.
        asked.push_back("info:" + resId);
        const bool onDisk = onDiskIds.count(resId) != 0;
        TqModelResourceInfo info;
        info.resourceId = resId;
        // Answered inside the call, unlike the pictures, so the request that depends on it is
        // already in the log when setResourceId() returns.
        cb(onDisk ? std::optional<TqModelResourceInfo>(info) : std::nullopt, onDisk);
    }
    void getImageFromUrl(const std::string& url, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback cb) override {
        asked.push_back("url:" + url);
        // Held without the URL; a test answers by position, 0 being the oldest.
        urlPending.push_back(std::move(cb));
    }

    // Answers the oldest request of `key` with `picture`.
    void answer(const std::string& key, std::optional<TqResourceImage> picture) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->key == key) {
                // The callback is moved out and its entry erased before it runs, because it may
                // ask for another picture. That would append to pending and invalidate the
                // iterator.
                ImageCallback cb = std::move(it->cb);
                pending.erase(it);
                cb(std::move(picture));
                return;
            }
        }
        // Answering a key that is not open fails the test, so each answer also proves that the
        // request was made by then.
        ADD_FAILURE() << "no request of " << key;
    }

    // The full log in order of asking; an answer removes an entry from pending but never from
    // here.
    std::vector<std::string> asked;
    std::deque<Pending> pending;
    std::vector<UrlImageCallback> urlPending;
    // Ids whose full copy counts as being on disk. Fill it before setResourceId(), which is when
    // the query is answered.
    std::set<std::string> onDiskIds;
};

// Packs an image as the bytes of an encoded file, so that the button has to decode it as it would
// a real answer. The size is left unset.
TqResourceImage encoded(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    TqResourceImage picture;
    picture.path = "/nowhere/picture";
    picture.bytes = std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
    return picture;
}

// One colour throughout, so pixel (0, 0) identifies the picture after any scaling, and PNG keeps
// that colour exactly.
TqResourceImage solidResource(QColor color, QSize size = {8, 8}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return encoded(image);
}

// A 1 × 1 GIF.
TqResourceImage gifResource() {
    static const unsigned char bytes[] = {
        'G', 'I',  'F',  '8',  '9', 'a',  1, 0, 1, 0,   0x80, 0, 0,   0, 0,
        0,   0xff, 0xff, 0xff, '!', 0xf9, 4, 1, 0, 0,   0,    0, ',', 0, 0,
        0,   0,    1,    0,    1,   0,    0, 2, 2, 'D', 1,    0, ';'};
    TqResourceImage picture;
    picture.bytes = std::make_shared<const tq::Bytes>(std::begin(bytes), std::end(bytes));
    return picture;
}

QImage defaultImage() {
    // Made once and shared: copies of a QImage keep its cacheKey() until one is changed, so
    // comparing keys tells whether the button holds this very image and not one that looks the
    // same.
    static const QImage image = [] {
        QImage made(4, 4, QImage::Format_ARGB32);
        made.fill(Qt::gray);
        return made;
    }();
    return image;
}

using Heard = std::vector<std::pair<std::string, bool>>;

// Members are destroyed in reverse order, so the button goes before the source it points to and
// before the thumbnail rig. Keep the button declared after both.
struct Rig {
    TqThumbnailRig thumbnails;
    FakeSource source;
    TqButtonResImage button;
    Heard heard;

    Rig() {
        button.setImageSource(&source);
        // The frame decides the size pictures are decoded at, so it is fixed before a test sets an
        // id.
        button.resize(50, 50);
    }
    // Notes the key and whether a size came with it; a failed load is heard with no size and so as
    // false. It captures the rig, which has to outlive the callbacks still open.
    TqButtonResImage::DownloadCallback recorder() {
        return [this](const std::string& key, std::optional<QSize> size) {
            heard.emplace_back(key, size.has_value());
        };
    }
    // Answers the oldest request of `key` and waits for its thumbnail.
    void answer(const std::string& key, std::optional<TqResourceImage> picture) {
        source.answer(key, std::move(picture));
        thumbnails.settle();
    }
    // Needs a picture on the button: there is no pixel (0, 0) in an empty image.
    QRgb shownColour() const { return button.image().pixel(0, 0); }
};

TEST(TqButtonResImage, LaterIdWinsAndTheOlderAnswerIsDroppedWithItsCallback) {
    Rig rig;
    rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
    rig.button.setResourceId("B", "_96", defaultImage(), nullptr, rig.recorder());
    EXPECT_EQ(rig.button.resourceId(), "B_96");
    // The newer request is answered first, so the red answer arrives last and would replace the
    // blue picture if arrival order decided.
    rig.answer("B_96", solidResource(Qt::blue));
    rig.answer("A_96", solidResource(Qt::red));
    EXPECT_EQ(rig.shownColour(), QColor(Qt::blue).rgb());
    EXPECT_EQ(rig.heard, (Heard{{"B_96", true}}));
}

TEST(TqButtonResImage, KeysAskedFor) {
    struct Case {
        const char* id;
        const char* suffix;
        bool gif;
        const char* key;
    };
    // An id may bring a size suffix of its own, which is replaced and not added to: abc_300 with
    // _96 asks for abc_96, not abc_300_96. For a GIF the bare abc is asked, without either suffix.
    const Case cases[] = {
        {"abc", "_96", false, "abc_96"},
        {"abc_300", "_96", false, "abc_96"},
        {"abc_300", "_96", true, "abc"},
        {"abc", "", false, "abc"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.button.setIsGif(c.gif);
        rig.button.setResourceId(c.id, c.suffix, defaultImage(), nullptr);
        EXPECT_EQ(rig.source.asked, std::vector<std::string>{c.key}) << c.id << c.suffix;
    }
    Rig rig;
    // An empty id puts the default up at once, with no request and no callback.
    rig.button.setResourceId("", "_96", defaultImage(), nullptr, rig.recorder());
    EXPECT_TRUE(rig.source.asked.empty());
    EXPECT_TRUE(rig.heard.empty());
    EXPECT_EQ(rig.button.image().cacheKey(), defaultImage().cacheKey());
}

TEST(TqButtonResImage, SameKeyIsAskedOnceItsPictureCame) {
    Rig rig;
    rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
    rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
    EXPECT_EQ(rig.source.asked.size(), 2u);  // still on the default: both ask
    // Both requests are for the key the button still wants, so unlike an outdated answer each one
    // reaches its callback.
    rig.answer("A_96", solidResource(Qt::red));
    rig.answer("A_96", solidResource(Qt::red));
    EXPECT_EQ(rig.heard, (Heard{{"A_96", true}, {"A_96", true}}));
    // The picture of this key is now shown, so the log stays at two requests.
    rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
    EXPECT_EQ(rig.source.asked.size(), 2u);
}

TEST(TqButtonResImage, HighQualityPath) {
    // Full copy on disk: the full picture, no thumbnail; the callback once.
    {
        Rig rig;
        rig.button.setIsHighQuality(true);
        rig.source.onDiskIds = {"A"};
        rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
        rig.answer("A", solidResource(Qt::green));
        EXPECT_EQ(rig.source.asked, (std::vector<std::string>{"info:A", "A"}));
        EXPECT_EQ(rig.shownColour(), QColor(Qt::green).rgb());
        EXPECT_EQ(rig.heard, (Heard{{"A", true}}));
    }
    // Full copy on disk that cannot be read: the thumbnail with the callback.
    {
        Rig rig;
        rig.button.setIsHighQuality(true);
        rig.source.onDiskIds = {"A"};
        rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
        rig.answer("A", std::nullopt);
        // Works only because the failed full picture made the button ask for the thumbnail; before
        // that there is no open A_96. The failure itself is not heard.
        rig.answer("A_96", solidResource(Qt::red));
        EXPECT_EQ(rig.source.asked, (std::vector<std::string>{"info:A", "A", "A_96"}));
        EXPECT_EQ(rig.shownColour(), QColor(Qt::red).rgb());
        EXPECT_EQ(rig.heard, (Heard{{"A_96", true}}));
    }
    // Not on disk: the thumbnail first (heard), then the full picture
    // (not heard).
    {
        Rig rig;
        rig.button.setIsHighQuality(true);
        rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
        rig.answer("A_96", solidResource(Qt::red));
        EXPECT_EQ(rig.shownColour(), QColor(Qt::red).rgb());
        // The full picture is asked for after the thumbnail's answer, and replaces it without a
        // second callback.
        rig.answer("A", solidResource(Qt::green));
        EXPECT_EQ(rig.source.asked, (std::vector<std::string>{"info:A", "A_96", "A"}));
        EXPECT_EQ(rig.shownColour(), QColor(Qt::green).rgb());
        EXPECT_EQ(rig.heard, (Heard{{"A_96", true}}));
    }
    // Not on disk and no thumbnail: the full picture with the callback.
    {
        Rig rig;
        rig.button.setIsHighQuality(true);
        rig.button.setResourceId("A", "_96", defaultImage(), nullptr, rig.recorder());
        rig.answer("A_96", std::nullopt);
        rig.answer("A", solidResource(Qt::green));
        // The missing thumbnail is heard as false, so the callback is not used up and the full
        // picture is heard as well.
        EXPECT_EQ(rig.heard, (Heard{{"A_96", false}, {"A", true}}));
        EXPECT_EQ(rig.shownColour(), QColor(Qt::green).rgb());
    }
}

TEST(TqButtonResImage, AnimatedPictureChildGoesWithTheNextDefault) {
    Rig rig;
    rig.button.setIsGif(true);
    rig.button.setResourceId("G", "_96", defaultImage(), nullptr);
    rig.answer("G", gifResource());
    // The animation plays in a child label that covers the button, while the button's own image is
    // empty so that no still picture lies beneath it.
    QLabel* child = rig.button.animationView();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->property(TqButtonResImage::kTagProperty).toInt(),
              TqButtonResImage::kAnimationTag);
    EXPECT_EQ(child->geometry(), rig.button.rect());
    EXPECT_TRUE(rig.button.image().isNull());

    rig.button.setResourceId("H", "_96", defaultImage(), nullptr);
    // No answer for H has been given yet: the child goes as soon as the new default is put up, not
    // when the next picture comes.
    EXPECT_EQ(rig.button.animationView(), nullptr);
    EXPECT_EQ(rig.button.image().cacheKey(), defaultImage().cacheKey());
}

TEST(TqButtonResImage, BrokenPictureKeepsTheDefault) {
    Rig rig;
    rig.button.setResourceId("A", "", defaultImage(), nullptr, rig.recorder());
    TqResourceImage broken;
    broken.bytes = std::make_shared<const tq::Bytes>(tq::Bytes{0x89, 'P', 'N', 'G', 0, 1, 2});
    rig.answer("A", broken);
    EXPECT_EQ(rig.button.image().cacheKey(), defaultImage().cacheKey());
    // The default is on show both while loading and after a failure, so the image alone cannot
    // tell them apart; the state can.
    EXPECT_EQ(rig.button.loadState(), TqButtonResImage::LoadState::kFailed);
    EXPECT_EQ(rig.heard, (Heard{{"A", false}}));
}

TEST(TqButtonResImage, UrlPictures) {
    Rig rig;
    rig.button.setImageUrl("https://example.org/a.png", defaultImage(), nullptr, rig.recorder());
    rig.button.setImageUrl("https://example.org/b.png", defaultImage(), nullptr, rig.recorder());
    ASSERT_EQ(rig.source.urlPending.size(), 2u);
    rig.source.urlPending[0]("/images/a", solidResource(Qt::red));  // older: dropped
    EXPECT_EQ(rig.button.image().cacheKey(), defaultImage().cacheKey());
    rig.source.urlPending[1]("/images/b", solidResource(Qt::blue));
    rig.thumbnails.settle();
    EXPECT_EQ(rig.shownColour(), QColor(Qt::blue).rgb());
    // What is heard is the path that came with the answer, not the URL that was asked for.
    EXPECT_EQ(rig.heard, (Heard{{"/images/b", true}}));

    rig.button.setImageUrl("", defaultImage(), nullptr);
    EXPECT_EQ(rig.button.resourceUrl(), "");
    EXPECT_EQ(rig.button.image().cacheKey(), defaultImage().cacheKey());
}

TEST(TqButtonResImage, PicturesAreDecodedOnAWorkerAtTheSizeTheyAreDrawn) {
    struct Case {
        const char* name;
        bool fill;
        QSize frame;
        QSize made;
    };
    // For a 1000 x 500 picture in a 50 x 50 frame, fitting inside scales by 50 / 1000 and gives 50
    // x 25, while covering scales by 50 / 500 and gives 100 x 50. A 2000 x 2000 frame would allow
    // a factor of 2, but the factor stops at 1.
    const Case cases[] = {
        {"inside", false, {50, 50}, {50, 25}},
        {"covering", true, {50, 50}, {100, 50}},
        {"never enlarged", false, {2000, 2000}, {1000, 500}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.button.resize(c.frame);
        rig.button.setIsAspectFill(c.fill);
        rig.button.setResourceId("A", "", defaultImage(), nullptr, rig.recorder());
        // Answered through the source and not the rig, which would also wait: the button has to be
        // seen still loading between the answer and the finished decode.
        rig.source.answer("A", solidResource(Qt::red, {1000, 500}));
        EXPECT_EQ(rig.button.loadState(), TqButtonResImage::LoadState::kLoading) << c.name;
        rig.thumbnails.settle();
        EXPECT_EQ(rig.button.image().size(), c.made) << c.name;
        EXPECT_EQ(rig.thumbnails.decodes(), 1) << c.name;
        EXPECT_EQ(rig.heard, (Heard{{"A", true}})) << c.name;
    }

    // A frame that grows past the thumbnail gets it made again.
    Rig rig;
    // Qt holds back the resize event of a hidden widget, so the button must be shown for the
    // resize below to reach it.
    rig.button.show();
    rig.button.setResourceId("A", "", defaultImage(), nullptr);
    rig.answer("A", solidResource(Qt::red, {1000, 500}));
    rig.button.resize(200, 200);
    // Finds an open request only because the larger frame asked again. The new thumbnail is scaled
    // by 200 / 1000, hence 200 x 100 and a second decode.
    rig.answer("A", solidResource(Qt::red, {1000, 500}));
    EXPECT_EQ(rig.button.image().size(), QSize(200, 100));
    EXPECT_EQ(rig.thumbnails.decodes(), 2);
}

TEST(TqButtonResImage, AButtonMadeAgainTakesThePictureFromTheCacheWithoutAskingOrDecoding) {
    Rig rig;
    rig.button.setIsHighQuality(true);
    rig.button.setResourceId("A", "_300", defaultImage(), nullptr, rig.recorder());
    rig.answer("A_300", solidResource(Qt::red, {300, 300}));
    rig.answer("A", solidResource(Qt::green, {3000, 3000}));
    ASSERT_EQ(rig.shownColour(), QColor(Qt::green).rgb());
    const int decodes = rig.thumbnails.decodes();
    const auto asked = rig.source.asked.size();

    // The row's bubble built again: a new button of the same frame.
    TqButtonResImage again;
    // The same source, frame, quality and id as the first button, so that nothing but the button
    // itself is new.
    again.setImageSource(&rig.source);
    again.resize(50, 50);
    again.setIsHighQuality(true);
    Heard heard;
    again.setResourceId("A", "_300", defaultImage(), nullptr,
                        [&heard](const std::string& key, std::optional<QSize> size) {
                            // The size reported is the picture's own 3000 x 3000, even though the
                            // frame is only 50 x 50.
                            heard.emplace_back(key, size == QSize(3000, 3000));
                        });
    // Checked straight after setResourceId(), with no answer given and no wait, so the picture can
    // only have come from the cache.
    EXPECT_EQ(again.loadState(), TqButtonResImage::LoadState::kShown);
    EXPECT_EQ(again.image().pixel(0, 0), QColor(Qt::green).rgb());
    EXPECT_EQ(heard, (Heard{{"A", true}}));
    EXPECT_EQ(rig.source.asked.size(), asked);
    // Gives a decode that was started needlessly the time to finish and show in the count.
    rig.thumbnails.settle();
    EXPECT_EQ(rig.thumbnails.decodes(), decodes);
}

TEST(TqButtonResImage, APictureBeyondTheDecodingLimitShowsTheFailedStateWithoutADecode) {
    // A PNG header that claims 20000 x 20000 pixels, and nothing after it.
    const unsigned char header[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,
                                    13,   'I',  'H', 'D', 'R',  0,    0,    0x4e, 0x20, 0,    0,
                                    0x4e, 0x20, 8,   6,   0,    0,    0,    0xe3, 0x70, 0x46, 0x39};
    // The size is known either from the answer or only from the bytes, and both have to lead to
    // the refusal.
    for (const bool sourceReadTheHeader : {false, true}) {
        Rig rig;
        rig.button.setResourceId("A", "", defaultImage(), nullptr, rig.recorder());
        TqResourceImage huge;
        huge.bytes = std::make_shared<const tq::Bytes>(std::begin(header), std::end(header));
        if (sourceReadTheHeader) {
            huge.size = {20000, 20000};  // as the resource bus reads it
        }
        rig.answer("A", huge);
        EXPECT_EQ(rig.button.loadState(), TqButtonResImage::LoadState::kFailed);
        EXPECT_EQ(rig.button.image().cacheKey(), defaultImage().cacheKey());
        EXPECT_EQ(rig.heard, (Heard{{"A", false}}));
        // Refused before decoding: at four bytes a pixel, 20000 x 20000 would need 1.6 billion
        // bytes.
        EXPECT_EQ(rig.thumbnails.decodes(), 0);
    }
}

TEST(TqButtonResImage, AspectFillDrawsTheCentredSquare) {
    // The square takes the shorter side and is centred along the longer one: for 200 x 100 it is
    // 100 wide from x = (200 - 100) / 2 = 50, and for 100 x 300 it starts at y = 100.
    EXPECT_EQ(TqButtonResImage::aspectFillSource({200, 100}, {50, 50}), QRectF(50, 0, 100, 100));
    EXPECT_EQ(TqButtonResImage::aspectFillSource({100, 300}, {50, 50}), QRectF(0, 100, 100, 100));

    // Red, green, blue in thirds across a 300 × 100 picture: only green
    // shows in the square frame.
    QImage wide(300, 100, QImage::Format_ARGB32);
    QPainter painter(&wide);
    painter.fillRect(0, 0, 100, 100, Qt::red);
    painter.fillRect(100, 0, 100, 100, Qt::green);
    painter.fillRect(200, 0, 100, 100, Qt::blue);
    painter.end();

    TqButtonResImage button;
    button.resize(50, 50);
    button.setIsAspectFill(true);
    button.setImage(wide);
    const QImage shot = button.grab().toImage();
    // Near two opposite corners and in the middle, so a shifted or wider source would let red or
    // blue in. The points are scaled because the shot is in device pixels.
    for (const QPoint point : {QPoint(1, 1), QPoint(25, 25), QPoint(48, 48)}) {
        EXPECT_EQ(shot.pixelColor(point * shot.devicePixelRatio()), QColor(Qt::green)) << point.x();
    }
    button.setImage(QImage());
    button.grab();  // nothing to draw, nothing fails
}

// Counts pixels that are not exactly equal. The size is taken from a, so b must be at least as
// large.
int buttonDifferingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

// Every pixel of a picture differs from its neighbours, so that a copy off
// by one pixel, a blend or a scaling shows.
QImage buttonNoisePicture(QSize size, QImage::Format format) {
    QImage picture(size, format);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Outside RGB32 the alpha runs from 60 to 249, so no pixel is fully opaque and the
            // picture cannot be drawn as a plain copy. For the colours, (1, 0) gives 37, 5, 0 and
            // (0, 1) gives 11, 29, 0.
            const int alpha = format == QImage::Format_RGB32 ? 255 : 60 + (x * 7 + y * 3) % 190;
            picture.setPixelColor(
                x, y,
                QColor((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, (x * y) % 256, alpha));
        }
    }
    return picture;
}

TEST(TqButtonResImage, AButtonItsCellCopiesShowsThePixelsItsOwnPaintDraws) {
    // A table cell over an olive window, holding a button beside a plain
    // view; the button drawn by its own paint (the reference) and, where its
    // paint is a copy, copied by the cell, or by its own paint without a
    // painter; in whole repaints, repaints of part of it and half out of
    // the window.
    QWidget window;
    window.resize(200, 150);
    window.setAutoFillBackground(true);
    QPalette olive = window.palette();
    olive.setColor(QPalette::Window, QColor(120, 130, 40));
    window.setPalette(olive);
    auto* cell = new TqTableCellView(&window);
    cell->setGeometry(window.rect());
    auto* button = new TqButtonResImage(cell);
    auto* plain = new QWidget(cell);
    plain->setGeometry(0, 140, 6, 8);
    ASSERT_TRUE(tqUiShowWindow(window));
    // Reads the window's backing store, which holds what the repaints left there; grab() would
    // draw everything afresh and hide a faulty copy. The cast relies on that store being a QImage,
    // and copy() detaches the result from later repaints.
    const auto screen = [&] {
        return static_cast<const QImage&>(*window.backingStore()->paintDevice())
            .copy(window.rect());
    };
    struct Case {
        const char* what;
        QSize picture;
        QImage::Format format;
        bool aspectFill;
        bool border;
        qreal radius;
        QRect frame;
        // Whether the paint is a copy (and the cell copies the button).
        bool copied;
    };
    const QImage::Format opaque = QImage::Format_RGB32;
    const QImage::Format clear = QImage::Format_ARGB32_Premultiplied;
    // A copy needs opaque pixels that land one to one on whole pixels. A 150 x 110 picture in a
    // 110 x 110 frame starts at x = 20 and can be copied; 61 x 60 in 60 x 60 would start at x =
    // 0.5 and cannot.
    const std::vector<Case> cases = {
        {"a thumbnail of the frame's size",
         {110, 110},
         opaque,
         true,
         true,
         0,
         {20, 10, 110, 110},
         true},
        {"the centred square of a wide one",
         {150, 110},
         opaque,
         true,
         true,
         0,
         {20, 10, 110, 110},
         true},
        {"the centred square of a tall one", {60, 80}, opaque, true, true, 0, {7, 3, 60, 60}, true},
        {"a square at half a pixel", {61, 60}, opaque, true, true, 0, {7, 3, 60, 60}, false},
        {"a picture of the frame's size", {50, 40}, opaque, false, true, 0, {30, 20, 50, 40}, true},
        {"without a border", {50, 40}, opaque, false, false, 0, {30, 20, 50, 40}, true},
        {"a thin button", {1, 30}, opaque, false, true, 0, {30, 20, 1, 30}, true},
        {"a smaller picture, centred", {30, 20}, opaque, false, true, 0, {30, 20, 50, 40}, false},
        {"a larger picture, scaled", {200, 200}, opaque, true, true, 0, {30, 20, 50, 50}, false},
        {"see-through pixels", {50, 40}, clear, false, true, 0, {30, 20, 50, 40}, false},
        {"rounded corners", {50, 40}, opaque, false, true, 6, {30, 20, 50, 40}, false},
        {"no picture, its border alone", {}, opaque, false, true, 0, {30, 20, 50, 40}, true},
        {"no picture, no border", {}, opaque, false, false, 0, {30, 20, 50, 40}, true},
        {"half above the window", {110, 110}, opaque, true, true, 0, {20, -50, 110, 110}, true},
        {"half beyond its right and bottom",
         {110, 110},
         opaque,
         true,
         true,
         0,
         {150, 100, 110, 110},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One button serves all the cases, so each property is set anew; otherwise a radius or
        // border would carry over into the next case.
        button->enableCornerRadius(c.radius);
        button->setInnderBorder(c.border);
        button->setIsAspectFill(c.aspectFill);
        button->setImage(c.picture.isEmpty() ? QImage() : buttonNoisePicture(c.picture, c.format));
        button->setGeometry(c.frame);
        // With pixel keeping off the button draws itself, which gives the reference for this case.
        TqPaintCache::setKeepingPixels(false);
        window.repaint();
        const QImage drawn = screen();
        TqPaintCache::setKeepingPixels(true);
        window.repaint();
        EXPECT_EQ(tq::isDrawnByParent(*button), c.copied);
        // Painted once more before comparing, so that the pixels also come from a repaint after
        // the cell has settled how the button is drawn.
        window.repaint();
        EXPECT_EQ(buttonDifferingPixels(screen(), drawn), 0);
        // Part of the button, as an update of a row beside it repaints (Qt's
        // own scaled drawing differs at the edges of such a part).
        if (c.copied) {
            window.repaint(QRect(c.frame.topLeft() + QPoint(1, 3), QSize(17, 9)));
            // Starts inside the button and can reach past it: in the frame (30, 20, 50, 40) it
            // spans x 54 to 93 while the button ends at 79. The whole window is compared, so
            // pixels spilt outside the button count too.
            window.repaint(QRect(c.frame.center(), QSize(40, 40)));
            EXPECT_EQ(buttonDifferingPixels(screen(), drawn), 0);
        }
        // The button's own paint: out of the cell.
        button->setParent(&window);
        // setParent() hides a widget, so it has to be shown again, here and after its return to
        // the cell.
        button->show();
        window.repaint();
        EXPECT_EQ(buttonDifferingPixels(screen(), drawn), 0);
        button->setParent(cell);
        // A widget given a new parent goes on top of its siblings; this puts it back beneath the
        // plain view, as at the start.
        button->lower();
        button->show();
    }
}

TEST(TqButtonResImage, ForwardedPressReachesTheParentNotTheButton) {
    struct Parent final : QWidget {
        int presses = 0;
        // Counts the press and does not pass it on, so a forwarded press ends here.
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } parent;
    parent.resize(100, 100);
    auto* button = new TqButtonResImage(&parent);
    button->setGeometry(10, 10, 40, 40);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(tqUiShowWindow(parent));
    TqUiPointer pointer(&parent);

    button->setMouseEventForward(true);
    pointer.click(button, QPoint(5, 5));
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(clicks, 0);

    button->setMouseEventForward(false);
    // Qt turns two quick presses on one spot into a double click, and the second click has to
    // arrive as a plain one.
    pointer.pause();
    pointer.click(button, QPoint(5, 5));
    // Still the one press forwarded earlier: this time the button kept it and reported a click.
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
