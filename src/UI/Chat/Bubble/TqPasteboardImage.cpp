/*
 * Turns a copied chat picture into clipboard bytes and back. Writing goes from mimeData through
 * archive, which encodes the picture as PNG and streams version, id and PNG bytes; reading goes
 * from fromMimeData through fromArchive, which takes the fields in the same order. Both directions
 * answer nothing on failure instead of a half-filled item, so a caller needs to test one result.
 */
#include "UI/Chat/Bubble/TqPasteboardImage.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include "TqProtocol/Util/QrLog.h"

namespace {

// Fixed for both directions, so the byte layout does not change with the Qt version that runs.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
// What decoding a clipboard picture may allocate, in MiB.
constexpr int kDecodeLimitMiB = 256;

}  // namespace

std::optional<QByteArray> TqPasteboardImage::archive() const {
    QByteArray png;
    // A picture not fetched yet leaves `png` empty, which fromArchive reads back as a null image.
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!QImageWriter(&buffer, "png").write(image)) {
            TQLOG_WARN("TqPasteboardImage: picture of %dx%d not encoded", image.width(),
                       image.height());
            return std::nullopt;
        }
    }
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << kVersion << QByteArray::fromStdString(resId) << png;
    return data;
}

std::optional<TqPasteboardImage> TqPasteboardImage::fromArchive(const QByteArray& data) {
    if (data.size() > kMaxArchiveBytes) {
        TQLOG_WARN("TqPasteboardImage: %lld bytes, over the bound; ignored",
                   static_cast<long long>(data.size()));
        return std::nullopt;
    }
    QDataStream stream(data);
    stream.setVersion(kStreamVersion);
    quint32 version = 0;
    stream >> version;
    if (stream.status() != QDataStream::Ok || version != kVersion) {
        TQLOG_WARN("TqPasteboardImage: version %u not read; ignored", version);
        return std::nullopt;
    }
    QByteArray resId;
    QByteArray png;
    stream >> resId >> png;
    // Bytes left after the third field count as a foreign form too, so a longer layout needs a new
    // kVersion.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || resId.size() > kMaxResIdBytes) {
        TQLOG_WARN("TqPasteboardImage: %lld bytes not of the form; ignored",
                   static_cast<long long>(data.size()));
        return std::nullopt;
    }
    TqPasteboardImage item;
    item.resId = resId.toStdString();
    if (!png.isEmpty()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        // The archive bound limits compressed bytes only; a small PNG can still unpack to a huge
        // picture.
        reader.setAllocationLimit(kDecodeLimitMiB);
        item.image = reader.read();
        if (item.image.isNull()) {
            TQLOG_WARN("TqPasteboardImage: picture of %lld bytes not decoded; ignored",
                       static_cast<long long>(png.size()));
            return std::nullopt;
        }
    }
    return item;
}

std::unique_ptr<QMimeData> TqPasteboardImage::mimeData() const {
    auto data = archive();
    if (!data) {
        return nullptr;
    }
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromLatin1(kMimeType), *data);
    return mime;
}

std::optional<TqPasteboardImage> TqPasteboardImage::fromMimeData(const QMimeData* data) {
    const QString type = QString::fromLatin1(kMimeType);
    if (data == nullptr || !data->hasFormat(type)) {
        return std::nullopt;
    }
    return fromArchive(data->data(type));
}
