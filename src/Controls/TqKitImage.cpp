/*
 * Holds a picture as a QImage plus, when needed, a shared block of extras: cap insets or decoded
 * animation frames. Both animated loaders only wrap their source in a QImageReader and hand it to
 * one decoder, which checks sizes, reads the frames in order and adjusts their delays. The extras
 * are not changed once attached, so copies can share them.
 */
#include "Controls/TqKitImage.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

#include "TqProtocol/Util/QrLog.h"

namespace {

// Static, because the getters return references to them when a picture has no extras.
const TqKitEdgeInsets kNoInsets;
const std::vector<TqKitAnimatedFrame> kNoFrames;

// Pictures state frame delays of 0 or 1 hundredth of a second that no
// viewer honours; shown that fast they would only spin the main thread.
constexpr double kShortestFrame = 0.011;
constexpr double kShortFrameStandIn = 0.1;

// Widened to 64 bits before multiplying. A frame of 8192 x 8192 gives 268435456 bytes, exactly the
// limit, and passes.
std::int64_t frameBytes(QSize size) {
    return static_cast<std::int64_t>(size.width()) * size.height() * 4;
}

}  // namespace

TqKitImage::TqKitImage(const QImage& image) : image_(image) {}

QSizeF TqKitImage::size() const { return image_.deviceIndependentSize(); }

const TqKitEdgeInsets& TqKitImage::capInsets() const {
    return extra_ ? extra_->capInsets : kNoInsets;
}

bool TqKitImage::isAnimated() const { return extra_ && extra_->isAnimated; }

const std::vector<TqKitAnimatedFrame>& TqKitImage::cacheFrames() const {
    return extra_ ? extra_->frames : kNoFrames;
}

std::uint64_t TqKitImage::totalImageFrames() const { return cacheFrames().size(); }

std::uint64_t TqKitImage::animationLoopCount() const { return extra_ ? extra_->loopCount : 0; }

// The extras compare by pointer, so two loads of one file differ, while two default-made pictures
// are the same.
bool TqKitImage::isSameAs(const TqKitImage& other) const {
    return image_.cacheKey() == other.image_.cacheKey() && extra_ == other.extra_;
}

TqKitImage TqKitImage::resizableImage(const QImage& image, const TqKitEdgeInsets& capInsets) {
    if (image.isNull()) {
        return {};
    }
    TqKitImage result(image);
    auto extra = std::make_shared<Extra>();
    extra->capInsets = capInsets;
    result.extra_ = std::move(extra);
    return result;
}

TqKitImage TqKitImage::animatedImage(const QString& path) {
    QImageReader reader(path);
    return generateAnimation(reader);
}

TqKitImage TqKitImage::animatedImageFromData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return generateAnimation(reader);
}

TqKitImage TqKitImage::generateAnimation(QImageReader& reader) {
    // Bound what a picture may make us allocate before decoding anything:
    // its header states the frame size, and every frame is that large.
    const QSize frameSize = reader.size();
    if (frameSize.isValid() && frameBytes(frameSize) > kMaxDecodedBytes) {
        TQLOG_WARN("animated picture of %dx%d refused: larger than the kit allows",
                   frameSize.width(), frameSize.height());
        return {};
    }
    const bool animated = reader.supportsAnimation();
    // With a count of 0 no frames are stored, and the first image alone is kept as a still.
    const int count = animated ? reader.imageCount() : 0;
    const int loops = reader.loopCount();

    auto extra = std::make_shared<Extra>();
    extra->isAnimated = true;
    // Qt reports an endless loop as -1; here that is stored as 0.
    extra->loopCount = loops < 0 ? 0 : static_cast<std::uint64_t>(loops);

    QImage first = reader.read();
    if (first.isNull()) {
        TQLOG_WARN("animated picture not readable: %s", qPrintable(reader.errorString()));
        return {};
    }
    std::int64_t decoded = frameBytes(first.size());
    if (count > 0) {
        extra->frames.push_back({first, 0});
        // Asked right after a read(), this is the wait in milliseconds until the next image, hence
        // the time this one shows.
        extra->frames.back().duration = reader.nextImageDelay() / 1000.0;
        for (int index = 1; index < count; ++index) {
            QImage frame = reader.read();
            if (frame.isNull()) {
                // A damaged tail: play the frames that decoded.
                break;
            }
            decoded += frameBytes(frame.size());
            if (decoded > kMaxDecodedBytes) {
                TQLOG_WARN(
                    "animated picture of %d frames refused: its frames take more memory "
                    "than the kit allows",
                    count);
                return {};
            }
            extra->frames.push_back({std::move(frame), reader.nextImageDelay() / 1000.0});
        }
    }
    // A stated delay of 0.01 s becomes 0.1 s, while 0.02 s stays as it is.
    for (auto& frame : extra->frames) {
        if (frame.duration < kShortestFrame) {
            frame.duration = kShortFrameStandIn;
        }
    }
    TqKitImage result(first);
    result.extra_ = std::move(extra);
    return result;
}
