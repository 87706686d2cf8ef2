#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/TqTypes.h"

class QIODevice;
class QImageReader;
class QThreadPool;

// How a thumbnail fills the frame it is drawn in: whole inside it, or
// covering it (the drawing then cuts the centre out).
enum class TqThumbnailFit { kInside, kCover };

// What a thumbnail is made for: a picture (a resource key such as "r1_300",
// or "file:" and a path of this machine, or "url:" and an address) drawn
// into a frame of `pixels` device pixels at a device pixel ratio.
struct TqThumbnailKey {
    std::string resource;
    QSize pixels;
    TqThumbnailFit fit = TqThumbnailFit::kInside;
    qreal scale = 1;

    bool operator==(const TqThumbnailKey&) const = default;
};

// A thumbnail and the size of the whole picture it was made from (read
// from the picture's header). A null image is a picture that cannot be
// shown: it does not decode, or its header rules a decode out.
struct TqThumbnail {
    QImage image;
    QSize pictureSize;
};

// Where a thumbnail's picture is: encoded bytes already read (the resource
// bus's answer), else a file of this machine, read on the worker.
struct TqThumbnailSource {
    std::shared_ptr<const tq::Bytes> bytes;
    std::string path;
};

// The decoding step, on a worker thread: the seam tests count. Asked only
// for pictures whose header was read and found within the limits.
class TqThumbnailDecoder {
public:
    virtual ~TqThumbnailDecoder() = default;
    // The picture `device` holds (of `pictureSize` pixels), decoded at
    // `target` pixels; null when it does not decode.
    virtual QImage decode(QIODevice& device, QSize pictureSize, QSize target) = 0;

    // QImageReader with the allocation limit, scaled while decoding (a
    // JPEG is decoded at a fraction of its size).
    static std::shared_ptr<TqThumbnailDecoder> standard();

    // The one decode of a picture shown anywhere (these thumbnails and the
    // image viewer's pictures): the next frame of `reader` (a picture of
    // `stored` pixels as its header states them) at `target` pixels, under
    // the allocation limit of TqThumbnailCache::kMaxPixels; null when it
    // does not decode. The reader's other settings (its orientation) are
    // the caller's. Any thread.
    static QImage readScaled(QImageReader& reader, QSize stored, QSize target);
    // `image` in the format a painter draws with no conversion at each
    // paint.
    static QImage drawable(QImage image);
};

// The one cache of decoded pictures that every picture view shares (chat
// bubbles and avatars through TqButtonResImage, and the history's and the
// image viewer's strips): thumbnails decoded on worker threads at the size
// they are drawn, kept by resource and drawn size, least recently used
// dropped first once the bytes held pass the budget. GUI thread, except
// the decoding.
//
//     TqThumbnailCache& cache = TqThumbnailCache::shared();
//     const TqThumbnailKey key{"r1_300", frame * dpr, TqThumbnailFit::kCover, dpr};
//     if (auto thumbnail = cache.find(key)) {
//         show(*thumbnail);                        // at once: a rebuilt row decodes nothing
//     } else {
//         cache.request(key, {bytes, path}, this,  // on a worker; dropped when `this` is gone
//                       [this](const TqThumbnail& thumbnail) { show(thumbnail); });
//     }
//
// Rules:
// - A picture is decoded only when its header names a size within
//   kMaxPixels (so the decoded picture stays within the allocation limit)
//   and its file within kMaxFileBytes; otherwise, or when it does not
//   decode, the answer is a null image, remembered for the resource (a
//   failure is not decoded again at the next build of its row).
// - Never enlarged: a small picture's thumbnail is the picture itself.
// - Requests of the same key share one decode. The newest request is
//   decoded first (what came into view last); a request whose every
//   receiver was cancelled or deleted before its decode began is skipped.
class TqThumbnailCache final : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(const TqThumbnail&)>;

    // The shared cache's budget: a few screens of large thumbnails.
    static constexpr std::size_t kStandardBudget = 64u << 20;
    // The largest picture decoded (pixels), and with it the allocation
    // limit of a decode (four bytes a pixel).
    static constexpr qint64 kMaxPixels = 4096 * 4096;
    static constexpr int kAllocationLimitMiB = static_cast<int>(kMaxPixels * 4 >> 20);
    // Files above this are never read (the resource bus's own bound).
    static constexpr qint64 kMaxFileBytes = 32 << 20;

    explicit TqThumbnailCache(std::size_t budgetBytes = kStandardBudget,
                              std::shared_ptr<TqThumbnailDecoder> decoder = nullptr,
                              QObject* parent = nullptr);
    // Waits for the decodes under way; their answers are dropped.
    ~TqThumbnailCache() override;

    // The application's cache (a child of the application object), unless
    // a test or benchmark installed one of its own.
    static TqThumbnailCache& shared();
    // Not owned; null puts the application's back.
    static void install(TqThumbnailCache* cache);

    // The thumbnail made for that key (a null image: the picture cannot
    // be shown), or nothing yet.
    std::optional<TqThumbnail> find(const TqThumbnailKey& key);
    // Makes the thumbnail on a worker and hands it to `done` on the GUI
    // thread, unless `receiver` is gone or cancelled by then.
    void request(const TqThumbnailKey& key, TqThumbnailSource source, QObject* receiver, Done done);
    // Drops what `receiver` waits for.
    void cancel(QObject* receiver);

    // The pixel size of the picture file at `path` from its header alone,
    // remembered by path; nothing when it is missing, no picture, larger
    // than kMaxFileBytes or kMaxPixels.
    std::optional<QSize> pictureSizeOfFile(const std::string& path);

    // Keys waiting for their decode.
    int pending() const { return static_cast<int>(jobs_.size()); }
    std::size_t bytesHeld() const { return held_; }
    std::size_t budget() const { return budget_; }
    std::size_t count() const { return entries_.size(); }
    void clear();

    // Whether a picture of that size may be decoded.
    static bool withinLimits(QSize pictureSize);
    // The pixels of the thumbnail of a `picture` for a `frame`: fitted
    // inside it or covering it, never larger than the picture.
    static QSize targetSize(QSize picture, QSize frame, TqThumbnailFit fit);
    // The whole work of a worker: header, limits, decode.
    static TqThumbnail make(const TqThumbnailSource& source, const TqThumbnailKey& key,
                            TqThumbnailDecoder& decoder);

private:
    struct Entry {
        std::string key;
        TqThumbnail thumbnail;
        std::size_t cost = 0;
    };
    struct Waiter {
        QPointer<QObject> receiver;
        Done done;
    };
    struct Job {
        TqThumbnailKey key;
        TqThumbnailSource source;
        std::shared_ptr<std::atomic<bool>> wanted;
        std::vector<Waiter> waiters;
    };

    static std::string keyText(const TqThumbnailKey& key);
    void start(Job& job);
    void deliver(const std::string& text, TqThumbnail thumbnail, bool skipped);
    void put(const std::string& text, const TqThumbnail& thumbnail);
    void rememberFailure(const std::string& resource, QSize pictureSize);

    std::size_t budget_;
    std::shared_ptr<TqThumbnailDecoder> decoder_;
    std::unique_ptr<QThreadPool> pool_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::size_t held_ = 0;
    std::unordered_map<std::string, Job> jobs_;
    // Resources that cannot be shown (with their header's size), oldest
    // first.
    std::list<std::string> failedOrder_;
    std::unordered_map<std::string, QSize> failed_;
    // Header sizes of local files, oldest first.
    std::list<std::string> headerOrder_;
    std::unordered_map<std::string, std::optional<QSize>> headers_;
    int sequence_ = 0;
};
