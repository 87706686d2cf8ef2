#include "UI/ImageViewer/TqImageViewerDecode.h"

#include <QtCore/QFile>
#include <QtGui/QImageIOHandler>
#include <QtGui/QImageReader>

#include "TqProtocol/Util/QrLog.h"
#include "UI/ImageViewer/TqImageViewerGeometry.h"
#include "UI/NSUIControl/TqThumbnailCache.h"

namespace tq::imageviewer {

TqViewerPicture decodePicture(const TqViewerDecodeRequest& request) {
    TqViewerPicture answer;
    QFile file(QString::fromStdString(request.path));
    if (!file.open(QIODevice::ReadOnly)) {
        answer.failure = TqViewerDecodeFailure::kUnreadable;
        return answer;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        TQLOG_WARN("image viewer: a file is no picture: %s", qPrintable(reader.errorString()));
        answer.failure = TqViewerDecodeFailure::kUnreadable;
        return answer;
    }
    if (static_cast<qint64>(stored.width()) * stored.height() > kMaxHeaderPixels) {
        TQLOG_WARN("image viewer: a picture of %dx%d is not decoded", stored.width(),
                   stored.height());
        answer.failure = TqViewerDecodeFailure::kTooLarge;
        return answer;
    }
    // The orientation the file states turns the picture before it is shown.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    answer.pictureSize = turned ? stored.transposed() : stored;
    const QSize target =
        request.target ? request.target(answer.pictureSize) : fullDecodeSize(answer.pictureSize);
    if (target.isEmpty()) {
        answer.failure = TqViewerDecodeFailure::kTooLarge;
        return answer;
    }
    // The decode every picture view shares (the thumbnails' too), in the
    // format the zoom view paints without converting.
    QImage image = TqThumbnailDecoder::drawable(
        TqThumbnailDecoder::readScaled(reader, stored, turned ? target.transposed() : target));
    if (image.isNull()) {
        // A decode whose whole frame would pass the allocation limit was
        // refused by it (a format that is not scaled while decoding).
        const bool limit = reader.error() == QImageReader::InvalidDataError &&
                           static_cast<qint64>(stored.width()) * stored.height() * 4 >
                               (static_cast<qint64>(kAllocationLimitMiB) << 20);
        answer.failure =
            limit ? TqViewerDecodeFailure::kTooLarge : TqViewerDecodeFailure::kUnreadable;
        return answer;
    }
    answer.image = std::move(image);
    return answer;
}

}  // namespace tq::imageviewer
