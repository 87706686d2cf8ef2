#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/TqExport.h"

class QImageReader;

// Cap insets of a stretchable image, in points: the borders that keep their
// size when the image is drawn larger.
struct TqKitEdgeInsets {
    qreal top = 0;
    qreal left = 0;
    qreal bottom = 0;
    qreal right = 0;

    bool operator==(const TqKitEdgeInsets&) const = default;
};

// One frame of an animated picture and how long it shows, in seconds.
struct TqKitAnimatedFrame {
    QImage image;
    double duration = 0;
};

// The kit's image: a plain picture, or one that carries cap insets for
// stretching, or the decoded frames of an animated picture (GIF and the
// like) that an image view plays in a loop while it is visible. A plain
// QImage converts to it, so views take either. A value type; copies share
// their pixels and frames.
class TQ_PROGRAM_EXPORT TqKitImage {
public:
    TqKitImage() = default;
    // A plain picture: no cap insets, not animated.
    TqKitImage(const QImage& image);  // NOLINT(google-explicit-constructor)

    bool isNull() const { return image_.isNull(); }
    // What a view shows when it plays nothing (an animation's first frame).
    const QImage& image() const { return image_; }
    // In points (Qt's device-independent pixels).
    QSizeF size() const;

    const TqKitEdgeInsets& capInsets() const;
    bool isAnimated() const;
    const std::vector<TqKitAnimatedFrame>& cacheFrames() const;
    std::uint64_t totalImageFrames() const;
    // The loop count the picture states (0: for ever); playback loops for
    // ever whatever it says.
    std::uint64_t animationLoopCount() const;

    // Both are the same picture (a copy of it, not merely equal pixels).
    bool isSameAs(const TqKitImage& other) const;

    // A stretchable copy of `image` with the given cap insets; none for a
    // null image.
    static TqKitImage resizableImage(const QImage& image, const TqKitEdgeInsets& capInsets);

    // An animated picture read from a file or from encoded bytes, its frames
    // decoded at once (any thread). A picture that cannot be read, or whose
    // frames would take more memory than the kit allows, gives none. A
    // picture whose format has no frames (a PNG) is marked animated with no
    // frames and is shown still.
    static TqKitImage animatedImage(const QString& path);
    static TqKitImage animatedImageFromData(const QByteArray& data);

    // The most memory one picture's decoded frames may take, in bytes.
    static constexpr std::int64_t kMaxDecodedBytes = 256LL * 1024 * 1024;

private:
    struct Extra {
        TqKitEdgeInsets capInsets;
        bool isAnimated = false;
        std::vector<TqKitAnimatedFrame> frames;
        std::uint64_t loopCount = 0;
    };

    static TqKitImage generateAnimation(QImageReader& reader);

    QImage image_;
    std::shared_ptr<const Extra> extra_;
};
