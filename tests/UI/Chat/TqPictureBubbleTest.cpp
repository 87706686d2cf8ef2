/*
 * Checks how a chat bubble lays out, sizes, loads and re-measures picture messages, from none up
 * to a grid of ten. The helpers make PNG or BMP bytes, wrap attachments in a message row, then
 * measure and build a bubble for it. A TqFileBubbleRig in scope stands behind the bubble: it
 * records which picture keys are asked, holds known sizes by key and counts decodes. A test hands
 * in a picture with answer(), calls settle() so that decoding is done, and then looks at the
 * views, the row and the delegate.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>
#include <string>
#include <vector>

#include "Business/Resource/TqResourceBus.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "UI/Chat/TqFileBubbleFakes.h"
#include "UI/NSUIControl/TqImages.h"
#include "support/TqLogCapture.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Measuring and building must use the same width, since buildPicture gives the bubble the height
// that was measured for it.
constexpr int kPictureTableWidth = 640;

// The bytes sit behind a shared pointer to const, so copies of the result share one buffer; the
// cache test hands one picture to nine keys this way.
TqResourceImage pngOf(QSize size) {
    const QByteArray bytes = tqPngBytes(size);
    TqResourceImage picture;
    picture.bytes = std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
    return picture;
}

// A picture message of the attachments, received (direction 2) unless said.
std::shared_ptr<TqUserMsgUIModel> pictureRow(std::vector<TqModelAttachmentFile> attachments,
                                             std::int32_t sendingState = 0,
                                             std::int32_t direction = 2) {
    auto row = tqMessageRow(TqModelUserMessage::kContentFile, direction, "u2", "image/png");
    row->userMsg->sendingState = sendingState;
    // front() on an empty vector is undefined, hence the check. The id must be read before the
    // next statement, which moves the vector away.
    if (!attachments.empty()) {
        row->userMsg->attachmentResId = attachments.front().resourceId;
    }
    row->userMsg->setAttachmentFileList(std::move(attachments));
    return tqKeptRow(row);
}

// An empty path becomes the resource id plus .png, so r1 gives r1.png, a bare name under which the
// tests put no file. Tests that need a local file pass the full path from writeFile or writePng.
TqModelAttachmentFile pictureFile(const std::string& resId, const std::string& path = {}) {
    return TqModelAttachmentFile(path.empty() ? resId + ".png" : path, resId, "image/png");
}

// Owns the built bubble and finds the picture views inside it. The bubble gets the delegate as a
// plain pointer, so tests declare the delegate first and it is destroyed last.
struct Built {
    std::unique_ptr<TqBubbleView> bubble;
    TqPictureBubble* picture() const { return dynamic_cast<TqPictureBubble*>(bubble.get()); }
    std::vector<TqButtonResImage*> views() const {
        // Direct children only, so a button nested inside a picture view is not counted as a
        // picture.
        const auto found = picture()->ninePictureView()->findChildren<TqButtonResImage*>(
            QString(), Qt::FindDirectChildrenOnly);
        return {found.begin(), found.end()};
    }
    TqButtonResImage* viewTagged(int tag) const {
        for (auto* view : views()) {
            // A view without the property would read as 0, since an invalid QVariant converts to
            // 0, and would pass for the first picture.
            if (view->property(TqButtonResImage::kTagProperty).toInt() == tag) {
                return view;
            }
        }
        return nullptr;
    }
};

Built buildPicture(const std::shared_ptr<TqUserMsgUIModel>& row, TqFakeBubbleDelegate& delegate) {
    // Measuring comes first because it fills in the row's msgHeight, which the resize below reads,
    // and its displaySize, which the tests compare.
    TqBubbleView::calcHeightWithTableView(kPictureTableWidth, *row, nullptr, &delegate);
    Built built{std::unique_ptr<TqBubbleView>(
        TqBubbleView::bubbleViewWithTableView(row, delegate.conversation(), nullptr, &delegate))};
    built.bubble->resize(kPictureTableWidth, static_cast<int>(row->msgHeight));
    return built;
}

// A file of `bytes` in the folder.
std::string writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed open is reported but does not stop the helper; ASSERT cannot be used in a function
    // that returns a value. The file is closed, and so flushed, when it goes out of scope, before
    // the caller reads it.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path.toStdString();
}

std::string writePng(const QTemporaryDir& dir, const QString& name, QSize size) {
    const TqResourceImage png = pngOf(size);
    return writeFile(dir, name,
                     QByteArray(reinterpret_cast<const char*>(png.bytes->data()),
                                static_cast<qsizetype>(png.bytes->size())));
}

// The header of a BMP picture of that size and no pixels after it.
QByteArray bmpHeader(qint32 width, qint32 height) {
    // The size is claimed by the header alone: 5000 by 5000 makes a file of 54 + 64 = 118 bytes
    // that announces 25 million pixels.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // BMP fields are little-endian, while QDataStream writes big-endian unless told otherwise.
    // writeRawData puts the two letters without the length prefix that streaming a string would
    // add.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // The last 54 is the offset of the pixels, 14 bytes of file header plus the 40 of the info
    // header that follows. The first number is the whole file size, with the zero bytes appended
    // at the end.
    out << quint32(54 + 64) << quint16(0) << quint16(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0)
        << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    bytes.append(64, '\0');
    return bytes;
}

}  // namespace

// The longer side comes down to 300 and the other is scaled with it, fractions cut off: 1000x333
// has a factor of 0.3, giving 99.9 and so 99. A picture already within 300 by 300 keeps its size,
// as 120x90 does.
TEST(TqPictureBubble, FitsASinglePictureIntoTheBoxNeverEnlarging) {
    const std::vector<std::pair<QSizeF, QSizeF>> cases = {
        {{600, 400}, {300, 200}}, {{1000, 333}, {300, 99}}, {{120, 90}, {120, 90}},
        {{400, 600}, {200, 300}}, {{333, 1000}, {99, 300}}, {{300, 300}, {300, 300}},
        {{301, 10}, {300, 9}},    {{80, 80}, {80, 80}},
    };
    for (const auto& [given, fitted] : cases) {
        EXPECT_EQ(TqPictureBubble::fitSingle(given), fitted)
            << given.width() << "x" << given.height();
    }
}

// Cells are 80 with a gap of 8, three to a row, except that four pictures go two by two. Five make
// 3 * 80 + 2 * 8 = 256 by 2 * 80 + 8 = 168. Ten need a fourth row, 4 * 80 + 3 * 8 = 344.
TEST(TqPictureBubble, GridSizeByNumberOfPictures) {
    const std::vector<std::pair<int, QSizeF>> cases = {
        {2, {168, 80}},  {3, {256, 80}},  {4, {168, 168}}, {5, {256, 168}},  {6, {256, 168}},
        {7, {256, 256}}, {8, {256, 256}}, {9, {256, 256}}, {10, {256, 344}},
    };
    for (const auto& [count, size] : cases) {
        std::vector<TqModelAttachmentFile> pictures;
        for (int i = 0; i < count; ++i) {
            pictures.push_back(pictureFile("r" + std::to_string(i)));
        }
        // Works by being in scope, as nothing passes it to the bubble code. A new one for each
        // count keeps anything recorded for one grid from reaching the next.
        TqFileBubbleRig rig;
        EXPECT_EQ(TqPictureBubble::getNinePictureArray(*pictureRow(pictures), nullptr), size)
            << count;
    }
}

TEST(TqPictureBubble, NoAttachmentsGiveAnEmptyAreaAndOneErrorLine) {
    TqFileBubbleRig rig;
    // In place before the build, so that the one line allowed is counted over measuring and
    // building together.
    TqLogCapture log;
    TqFakeBubbleDelegate delegate;
    const auto row = pictureRow({});
    const Built built = buildPicture(row, delegate);
    EXPECT_EQ(row->displaySizeValue(), QSizeF(80, 80));
    EXPECT_TRUE(built.views().empty());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors().front().find("attachmentFileLis:"), std::string::npos);
}

// Origins step by 88, a cell plus its gap. Index 2 shows how the layouts differ: with four
// pictures it starts the second row at (0, 88), with five it ends the first at (176, 0).
TEST(TqPictureBubble, FourPicturesInTwoRowsOfTwoAndFiveInThreeAndTwo) {
    struct Case {
        int count;
        std::vector<QPoint> origins;
    };
    const std::vector<Case> cases = {
        {4, {{0, 0}, {88, 0}, {0, 88}, {88, 88}}},
        {5, {{0, 0}, {88, 0}, {176, 0}, {0, 88}, {88, 88}}},
    };
    for (const Case& c : cases) {
        TqFileBubbleRig rig;
        TqFakeBubbleDelegate delegate;
        std::vector<TqModelAttachmentFile> pictures;
        for (int i = 0; i < c.count; ++i) {
            pictures.push_back(pictureFile("r" + std::to_string(i)));
        }
        const Built built = buildPicture(pictureRow(pictures), delegate);
        ASSERT_EQ(built.views().size(), static_cast<std::size_t>(c.count));
        for (int i = 0; i < c.count; ++i) {
            // Found by tag, so each index is tied to its place whatever order the children have.
            auto* view = built.viewTagged(i);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->geometry(),
                      QRect(c.origins[static_cast<std::size_t>(i)], QSize(80, 80)))
                << c.count << " pictures, index " << i;
            EXPECT_TRUE(view->isAspectFill());
        }
        // A grid never re-measures its row, whatever its pictures' sizes.
        rig.services->pictures.answer("r0_300", pngOf({600, 400}));
        rig.thumbnails.settle();
        EXPECT_TRUE(delegate.asked.empty());
    }
}

// The plain key is asked when a valid local file exists or sendingState is 1 or -2; otherwise the
// _300 thumbnail is. A local file that is no readable picture counts as none, and a deleted
// attachment asks for nothing.
TEST(TqPictureBubble, ThumbnailSuffixByLocalFileAndSendingState) {
    QTemporaryDir dir;
    const std::string valid = writePng(dir, "valid.png", {64, 48});
    const std::string corrupt = writeFile(dir, "corrupt.png", "\x89PNG not really");
    struct Case {
        const char* name;
        std::string path;
        std::int32_t sendingState;
        bool deleted;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {"received, no local file", {}, 0, false, {"r1_300"}},
        {"sent, local file", valid, 0, false, {"r1"}},
        {"sent, corrupt local file", corrupt, 0, false, {"r1_300"}},
        {"sending, no local file", {}, 1, false, {"r1"}},
        {"failed, no local file", {}, -2, false, {"r1"}},
        {"deleted attachment", {}, 0, true, {}},
    };
    for (const Case& c : cases) {
        TqFileBubbleRig rig;
        TqFakeBubbleDelegate delegate;
        TqModelAttachmentFile attachment = pictureFile("r1", c.path);
        // Has to be set before pictureRow is called, which works on a copy of the attachment.
        attachment.deleted = c.deleted;
        const Built built = buildPicture(pictureRow({attachment}, c.sendingState), delegate);
        EXPECT_EQ(rig.services->pictures.asked, c.asked) << c.name;
    }
}

// The size is known while measuring, before the decoding has settled: 600x400 halves to 300x200.
// The row keeps the fitted size, the store the picture's own, under the plain key because the
// local file is used.
TEST(TqPictureBubble, AValidLocalFileIsShownAndSizesTheRowAndTheStore) {
    QTemporaryDir dir;
    const std::string path = writePng(dir, "sent.png", {600, 400});
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto row = pictureRow({pictureFile("r1", path)}, 0, 1);
    const Built built = buildPicture(row, delegate);
    EXPECT_EQ(row->displaySize, "{300, 200}");
    EXPECT_EQ(rig.services->displaySizes["r1"], "{600, 400}");
    ASSERT_EQ(built.views().size(), 1u);
    EXPECT_EQ(built.picture()->ninePictureView()->size(), QSize(300, 200));
    // Decoded on a worker at the size it is drawn, not at its own.
    rig.thumbnails.settle();
    EXPECT_EQ(built.views().front()->image().size(), QSize(300, 200));
    EXPECT_EQ(rig.thumbnails.decodes(), 1);
}

// Whatever the reason a file is refused, the row gets 80 by 80 and nothing goes into the store, so
// no later row is measured from a size that was not established.
TEST(TqPictureBubble, CorruptOrOversizedFilesKeepThePlaceholderSize) {
    QTemporaryDir dir;
    QFile large(dir.filePath("large.png"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write("\x89PNG\r\n\x1a\n");
    // One byte past the limit, the smallest length that exceeds it. resize() sets it without the
    // test having to write the bytes.
    ASSERT_TRUE(large.resize(static_cast<qint64>(TqResourceBus::kMaxImageBytes) + 1));
    large.close();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"corrupt", writeFile(dir, "corrupt.jpg", "\xff\xd8\xff garbage")},
        {"too many pixels", writeFile(dir, "huge.bmp", bmpHeader(5000, 5000))},
        {"too many bytes", large.fileName().toStdString()},
    };
    for (const auto& [name, path] : cases) {
        TqFileBubbleRig rig;
        EXPECT_EQ(TqPictureBubble::localPictureSize(path), std::nullopt) << name;
        EXPECT_EQ(
            TqPictureBubble::getNinePictureArray(*pictureRow({pictureFile("r1", path)}), nullptr),
            QSizeF(80, 80))
            << name;
        EXPECT_TRUE(rig.services->displaySizes.empty()) << name;
    }
}

// Follows one row from the 80x80 placeholder through the arrival of its thumbnail to the new
// layout. The arrival stores 600x400, puts the fitted 300x200 in the row and asks the delegate for
// one re-measure.
TEST(TqPictureBubble, AnUnknownPictureReMeasuresItsRowOnceThenTheStoreAnswers) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto row = pictureRow({pictureFile("r1")});
    const Built built = buildPicture(row, delegate);
    EXPECT_EQ(row->displaySize, "{80, 80}");

    rig.services->pictures.answer("r1_300", pngOf({600, 400}));
    rig.thumbnails.settle();
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"size"});
    EXPECT_EQ(row->displaySize, "{300, 200}");
    // Zero drops the height measured for the placeholder, which no longer matches the new
    // displaySize.
    EXPECT_EQ(row->msgHeight, 0);
    EXPECT_EQ(rig.services->displaySizes["r1_300"], "{600, 400}");

    // The table re-measures and rebuilds: the new size is laid out and no
    // second re-measure comes.
    TqBubbleView::calcHeightWithTableView(kPictureTableWidth, *row, nullptr, &delegate);
    built.bubble->reUpdateBubbleSize();
    EXPECT_EQ(built.picture()->ninePictureView()->size(), QSize(300, 200));
    EXPECT_EQ(built.views().front()->size(), QSize(300, 200));
    // The same answer again: the row already has the size this picture leads to, and asking once
    // more would only set off another round of measuring.
    rig.services->pictures.answer("r1_300", pngOf({600, 400}));
    rig.thumbnails.settle();
    EXPECT_EQ(delegate.asked.size(), 1u);

    // Another row of the same picture is measured from the store at once.
    const auto again = pictureRow({pictureFile("r1")});
    TqBubbleView::calcHeightWithTableView(kPictureTableWidth, *again, nullptr, &delegate);
    EXPECT_EQ(again->displaySize, "{300, 200}");
}

// 80x80 fits unchanged to 80x80, which the placeholder already has, so a re-measure would change
// nothing.
TEST(TqPictureBubble, APictureOfExactlyTheCellSizeIsNotReMeasured) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto row = pictureRow({pictureFile("r1")});
    const Built built = buildPicture(row, delegate);
    rig.services->pictures.answer("r1_300", pngOf({80, 80}));
    rig.thumbnails.settle();
    EXPECT_TRUE(delegate.asked.empty());
    EXPECT_TRUE(rig.services->displaySizes.empty());
    EXPECT_EQ(row->displaySize, "{80, 80}");
}

TEST(TqPictureBubble, AKnownSizeGetsNoLoadCallbackAndADownloadWithoutPictureChangesNothing) {
    TqFileBubbleRig rig;
    // Seeded before measuring, and under the plain id although the bubble will ask for r1_300. The
    // size is found all the same, and 1000x333 fits to 300x99.
    rig.services->displaySizes["r1"] = "{1000, 333}";
    TqFakeBubbleDelegate delegate;
    const auto row = pictureRow({pictureFile("r1")});
    const Built built = buildPicture(row, delegate);
    EXPECT_EQ(row->displaySize, "{300, 99}");
    // This picture would fit to 300x200, but the size from the store stands and the row does not
    // change.
    rig.services->pictures.answer("r1_300", pngOf({600, 400}));
    rig.thumbnails.settle();
    EXPECT_TRUE(delegate.asked.empty());

    const auto unknown = pictureRow({pictureFile("r2")});
    const Built other = buildPicture(unknown, delegate);
    rig.services->pictures.answer("r2_300", std::nullopt);
    EXPECT_TRUE(delegate.asked.empty());
    EXPECT_EQ(unknown->displaySize, "{80, 80}");
}

// Calls the handler directly, without pointer events. Picture 2 goes before 0, so the numbers must
// come from the view clicked and not from the order of the clicks.
TEST(TqPictureBubble, AClickReportsThePicturesIndex) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const Built built = buildPicture(
        pictureRow({pictureFile("r0"), pictureFile("r1"), pictureFile("r2"), pictureFile("r3")}),
        delegate);
    built.picture()->imageClicked(built.viewTagged(2));
    built.picture()->imageClicked(built.viewTagged(0));
    EXPECT_EQ(delegate.asked, (std::vector<std::string>{"image 2", "image 0"}));
}

TEST(TqPictureBubble, APointFindsThePictureUnderItForTheMenu) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const Built built = buildPicture(
        pictureRow({pictureFile("r0"), pictureFile("r1"), pictureFile("r2"), pictureFile("r3")}),
        delegate);
    for (const int index : {0, 1, 3}) {
        QWidget* view = built.viewTagged(index);
        // The index is looked up in the bubble's coordinates while the view sits in a container
        // inside it, so the centre is mapped up first.
        const QPoint centre = view->mapTo(built.picture(), view->rect().center());
        EXPECT_EQ(built.picture()->pictureIndexAt(centre), index);
    }
    // Over no picture the answer is nullopt and not 0, which would name the first picture.
    EXPECT_EQ(built.picture()->pictureIndexAt(QPoint(-5, -5)), std::nullopt);
}

TEST(TqPictureBubble, ARebuildRefillsTheSameContainer) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    const auto row = pictureRow({pictureFile("r0"), pictureFile("r1"), pictureFile("r2")});
    const Built built = buildPicture(row, delegate);
    QWidget* container = built.picture()->ninePictureView();
    // The bubble is already filled, so this fills it a second time. Three views afterwards, not
    // six, mean that the old ones are gone.
    built.bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    tqUiDrain();
    EXPECT_EQ(built.picture()->ninePictureView(), container);
    EXPECT_EQ(built.views().size(), 3u);
}

// The first bubble is destroyed at the end of the inner block, so the second can take its pictures
// only from the cache. It shows them as soon as it is built, without a settle() or a new request.
TEST(TqPictureBubble, ABubbleBuiltAgainTakesItsThumbnailsFromTheCacheAndDecodesNothing) {
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    std::vector<TqModelAttachmentFile> pictures;
    for (int i = 0; i < 9; ++i) {
        pictures.push_back(pictureFile("r" + std::to_string(i)));
    }
    const auto row = pictureRow(pictures);
    {
        const Built first = buildPicture(row, delegate);
        // Each picture's "_300" thumbnail, then the full picture over it.
        for (int i = 0; i < 9; ++i) {
            rig.services->pictures.answer("r" + std::to_string(i) + "_300", pngOf({300, 225}));
        }
        rig.thumbnails.settle();
        // One buffer for all nine keys, each of which is still decoded: the cache goes by the
        // picture asked, not by its bytes.
        const TqResourceImage full = pngOf({800, 600});
        for (int i = 0; i < 9; ++i) {
            rig.services->pictures.answer("r" + std::to_string(i), full);
        }
        rig.thumbnails.settle();
        for (auto* view : first.views()) {
            EXPECT_EQ(view->loadState(), TqButtonResImage::LoadState::kShown);
            // Covering the 80-point square, not at the picture's own size.
            EXPECT_EQ(view->image().size(), QSize(107, 80));
        }
    }
    const int decodes = rig.thumbnails.decodes();
    // Nine thumbnails and nine full pictures.
    EXPECT_EQ(decodes, 18);
    const auto asked = rig.services->pictures.asked.size();

    // Scrolled away and back: a new bubble for the row.
    const Built again = buildPicture(row, delegate);
    ASSERT_EQ(again.views().size(), 9u);
    for (auto* view : again.views()) {
        EXPECT_EQ(view->loadState(), TqButtonResImage::LoadState::kShown);
        EXPECT_EQ(view->image().size(), QSize(107, 80));
    }
    EXPECT_EQ(rig.services->pictures.asked.size(), asked);
    rig.thumbnails.settle();
    EXPECT_EQ(rig.thumbnails.decodes(), decodes);
}

// The local file and both downloads carry the same bytes. The count of decodes stays at 0, so each
// is refused by its header before any decoding starts.
TEST(TqPictureBubble, APictureBeyondTheDecodingLimitShowsTheFailedStateWithoutADecode) {
    QTemporaryDir dir;
    const QByteArray huge = bmpHeader(5000, 5000);
    const std::string path = writeFile(dir, "huge.bmp", huge);
    TqFileBubbleRig rig;
    TqFakeBubbleDelegate delegate;
    // Sent from this machine: its header rules the local file out, so the
    // row is measured as unknown and the server's thumbnail is asked.
    const auto row = pictureRow({pictureFile("r1", path)});
    const Built built = buildPicture(row, delegate);
    EXPECT_EQ(row->displaySize, "{80, 80}");
    EXPECT_EQ(rig.services->pictures.asked, std::vector<std::string>{"r1_300"});
    TqResourceImage answer;
    answer.bytes = std::make_shared<const tq::Bytes>(huge.begin(), huge.end());
    rig.services->pictures.answer("r1_300", answer);
    rig.thumbnails.settle();
    // The full picture, asked after the thumbnail failed: the same.
    rig.services->pictures.answer("r1", answer);
    rig.thumbnails.settle();
    EXPECT_EQ(rig.services->pictures.asked, (std::vector<std::string>{"r1_300", "r1"}));
    ASSERT_EQ(built.views().size(), 1u);
    EXPECT_EQ(built.views().front()->loadState(), TqButtonResImage::LoadState::kFailed);
    // Equal cache keys mean that both QImages share the same data, so this is the default picture
    // itself and not a lookalike.
    EXPECT_EQ(built.views().front()->image().cacheKey(),
              tq::images::imgPictureviewDefault().cacheKey());
    EXPECT_EQ(rig.thumbnails.decodes(), 0);
    EXPECT_TRUE(delegate.asked.empty());
}
