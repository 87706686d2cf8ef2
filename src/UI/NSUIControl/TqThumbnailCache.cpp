/*
 * Decodes pictures on pool threads to the size they are shown at and keeps the results in a list
 * bounded by bytes, least recently used last. A request is answered from the cache or a remembered
 * failure, or else joins the one job for its key. The worker decodes and posts the result back to
 * the cache's own thread, where it is stored and handed to the waiting receivers. The lists and
 * maps have no lock, so calls belong on that thread; the workers get copies, an atomic flag and
 * the shared decoder.
 */
#include "UI/NSUIControl/TqThumbnailCache.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtGui/QImageReader>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "TqProtocol/Util/QrLog.h"

namespace {

// Failures and local file headers remembered, each at most this many.
constexpr std::size_t kThumbnailFailuresKept = 1024;
constexpr std::size_t kThumbnailHeadersKept = 4096;
// What an entry costs besides its pixels (the key, the list and map nodes).
constexpr std::size_t kThumbnailEntryOverhead = 96;

class TqReaderThumbnailDecoder final : public TqThumbnailDecoder {
public:
    // Keeps nothing between calls, so one instance can serve two workers at the same time.
    QImage decode(QIODevice& device, QSize pictureSize, QSize target) override {
        QImageReader reader(&device);
        return readScaled(reader, pictureSize, target);
    }
};

// Not owned: whoever installs a cache installs null before deleting it, or shared() would return a
// dangling reference.
TqThumbnailCache* g_installedThumbnails = nullptr;

// A decode gives way to the GUI thread: on a busy machine a worker of the
// same weight took the core from the thread that paints (and from Qt's
// painting helpers it waits for) while a page of photos decoded. Niceness
// is a thread's own on Linux; set once per pool thread.
void lowerThumbnailWorkerPriority() {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

}  // namespace

std::shared_ptr<TqThumbnailDecoder> TqThumbnailDecoder::standard() {
    return std::make_shared<TqReaderThumbnailDecoder>();
}

QImage TqThumbnailDecoder::readScaled(QImageReader& reader, QSize stored, QSize target) {
    reader.setAllocationLimit(TqThumbnailCache::kAllocationLimitMiB);
    // Must be set before read(). Formats that support it, JPEG among them, can then decode at a
    // reduced size instead of unpacking the full picture first.
    if (target != stored) {
        reader.setScaledSize(target);
    }
    QImage image;
    if (!reader.read(&image)) {
        TQLOG_WARN("picture: one of %dx%d does not decode: %s", stored.width(), stored.height(),
                   qPrintable(reader.errorString()));
        return {};
    }
    return image;
}

// Converts to the 32-bit formats QPainter draws without a further conversion. make() calls it on
// the worker, which keeps that cost out of painting. A null image passes through unchanged.
QImage TqThumbnailDecoder::drawable(QImage image) {
    const QImage::Format drawn =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (!image.isNull() && image.format() != drawn) {
        image.convertTo(drawn);
    }
    return image;
}

TqThumbnailCache::TqThumbnailCache(std::size_t budgetBytes,
                                   std::shared_ptr<TqThumbnailDecoder> decoder, QObject* parent)
    : QObject(parent),
      budget_(budgetBytes),
      decoder_(decoder ? std::move(decoder) : TqThumbnailDecoder::standard()),
      pool_(std::make_unique<QThreadPool>()) {
    // Beside the GUI thread, not in its way: a quarter of the cores, at
    // most two (a page of photos decodes in a fraction of a second; more
    // threads only take the processor from the painting).
    pool_->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 1, 2));
}

TqThumbnailCache::~TqThumbnailCache() {
    // Decodes not yet begun are dropped and running ones waited for: a worker uses this object to
    // post its answer, so none may outlive it.
    pool_->clear();
    pool_->waitForDone();
    // The answers they posted go with this object.
}

TqThumbnailCache& TqThumbnailCache::shared() {
    if (g_installedThumbnails != nullptr) {
        return *g_installedThumbnails;
    }
    // A child of the application object, so that it ends with it.
    static QPointer<TqThumbnailCache> made;
    // The pointer turns null when the application object deletes the cache, so a later call makes
    // a new one instead of returning a dead one.
    if (made == nullptr) {
        made = new TqThumbnailCache(kStandardBudget, nullptr, QCoreApplication::instance());
    }
    return *made;
}

void TqThumbnailCache::install(TqThumbnailCache* cache) { g_installedThumbnails = cache; }

// For resource "a", a 96x64 frame, cover and scale 1.5 the text is "a", a line break, then
// "96x64c150". The scale is rounded to hundredths, so scales closer than that can share an entry.
std::string TqThumbnailCache::keyText(const TqThumbnailKey& key) {
    std::string text = key.resource;
    text += '\n';
    text += std::to_string(key.pixels.width());
    text += 'x';
    text += std::to_string(key.pixels.height());
    text += key.fit == TqThumbnailFit::kCover ? 'c' : 'i';
    text += std::to_string(qRound(key.scale * 100));
    return text;
}

bool TqThumbnailCache::withinLimits(QSize pictureSize) {
    // An unreadable header gives an invalid size and is refused here. The product is taken in 64
    // bits because 50000 x 50000 is already beyond a 32-bit int.
    return pictureSize.isValid() && !pictureSize.isEmpty() &&
           static_cast<qint64>(pictureSize.width()) * pictureSize.height() <= kMaxPixels;
}

// Scales by the larger ratio to cover the frame, by the smaller to fit inside it, and never above
// 1, so a small picture is not enlarged. For 4000x3000 in a 200x200 frame the ratios are 0.05 and
// 0.0667: cover gives 267x200, fitting inside gives 200x150.
QSize TqThumbnailCache::targetSize(QSize picture, QSize frame, TqThumbnailFit fit) {
    if (picture.isEmpty()) {
        return {};
    }
    frame = frame.expandedTo({1, 1});
    const double across = static_cast<double>(frame.width()) / picture.width();
    const double down = static_cast<double>(frame.height()) / picture.height();
    const double scale = std::min(
        1.0, fit == TqThumbnailFit::kCover ? std::max(across, down) : std::min(across, down));
    const auto side = [fit, scale](int length) {
        const double scaled = length * scale;
        // Cover rounds up so that no edge of the frame stays bare; the small subtraction keeps a
        // product such as 200.0000000001 from becoming 201. A very thin picture keeps at least one
        // pixel.
        return std::max(1, static_cast<int>(fit == TqThumbnailFit::kCover ? std::ceil(scaled - 1e-6)
                                                                          : std::round(scaled)));
    };
    return {std::min(picture.width(), side(picture.width())),
            std::min(picture.height(), side(picture.height()))};
}

// Runs on a worker and uses only its arguments. A failure is a null image, accompanied by the
// picture's size once the header has been read.
TqThumbnail TqThumbnailCache::make(const TqThumbnailSource& source, const TqThumbnailKey& key,
                                   TqThumbnailDecoder& decoder) {
    QByteArray bytes;
    QBuffer buffer;
    QFile file;
    QIODevice* device = nullptr;
    if (source.bytes) {
        // Borrows the source's memory without copying it, so the source must live until the decode
        // ends; the worker's own copy of it sees to that.
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(source.bytes->data()),
                                        static_cast<qsizetype>(source.bytes->size()));
        buffer.setBuffer(&bytes);
        device = &buffer;
    } else {
        file.setFileName(QString::fromStdString(source.path));
        device = &file;
    }
    if (!device->open(QIODevice::ReadOnly)) {
        return {};
    }
    if (device->size() > kMaxFileBytes) {
        TQLOG_WARN("thumbnail: a picture of %lld bytes is not read",
                   static_cast<long long>(device->size()));
        return {};
    }
    // Reads the header only, so an oversized picture is turned away before memory for its pixels
    // is allocated.
    const QSize size = QImageReader(device).size();
    if (!withinLimits(size)) {
        TQLOG_WARN("thumbnail: a picture of %dx%d is not decoded", size.width(), size.height());
        return {QImage(), size};
    }
    // Reading the header moved the position, and the decoder needs the stream from its first byte.
    if (!device->seek(0)) {
        return {QImage(), size};
    }
    QImage image = decoder.decode(*device, size, targetSize(size, key.pixels, key.fit));
    if (image.isNull()) {
        return {QImage(), size};
    }
    image = TqThumbnailDecoder::drawable(std::move(image));
    // With a scale of 2, an image 400 pixels wide is drawn 200 logical units wide.
    image.setDevicePixelRatio(key.scale);
    return {std::move(image), size};
}

// Gives a thumbnail, a null image for a resource known to fail, or nullopt when a decode is
// needed. Failures are kept by resource alone, so one at any size answers for every size not
// already cached.
std::optional<TqThumbnail> TqThumbnailCache::find(const TqThumbnailKey& key) {
    if (auto found = index_.find(keyText(key)); found != index_.end()) {
        // Moves the entry to the front as most recently used. Splicing keeps list iterators valid,
        // so index_ needs no update.
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->thumbnail;
    }
    if (auto failed = failed_.find(key.resource); failed != failed_.end()) {
        return TqThumbnail{QImage(), failed->second};
    }
    return std::nullopt;
}

// When the answer is known, done runs before this returns, so callers must be ready for it inside
// the call.
void TqThumbnailCache::request(const TqThumbnailKey& key, TqThumbnailSource source,
                               QObject* receiver, Done done) {
    if (auto made = find(key)) {
        done(*made);
        return;
    }
    const std::string text = keyText(key);
    auto [at, fresh] = jobs_.try_emplace(text);
    Job& job = at->second;
    job.waiters.push_back({receiver, std::move(done)});
    if (fresh) {
        job.key = key;
        job.source = std::move(source);
        job.wanted = std::make_shared<std::atomic<bool>>(true);
        start(job);
    } else {
        // A job cancelled before its decode began is wanted again.
        job.wanted->store(true);
    }
}

// The task copies what it needs from the job, so it never reads jobs_ from the worker. The growing
// sequence number is its priority: the pool takes the highest first, so the latest request is
// decoded before older ones still queued.
void TqThumbnailCache::start(Job& job) {
    pool_->start(
        [this, text = keyText(job.key), key = job.key, source = job.source, wanted = job.wanted,
         decoder = decoder_] {
            lowerThumbnailWorkerPriority();
            // Read once, before decoding. A cancel that comes later does not stop the decode, and
            // its result is still cached.
            const bool skipped = !wanted->load();
            TqThumbnail made = skipped ? TqThumbnail{} : make(source, key, *decoder);
            QMetaObject::invokeMethod(
                this,
                [this, text, skipped, made = std::move(made)]() mutable {
                    deliver(text, std::move(made), skipped);
                },
                Qt::QueuedConnection);
        },
        ++sequence_);
}

// Also drops waiters whose receiver has been destroyed. A job left without waiters stays in jobs_,
// so a new request for the same key can join it; deliver() removes it.
void TqThumbnailCache::cancel(QObject* receiver) {
    for (auto& [text, job] : jobs_) {
        std::erase_if(job.waiters, [receiver](const Waiter& waiter) {
            return waiter.receiver == receiver || waiter.receiver.isNull();
        });
        if (job.waiters.empty()) {
            job.wanted->store(false);
        }
    }
}

void TqThumbnailCache::deliver(const std::string& text, TqThumbnail thumbnail, bool skipped) {
    auto found = jobs_.find(text);
    if (found == jobs_.end()) {
        return;
    }
    // A skipped job has no image but did not fail, so it must not reach rememberFailure(), which
    // would block later requests for the resource.
    if (skipped) {
        Job& job = found->second;
        std::erase_if(job.waiters, [](const Waiter& waiter) { return waiter.receiver.isNull(); });
        if (job.waiters.empty()) {
            jobs_.erase(found);
        } else {
            // Asked for again after the worker had passed it by.
            job.wanted = std::make_shared<std::atomic<bool>>(true);
            start(job);
        }
        return;
    }
    // Taken out of jobs_ before the callbacks run, since a callback may call request() or cancel()
    // and change the map or the waiters while they are being walked.
    Job job = std::move(found->second);
    jobs_.erase(found);
    if (thumbnail.image.isNull()) {
        rememberFailure(job.key.resource, thumbnail.pictureSize);
    } else {
        put(text, thumbnail);
    }
    for (const Waiter& waiter : job.waiters) {
        // The receiver may have been destroyed during the decode; its callback is then not run.
        if (waiter.receiver) {
            waiter.done(thumbnail);
        }
    }
}

// A 200x150 thumbnail of 32 bits per pixel costs 120000 bytes plus its key and the overhead. An
// entry with the same key is taken out first, so held_ stays the sum of the costs in the list.
void TqThumbnailCache::put(const std::string& text, const TqThumbnail& thumbnail) {
    const std::size_t cost = static_cast<std::size_t>(thumbnail.image.sizeInBytes()) + text.size() +
                             kThumbnailEntryOverhead;
    if (auto old = index_.find(text); old != index_.end()) {
        held_ -= old->second->cost;
        entries_.erase(old->second);
        index_.erase(old);
    }
    // Storing it would push out every other entry and then itself. The waiters still receive the
    // image.
    if (cost > budget_) {
        return;
    }
    entries_.push_front({text, thumbnail, cost});
    index_[text] = entries_.begin();
    held_ += cost;
    while (held_ > budget_ && !entries_.empty()) {
        held_ -= entries_.back().cost;
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
}

// A resource enters the order list only when it is new to the map, so both hold the same ones. The
// oldest failure is dropped first, after which that resource may be tried again.
void TqThumbnailCache::rememberFailure(const std::string& resource, QSize pictureSize) {
    if (failed_.emplace(resource, pictureSize).second) {
        failedOrder_.push_back(resource);
        if (failedOrder_.size() > kThumbnailFailuresKept) {
            failed_.erase(failedOrder_.front());
            failedOrder_.pop_front();
        }
    }
}

// Reads the header on the calling thread. A remembered answer is given without looking at the disk
// again, until it is pushed out or clear() is called.
std::optional<QSize> TqThumbnailCache::pictureSizeOfFile(const std::string& path) {
    if (auto known = headers_.find(path); known != headers_.end()) {
        return known->second;
    }
    std::optional<QSize> size;
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.isFile()) {
        // Not remembered: the file may come.
        return std::nullopt;
    }
    if (info.size() > kMaxFileBytes) {
        TQLOG_WARN("thumbnail: a file of %lld bytes is no picture shown",
                   static_cast<long long>(info.size()));
    } else if (const QSize header = QImageReader(file).size(); !withinLimits(header)) {
        TQLOG_WARN("thumbnail: a file with a picture of %dx%d is not shown", header.width(),
                   header.height());
    } else {
        size = header;
    }
    // Refused files are remembered too, with an empty size, so they are not opened and logged at
    // each call.
    headers_.emplace(path, size);
    headerOrder_.push_back(path);
    if (headerOrder_.size() > kThumbnailHeadersKept) {
        headers_.erase(headerOrder_.front());
        headerOrder_.pop_front();
    }
    return size;
}

// Leaves jobs_ alone: decodes under way still reach their waiters and then fill the emptied cache.
void TqThumbnailCache::clear() {
    entries_.clear();
    index_.clear();
    held_ = 0;
    failed_.clear();
    failedOrder_.clear();
    headers_.clear();
    headerOrder_.clear();
}

#include "moc_TqThumbnailCache.cpp"
