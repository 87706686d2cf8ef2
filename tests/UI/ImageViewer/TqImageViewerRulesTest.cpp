/*
 * Checks the viewer's rules without showing a window: the frame, the title, decode sizes, flicks,
 * proposed names, the fallbacks of a save, and the decoder on real files. Most tests run a table
 * of cases through one function and name the failing case in the message. The save and decode
 * tests work in a temporary folder that is removed with its QTemporaryDir; the save test borrows
 * the fake services' copyFile() to refuse chosen destinations while other copies really happen.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/ImageViewer/TqImageScrollView.h"
#include "UI/ImageViewer/TqImageViewerDecode.h"
#include "UI/ImageViewer/TqImageViewerFakes.h"
#include "UI/ImageViewer/TqImageViewerGeometry.h"
#include "UI/ImageViewer/TqImageViewerSave.h"

namespace viewer = tq::imageviewer;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that the bytes compare unchanged. A file that cannot be opened gives an empty
// string, which fails a comparison with expected content.
std::string viewerRulesReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TqImageViewerRulesTest, TheWindowTakesThePicturesSizeWithinTheScreenAboveTheFloor) {
    const QRect laptop(0, 0, 1440, 900);
    // A second screen left of and above the first one.
    const QRect second(-1920, -300, 1920, 1080);
    struct Case {
        const char* what;
        QSize picture;
        QRect screen;
        QRect frame;
    };
    // The frame is centred, at least 600 x 500 and at most nine tenths of the screen: 1296 x 810
    // on the laptop. A picture too large in both directions keeps its proportions instead: 4000 x
    // 3000 is limited by height, giving 810 * 4 / 3 = 1080 wide at x = (1440 - 1080) / 2 = 180.
    // The floor does not apply there, so 6000 x 1000 becomes 1296 x 216. On the second screen the
    // centring starts from its negative origin.
    for (const Case& c : std::vector<Case>{
             {"small: the floor", {100, 80}, laptop, {420, 200, 600, 500}},
             {"fits as it is", {800, 600}, laptop, {320, 150, 800, 600}},
             {"tall: the height's limit", {400, 2000}, laptop, {420, 45, 600, 810}},
             {"wide: the width's limit", {3000, 400}, laptop, {72, 200, 1296, 500}},
             {"larger both ways, the height passes more",
              {4000, 3000},
              laptop,
              {180, 45, 1080, 810}},
             {"larger both ways, the width passes more",
              {6000, 1000},
              laptop,
              {72, 342, 1296, 216}},
             {"small, on the second screen", {100, 80}, second, {-1260, -10, 600, 500}},
             {"larger both ways, on the second screen",
              {4000, 3000},
              second,
              {-1920 + 312, -300 + 54, 1296, 972}},
         }) {
        EXPECT_EQ(viewer::suitableWindowFrame(c.picture, c.screen), c.frame) << c.what;
    }
}

TEST(TqImageViewerRulesTest, TheTitleNamesTheSizeWidthFirst) {
    EXPECT_EQ(viewer::titleText("李娜", {640, 480}), QStringLiteral("李娜 640*480"));
    EXPECT_EQ(viewer::titleText("李娜", {}), QStringLiteral("李娜"));
    // The space belongs to the size, so it stays when the name is empty and goes when the size is.
    EXPECT_EQ(viewer::titleText("", {640, 480}), QStringLiteral(" 640*480"));
    EXPECT_EQ(viewer::titleText("", {}), QString());
}

TEST(TqImageViewerRulesTest, PicturesAreDecodedAtTheirDrawnSizeWithinThePixelBound) {
    // Drawn at a quarter on a plain screen, and on a screen of twice the
    // pixels; never above the picture.
    EXPECT_EQ(viewer::decodeSize({6000, 4000}, 0.25, 1), QSize(1500, 1000));
    EXPECT_EQ(viewer::decodeSize({6000, 4000}, 0.25, 2), QSize(3000, 2000));
    // Twice the pixels would ask for 600 x 400, more than the picture has.
    EXPECT_EQ(viewer::decodeSize({300, 200}, 1, 2), QSize(300, 200));
    // The full decode of 24 megapixels stays within 4096 x 4096 pixels, at
    // the eighths a JPEG decodes to directly (6/8: 7/8 would pass it).
    const QSize full = viewer::fullDecodeSize({6000, 4000});
    EXPECT_EQ(full, QSize(4500, 3000));
    // 4500 x 3000 is 13,500,000 pixels against a bound of 16,777,216; 7/8 would give 5250 x 3500,
    // or 18,375,000.
    EXPECT_LE(static_cast<qint64>(full.width()) * full.height(), viewer::kMaxDecodedPixels);
    // Past 64 times the bound nothing is decoded.
    EXPECT_TRUE(viewer::fullDecodeSize({40000, 30000}).isEmpty());
    // The bound is inclusive: a picture of exactly that many pixels keeps its size.
    EXPECT_EQ(viewer::fullDecodeSize({4096, 4096}), QSize(4096, 4096));
    EXPECT_EQ(viewer::decodeSize({6000, 4000}, 1, 1), full);
}

TEST(TqImageViewerRulesTest, AFlickIsTheStartOfAHorizontalRun) {
    struct Event {
        QPoint delta;
        Qt::ScrollPhase phase;
        std::uint64_t at;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<int> flicks;
    };
    // Without a phase, runs are told apart by the time between events or by a vertical event.
    const auto wheel = [](int dx, std::uint64_t at) {
        return Event{{dx, 0}, Qt::NoScrollPhase, at};
    };
    // A run flicks once, when its summed delta reaches 120 either way, and gives 0 otherwise. In
    // the swipe the sums are -30, -60, -90 and -130, so the fourth event gives -1 and the fifth
    // nothing more. In the mixed case 60 - 30 + 90 reaches exactly 120. A gap of 100 continues a
    // run, one of 900 starts another.
    for (const Case& c : std::vector<Case>{
             {"a notch of a horizontal wheel, once a run",
              {wheel(120, 0), wheel(120, 100), wheel(120, 1000)},
              {1, 0, 1}},
             {"a swipe's sum past a notch",
              {wheel(-30, 0), wheel(-30, 10), wheel(-30, 20), wheel(-40, 30), wheel(-90, 40)},
              {0, 0, 0, -1, 0}},
             {"mixed directions count by their sum",
              {wheel(60, 0), wheel(-30, 10), wheel(90, 20)},
              {0, 0, 1}},
             {"a vertical event ends the run",
              {wheel(120, 0), {{0, -120}, Qt::NoScrollPhase, 10}, wheel(120, 20)},
              {1, 0, 1}},
             {"a new phase starts a run",
              {{{120, 0}, Qt::ScrollBegin, 0},
               {{120, 0}, Qt::ScrollUpdate, 10},
               {{120, 0}, Qt::ScrollBegin, 20}},
              {1, 0, 1}},
             {"the momentum after a swipe flicks no more",
              {{{130, 0}, Qt::ScrollUpdate, 0}, {{200, 0}, Qt::ScrollMomentum, 10}},
              {1, 0}},
         }) {
        // The flick carries its run from one take() to the next, so each case needs its own.
        TqHorizontalFlick flick;
        std::vector<int> seen;
        for (const Event& event : c.events) {
            seen.push_back(flick.take(event.delta, event.phase, event.at));
        }
        EXPECT_EQ(seen, c.flicks) << c.what;
    }
}

TEST(TqImageViewerRulesTest, TheProposedNameIsTheAttachmentsNameOrItsIdWithAnExtension) {
    struct Case {
        std::optional<std::string> fileName;
        std::optional<std::string> resourceId;
        std::string mime;
        std::string proposed;
    };
    // The file name carries a size after a comma, which is cut off. A name without an extension
    // gets one from the MIME type, with .png for WebP; a missing or empty name gives way to the
    // resource id. The absolute path is reduced to its last part, while the relative one has its
    // slashes replaced by underscores, so neither result can name another folder.
    for (const Case& c : std::vector<Case>{
             {"报告图.png,12 KB", "r1", "image/png", "报告图.png"},
             {"合影,2.5 MB", "r1", "image/jpeg", "合影.jpg"},
             {"合影,2.5 MB", "r1", "image/jpg", "合影.jpg"},
             {"动图,1 KB", "r1", "image/gif", "动图.gif"},
             {"扫描,1 KB", "r1", "image/tiff", "扫描.tiff"},
             {"截图,1 KB", "r1", "image/bmp", "截图.bmp"},
             {"截图,1 KB", "r1", "image/x-ms-bmp", "截图.bmp"},
             {"贴图,1 KB", "r1", "image/webp", "贴图.png"},
             {"", "r9_300", "image/jpeg", "r9_300.jpg"},
             {std::nullopt, "r9", "image/png", "r9.png"},
             // A local picture's path, and a peer's name that would lead
             // elsewhere.
             {"/home/li/图片/海边.jpg,1 MB", "r1", "image/jpeg", "海边.jpg"},
             {"../../.bashrc,1 KB", "r1", "image/png", ".._.._.bashrc"},
         }) {
        TqModelAttachmentFile picture;
        picture.fileName = c.fileName;
        picture.resourceId = c.resourceId;
        picture.mimeType = c.mime;
        EXPECT_EQ(viewer::proposedSaveName(picture), c.proposed)
            << c.fileName.value_or("(none)") << " " << c.mime;
    }
}

TEST(TqImageViewerRulesTest, ASaveFallsBackToAFreeNameThenToTheDownloadFolder) {
    QTemporaryDir folder;
    const fs::path chosenFolder = fs::path(folder.path().toStdString()) / "chosen";
    const fs::path downloads = fs::path(folder.path().toStdString()) / "downloads";
    fs::create_directories(chosenFolder);
    fs::create_directories(downloads);
    const fs::path source = fs::path(folder.path().toStdString()) / "shown.png";
    tqviewertest::write(source, "the picture's bytes");
    const fs::path chosen = chosenFolder / "合影.png";
    const fs::path variant = chosenFolder / "合影(1).png";
    const fs::path inDownloads = downloads / "合影.png";
    const fs::path downloadsVariant = downloads / "合影(1).png";

    struct Case {
        const char* what;
        std::vector<fs::path> refused;
        std::optional<fs::path> written;
    };
    // Each row refuses one more destination than the row before, which pins the order in which
    // they are tried.
    for (const Case& c : std::vector<Case>{
             {"the chosen place, replacing what was there", {}, chosen},
             {"a free name beside it", {chosen}, variant},
             {"the download folder", {chosen, variant}, inDownloads},
             {"a free name in the download folder",
              {chosen, variant, inDownloads},
              downloadsVariant},
             {"nowhere", {chosen, variant, inDownloads, downloadsVariant}, std::nullopt},
         }) {
        // A variant written by an earlier case would no longer be a free name. Removing a path
        // that does not exist is no error.
        for (const fs::path& path : {chosen, variant, inDownloads, downloadsVariant}) {
            fs::remove(path);
        }
        // Something is already at the chosen place and in the download
        // folder, so that their free variants are other names.
        tqviewertest::write(chosen, "older");
        tqviewertest::write(inDownloads, "older");
        TqFakeImageViewerServices copier;
        for (const fs::path& path : c.refused) {
            copier.refuse(path);
        }
        const auto outcome = viewer::savePictureCopy(
            source, chosen, downloads, [&copier](const fs::path& from, const fs::path& to) {
                return copier.copyFile(from, to);
            });
        EXPECT_EQ(outcome.written, c.written) << c.what;
        // A save that wrote nothing does not count as elsewhere; the has_value() test also guards
        // the dereference.
        EXPECT_EQ(outcome.elsewhere, c.written.has_value() && *c.written != chosen) << c.what;
        if (c.written) {
            EXPECT_EQ(viewerRulesReadAll(*c.written), "the picture's bytes") << c.what;
        }
    }
}

TEST(TqImageViewerRulesTest, DecodesRefuseWhatIsNoPictureOrTooLargeAndShowAGifsFirstFrame) {
    QTemporaryDir folder;
    const fs::path dir = folder.path().toStdString();
    const auto decode = [](const std::string& path, QSize target = {}) {
        TqViewerDecodeRequest request;
        request.path = path;
        // The decoder passes in the picture's own size and gets back the size wanted; the default
        // QSize is empty and so asks for the full picture.
        request.target = [target](QSize picture) { return target.isEmpty() ? picture : target; };
        return viewer::decodePicture(request);
    };

    const auto corrupt = decode(tqviewertest::write(dir / "corrupt.png", "no picture at all"));
    EXPECT_TRUE(corrupt.image.isNull());
    EXPECT_EQ(corrupt.failure, TqViewerDecodeFailure::kUnreadable);
    EXPECT_EQ(decode((dir / "missing.png").string()).failure, TqViewerDecodeFailure::kUnreadable);

    // A header naming 3.6 gigapixels is refused before any decode; one of
    // 64 megapixels by the allocation limit of the decode itself.
    const auto vast =
        decode(tqviewertest::write(dir / "vast.png", tqviewertest::vastPngHeader(60000, 60000)));
    EXPECT_TRUE(vast.image.isNull());
    EXPECT_EQ(vast.failure, TqViewerDecodeFailure::kTooLarge);
    const auto large =
        decode(tqviewertest::write(dir / "large.bmp", tqviewertest::hugeBmpHeader(8000, 8000)),
               QSize(800, 800));
    // 8000 x 8000 is 64,000,000 pixels, well below 64 times the bound, so the size in the header
    // alone does not refuse it. The small target does not help either, and the failure is still
    // told apart from an unreadable file.
    EXPECT_TRUE(large.image.isNull());
    EXPECT_EQ(large.failure, TqViewerDecodeFailure::kTooLarge);

    const auto gif = decode(tqviewertest::write(dir / "two.gif", tqviewertest::twoFrameGif()));
    ASSERT_FALSE(gif.image.isNull());
    EXPECT_EQ(gif.pictureSize, QSize(1, 1));
    // The second frame is blue, so red proves that the first one was taken.
    EXPECT_EQ(QColor(gif.image.pixel(0, 0)), QColor(Qt::red));

    // A JPEG decoded at the size asked for, in the format painted as it is.
    const auto jpeg = decode(
        tqviewertest::write(dir / "photo.jpg",
                            tqviewertest::encoded(tqviewertest::picture({1200, 800}), "JPEG")),
        QSize(300, 200));
    // The result reports the file's own size beside the reduced image, here a quarter of it each
    // way.
    EXPECT_EQ(jpeg.pictureSize, QSize(1200, 800));
    EXPECT_EQ(jpeg.image.size(), QSize(300, 200));
    EXPECT_EQ(jpeg.image.format(), QImage::Format_RGB32);
}
