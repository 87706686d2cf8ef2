/*
 * Covers two pieces of chat bubble code: the row model's display size, which is kept as text and
 * parsed back, and the clipboard form of a picture. The picture tests send an item through
 * mimeData() and fromMimeData(), directly or over the clipboard, and then feed the reader damaged
 * archives. stream() builds archives field by field, so a case can spoil one field and keep the
 * rest well formed.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "UI/Chat/Bubble/TqPasteboardImage.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"

namespace {

TEST(TqUserMsgUIModel, ANewRowIsMeasuredAtItsFirstHeightRequest) {
    const TqUserMsgUIModel row;
    EXPECT_FALSE(row.showTime);
    EXPECT_FALSE(row.showBelowView);
    EXPECT_FALSE(row.bIfSelect);
    EXPECT_EQ(row.msgWidth, 0);
    EXPECT_EQ(row.msgHeight, 0);
    EXPECT_EQ(row.dispHyperString, nullptr);
    EXPECT_FALSE(row.displaySize.has_value());
    EXPECT_FALSE(row.displaySizeValue().has_value());
}

TEST(TqUserMsgUIModel, DisplaySizeIsKeptAsTextAndReadBack) {
    TqUserMsgUIModel row;
    row.setDisplaySize(QSizeF(120, 80.5));
    EXPECT_EQ(row.displaySize, "{120, 80.5}");
    EXPECT_EQ(row.displaySizeValue(), QSizeF(120, 80.5));

    struct Case {
        const char* text;
        std::optional<QSizeF> size;
    };
    // Blanks around braces, comma and numbers are allowed, but both numbers must be present and
    // finite, and nothing except blanks may follow the closing brace. A size of zero is a value
    // and not the same as no size.
    const Case cases[] = {
        {"{0, 0}", QSizeF(0, 0)},
        {"{300,200}", QSizeF(300, 200)},
        {" { 1.25 , 2 } ", QSizeF(1.25, 2)},
        {"", std::nullopt},
        {"{}", std::nullopt},
        {"{1}", std::nullopt},
        {"{1, 2", std::nullopt},
        {"{1, 2} x", std::nullopt},
        {"{a, b}", std::nullopt},
        {"{inf, 2}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tq::sizeFromString(c.text), c.size);
    }
}

QImage pictureImage() {
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(QColor(10, 120, 240));
    image.setPixelColor(3, 4, Qt::red);
    return image;
}

// Writes the version, the id and the PNG bytes in archive order. QDataStream puts a 32-bit
// big-endian length before each QByteArray, so "res-1" takes 4 + 4 + 5 bytes, version included,
// before the PNG's own length.
QByteArray stream(quint32 version, const QByteArray& resId, const QByteArray& png) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << version << resId << png;
    return data;
}

TEST(TqPasteboardImage, RoundTripWithAndWithoutPicture) {
    for (const bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture);
        TqPasteboardImage item;
        item.resId = "res-00a1_300";
        if (withPicture) {
            item.image = pictureImage();
        }
        const auto mime = item.mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(mime->formats(), TqPasteboardImage::writableTypes());
        const auto back = TqPasteboardImage::fromMimeData(mime.get());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->resId, item.resId);
        EXPECT_EQ(back->image.isNull(), !withPicture);
        if (withPicture) {
            // QImage comparison takes the format into account and PNG decoding may pick another
            // one, so the decoded side is brought to ARGB32.
            EXPECT_EQ(back->image.convertToFormat(QImage::Format_ARGB32), pictureImage());
        }
    }
}

TEST(TqPasteboardImage, TheClipboardCarriesIt) {
    TqPasteboardImage item;
    item.resId = "res-7";
    // The clipboard takes ownership of the mime data, hence release().
    QGuiApplication::clipboard()->setMimeData(item.mimeData().release());
    const auto back = TqPasteboardImage::fromMimeData(QGuiApplication::clipboard()->mimeData());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->resId, "res-7");
    // Another copy replaces it: nothing of ours is there any more.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    EXPECT_FALSE(TqPasteboardImage::fromMimeData(QGuiApplication::clipboard()->mimeData()));
}

TEST(TqPasteboardImage, ForeignOrMalformedDataGivesNothing) {
    TqPasteboardImage item;
    item.resId = "res-1";
    item.image = pictureImage();
    const QByteArray good = *item.archive();

    // The bytes are valid but stand under another type, and the text equals the id; neither may be
    // taken for an item.
    QMimeData foreign;
    foreign.setData(QStringLiteral("application/x-other"), good);
    foreign.setText(QStringLiteral("res-1"));
    EXPECT_FALSE(TqPasteboardImage::fromMimeData(&foreign));
    EXPECT_FALSE(TqPasteboardImage::fromMimeData(nullptr));

    struct Case {
        const char* what;
        QByteArray data;
    };
    // left(9) keeps the version, the id's length and one of its five bytes. The last case keeps
    // the version and then claims an id of 0x7fffffff bytes with three behind it, so a length has
    // to be checked against the data that is really there.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"wrong version", stream(2, "res-1", QByteArray())},
        {"version 0", stream(0, "res-1", QByteArray())},
        {"truncated", good.left(good.size() - 5)},
        {"cut in the id", good.left(9)},
        {"trailing bytes", good + QByteArray("x")},
        {"not a PNG", stream(1, "res-1", QByteArray("GIF89a not a picture"))},
        {"overlong id", stream(1, QByteArray(2000, 'r'), QByteArray())},
        {"length beyond the data", stream(1, "res-1", QByteArray()).left(4) +
                                       QByteArray::fromHex("7fffffff") + QByteArray("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData mime;
        mime.setData(QString::fromLatin1(TqPasteboardImage::kMimeType), c.data);
        EXPECT_FALSE(TqPasteboardImage::fromMimeData(&mime).has_value());
    }
}

}  // namespace
