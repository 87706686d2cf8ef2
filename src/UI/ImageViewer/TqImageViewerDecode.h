#pragma once

#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>
#include <string>

// One decode of the image viewer, made on a worker thread: the first frame
// of the picture file at `path`, at the size `target` answers for the
// picture's size (read from the header first). `target` runs on the worker:
// it only computes from values it holds.
struct TqViewerDecodeRequest {
    std::string path;
    std::function<QSize(QSize pictureSize)> target;
};

// Why a decode gave no picture.
enum class TqViewerDecodeFailure {
    kNone,
    // Missing, unreadable, not a picture, or damaged.
    kUnreadable,
    // Its header names more pixels than the viewer decodes, or the decode
    // would pass the allocation limit: refused before anything large was
    // allocated.
    kTooLarge,
};

// The answer: the decoded frame (null on failure) and the picture's pixel
// size as shown (its orientation applied).
struct TqViewerPicture {
    QImage image;
    QSize pictureSize;
    TqViewerDecodeFailure failure = TqViewerDecodeFailure::kNone;
};

namespace tq::imageviewer {

// The decode itself, with QImageReader: the header, the bounds
// (kMaxHeaderPixels, and the allocation limit of kAllocationLimitMiB for
// the frame), then the first frame scaled while decoding. Any thread.
TqViewerPicture decodePicture(const TqViewerDecodeRequest& request);

}  // namespace tq::imageviewer
