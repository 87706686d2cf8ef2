/*
 * A button that shows a picture fetched by resource id, by address or from a local file, scaled
 * for its frame by a thumbnail cache. For a still picture the cache is looked up first; on a miss
 * the source delivers the data, the cache makes the thumbnail, and showThumbnail() puts it up.
 * Answers come later, so the callbacks compare the key, address, path or request number they
 * captured with the button's current one before they show anything. Animated pictures bypass the
 * cache and play in a child label. paintEvent() tries a direct pixel copy before it opens a
 * painter.
 */
#include "UI/NSUIControl/TqButtonResImage.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// The default source. It looks up the shared manager at each call and holds no state, so one
// instance can serve many buttons.
class BusImageSource final : public TqResImageSource {
public:
    void getImageByResId(const std::string& key, bool cached,
                         const std::shared_ptr<LocalOrganization>& org, ImageCallback cb) override {
        TqBuzManager::share().resourceBuz().getImageByResId(key, cached, org, std::move(cb));
    }
    void getResourceInfo(const std::string& resId, const std::shared_ptr<LocalOrganization>& org,
                         InfoCallback cb) override {
        TqBuzManager::share().resourceBuz().getResourceInfo(resId, org, std::move(cb));
    }
    void getImageFromUrl(const std::string& url, bool cached,
                         const std::shared_ptr<LocalOrganization>& org,
                         UrlImageCallback cb) override {
        TqBuzManager::share().resourceBuz().getImageFromUrl(url, cached, org, std::move(cb));
    }
};

// Copies the data, so the result does not depend on the picture's lifetime. A picture without
// bytes gives an empty array.
QByteArray bytesOf(const TqResourceImage& picture) {
    if (!picture.bytes) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(picture.bytes->data()),
                      static_cast<qsizetype>(picture.bytes->size()));
}

// Compares identity, not pixels: copies of one QImage share a cache key, while an equal picture
// loaded separately does not. Two null images count as the same.
bool sameImage(const QImage& a, const QImage& b) { return a.cacheKey() == b.cacheKey(); }

// A faint frame just inside the button (innderBorder).
constexpr QRgb kInnerBorderRgba = qRgba(0, 0, 0, 13);
const QColor kInnerBorderColour = QColor::fromRgba(kInnerBorderRgba);

// Strips of the inner border's colour at least `size` pixels: one lying
// (the top and bottom), one standing (the sides). GUI thread; kept for
// every button.
const QImage& innerBorderStrip(QSize size) {
    static QImage lying;
    static QImage standing;
    QImage& strip = size.width() >= size.height() ? lying : standing;
    // A strip only ever grows, and keeps the larger extent in both directions: after 200 by 1, a
    // request for 50 by 2 makes it 200 by 2.
    if (strip.width() < size.width() || strip.height() < size.height()) {
        strip = QImage(size.expandedTo(strip.size()), QImage::Format_ARGB32_Premultiplied);
        strip.fill(kInnerBorderColour);
    }
    return strip;
}

// The inner border's colour over a pixel of a 32-bit surface, as the
// raster engine blends a premultiplied pixel over another (the colour has no
// red, green or blue: its alpha alone scales the pixel).
inline uint innerBorderOver(uint pixel) {
    // The sums below leave out the border's own red, green and blue, which is right only while
    // these are zero; a changed colour stops the build here.
    static_assert(qRed(kInnerBorderRgba) == 0 && qGreen(kInnerBorderRgba) == 0 &&
                  qBlue(kInnerBorderRgba) == 0);
    constexpr uint keep = 255 - static_cast<uint>(qAlpha(kInnerBorderRgba));
    // Works on two channels at once, each with 16 bits of room. Adding the value's own high byte
    // and 128 before the shift is a rounded division by 255: for a channel of 255, 255 * 242 =
    // 61710, plus 241 and 128 is 62079, and shifted by 8 that gives 242.
    uint rb = (pixel & 0x00ff00ffU) * keep;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffU) + 0x00800080U) >> 8) & 0x00ff00ffU;
    uint ag = ((pixel >> 8) & 0x00ff00ffU) * keep;
    ag = (ag + ((ag >> 8) & 0x00ff00ffU) + 0x00800080U) & 0xff00ff00U;
    // An opaque pixel stays opaque: its alpha scales to 242 and the border's 13 brings it back to
    // 255, so the sum cannot overflow.
    return kInnerBorderRgba + (rb | ag);
}

}  // namespace

TqResImageSource& TqResImageSource::standard() {
    static BusImageSource source;
    return source;
}

TqButtonResImage::TqButtonResImage(QWidget* parent)
    : QAbstractButton(parent), TqKeptPixelsView(this) {
    setText(QString());
    setFocusPolicy(Qt::NoFocus);
}

// The callbacks handed to the cache capture this button directly, so what is still pending for it
// is cancelled before it goes.
TqButtonResImage::~TqButtonResImage() {
    if (askedCache_) {
        askedCache_->cancel(this);
    }
}

TqResImageSource& TqButtonResImage::source() {
    return source_ != nullptr ? *source_ : TqResImageSource::standard();
}

TqThumbnailCache& TqButtonResImage::thumbnails() {
    // Records the cache in use, so that a later cancel() goes to the one last asked even if
    // another has been set since.
    askedCache_ = thumbnails_ != nullptr ? thumbnails_ : &TqThumbnailCache::shared();
    return *askedCache_;
}

TqThumbnailFit TqButtonResImage::thumbnailFit() const {
    return isAspectFill_ ? TqThumbnailFit::kCover : TqThumbnailFit::kInside;
}

TqThumbnailKey TqButtonResImage::thumbnailKey(const std::string& resource) const {
    const qreal scale = devicePixelRatioF();
    // In device pixels: a 40 by 40 button at scale 2 asks for 80 by 80. A button without a size
    // yet counts as 1 by 1, so the key has no zero side.
    const QSize frame = (QSizeF(size().expandedTo({1, 1})) * scale).toSize();
    return {resource, frame, thumbnailFit(), scale};
}

void TqButtonResImage::enableCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    tq::updateView(*this);
}

void TqButtonResImage::setInnderBorder(bool on) {
    innderBorder_ = on;
    tq::updateView(*this);
}

void TqButtonResImage::setIsAspectFill(bool on) {
    isAspectFill_ = on;
    // Covering the frame can need more pixels than fitting inside it, so the picture in place may
    // now be too small.
    remakeForFrame();
    tq::updateView(*this);
}

void TqButtonResImage::removeAnimation() {
    if (animation_) {
        // The label is the parent of the movie and its buffer, so deleting it ends the playback
        // and frees both.
        delete animation_.data();
    }
}

// Leaves the load state and the shown resource alone; the loading methods set those themselves,
// after this call where both are needed.
void TqButtonResImage::setImage(const QImage& image) {
    removeAnimation();
    image_ = image;
    tq::updateView(*this);
}

// Image, resource and full picture size are set together, because remakeForFrame() needs all three
// to tell whether a larger thumbnail is due and where to get it.
void TqButtonResImage::showThumbnail(const std::string& resource, const TqThumbnail& thumbnail) {
    removeAnimation();
    image_ = thumbnail.image;
    shownResource_ = resource;
    shownPictureSize_ = thumbnail.pictureSize;
    loadState_ = LoadState::kShown;
    tq::updateView(*this);
}

void TqButtonResImage::failed() {
    // A failed fetch does not undo a picture already in place, such as a local one put up while
    // the resource was loading.
    if (loadState_ != LoadState::kShown) {
        loadState_ = LoadState::kFailed;
    }
}

QImage TqButtonResImage::decode(const TqResourceImage& picture) {
    QByteArray bytes = bytesOf(picture);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the header, so an oversized picture is refused before its pixels are
    // decoded, and so is one whose header gives no size. The product is taken in 64 bits: 70000 by
    // 70000 would overflow an int.
    if (!size.isValid() ||
        static_cast<qint64>(size.width()) * size.height() > tq::images::kMaxImagePixels) {
        TQLOG_WARN("TqButtonResImage: picture of %dx%d not shown", size.width(), size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        TQLOG_WARN("TqButtonResImage: picture does not decode: %s",
                   reader.errorString().toUtf8().constData());
    }
    return image;
}

void TqButtonResImage::setResourceId(const std::string& resId, const std::string& thumbnail,
                                     const QImage& defaultImage,
                                     const std::shared_ptr<LocalOrganization>& org,
                                     DownloadCallback callback) {
    // Counted up on every call, the empty id included, so that onRecord can tell an answer to an
    // earlier call.
    const std::uint64_t request = ++request_;
    localPath_.clear();
    if (askedCache_) {
        askedCache_->cancel(this);
    }
    if (resId.empty()) {
        // With no id set, pending answers for the old key fail their comparison and are dropped.
        // The callback is not called for an empty id.
        resourceId_.clear();
        loadState_ = LoadState::kNone;
        if (!sameImage(image_, defaultImage)) {
            setImage(defaultImage);
        }
        return;
    }
    // Cuts the id at its first underscore: "ab12_3" becomes "ab12". Without one, find() gives npos
    // and substr() keeps the whole id.
    const std::string base = resId.substr(0, resId.find('_'));
    // Only a high-quality button with a thumbnail suffix goes through the two stages below; the
    // others ask for a single picture.
    if (!(isHighQuality_ && !thumbnail.empty())) {
        getResourceImage(base, thumbnail, defaultImage, org, std::move(callback));
        return;
    }
    if (!isGif_) {
        // Made before (a row built again): the full picture at once, with
        // no record to read; else its thumbnail at once while the record is
        // read.
        if (const auto full = thumbnails().find(thumbnailKey(base));
            full && !full->image.isNull()) {
            // Set by hand because getResourceImage() is skipped on this path. Otherwise a late
            // answer for the previous key would still match and replace this picture.
            resourceId_ = base;
            org_ = org;
            showThumbnail(base, *full);
            if (callback) {
                callback(base, full->pictureSize);
            }
            return;
        }
        if (const auto small = thumbnails().find(thumbnailKey(base + thumbnail));
            small && !small->image.isNull()) {
            showThumbnail(base + thumbnail, *small);
        }
    }
    // With the file already there, the full picture is asked for directly and the thumbnail is
    // only the fallback. Without it, the thumbnail comes first and the full picture follows.
    auto onRecord = [this, request, base, thumbnail, defaultImage, org,
                     callback = std::move(callback)](std::optional<TqModelResourceInfo> info,
                                                     bool fileExists) {
        if (request != request_) {
            return;  // the button was given another picture meanwhile
        }
        if (info && fileExists) {
            getResourceImage(base, {}, defaultImage, org,
                             [this, base, thumbnail, defaultImage, org, callback](
                                 const std::string& key, std::optional<QSize> size) {
                                 // On this path the caller hears of the full picture or of the
                                 // fallback's result, but not of the first failure.
                                 if (size) {
                                     if (callback) {
                                         callback(key, size);
                                     }
                                     return;
                                 }
                                 getResourceImage(base, thumbnail, defaultImage, org, callback);
                             });
            return;
        }
        getResourceImage(base, thumbnail, defaultImage, org,
                         [this, base, defaultImage, org, callback](const std::string& key,
                                                                   std::optional<QSize> size) {
                             // A failed thumbnail is reported as well, so the callback can run a
                             // second time with the result of the full picture.
                             if (callback) {
                                 callback(key, size);
                             }
                             // After a success the full picture is fetched with the current image
                             // as its default and with no callback, as the caller already has its
                             // answer. If that fetch fails, the thumbnail stays up.
                             if (size) {
                                 // The thumbnail stays while the full picture loads.
                                 getResourceImage(base, {}, image_, org, {});
                             } else {
                                 getResourceImage(base, {}, defaultImage, org, callback);
                             }
                         });
    };
    source().getResourceInfo(base, org, tq::guarded(this, std::move(onRecord)));
}

void TqButtonResImage::getResourceImage(const std::string& resId, const std::string& thumbnail,
                                        const QImage& defaultImage,
                                        const std::shared_ptr<LocalOrganization>& org,
                                        DownloadCallback callback) {
    // The suffix is simply appended: "ab12" with "_s" gives "ab12_s". An animated button ignores
    // it and loads the resource itself.
    const std::string key = (!isGif_ && !thumbnail.empty()) ? resId + thumbnail : resId;
    // resourceId_ is set when a load starts, not when it ends, so the key alone is not enough:
    // while the default image is still up, the same key is asked for again. No callback runs on
    // this return.
    if (resourceId_ == key && !sameImage(image_, defaultImage)) {
        return;  // this key's picture is in place
    }
    resourceId_ = key;
    org_ = org;
    if (!isGif_) {
        if (const auto made = thumbnails().find(thumbnailKey(key))) {
            // A cached entry with a null image is a remembered failure, reported at once without
            // asking the source again.
            if (made->image.isNull()) {
                setImage(defaultImage);
                failed();
                if (callback) {
                    callback(key, std::nullopt);
                }
                return;
            }
            showThumbnail(key, *made);
            if (callback) {
                callback(key, made->pictureSize);
            }
            return;
        }
    }
    // True when the caller passes the shown picture as its own default, as the second stage of
    // setResourceId() does. Staying in kShown keeps failed() and setLocalPicture() from touching
    // it. It has to be worked out before setImage(), after which the two images are always the
    // same.
    const bool keepsPicture = loadState_ == LoadState::kShown && sameImage(image_, defaultImage);
    setImage(defaultImage);
    loadState_ = keepsPicture ? LoadState::kShown : LoadState::kLoading;
    source().getImageByResId(
        key, imageCached_, org,
        tq::guarded(this, [this, key, callback = std::move(callback)](
                              std::optional<TqResourceImage> picture) mutable {
            // The button was given another key while the source worked: the picture is dropped and
            // the callback is not called.
            if (resourceId_ != key) {
                return;
            }
            if (!picture) {
                failed();
                if (callback) {
                    callback(key, std::nullopt);
                }
                return;
            }
            showAnswer(key, *picture,
                       [key, callback = std::move(callback)](std::optional<QSize> size) {
                           if (callback) {
                               callback(key, size);
                           }
                       });
        }));
}

void TqButtonResImage::showAnswer(const std::string& key, const TqResourceImage& picture,
                                  std::function<void(std::optional<QSize>)> done) {
    // The size its header gave where the source read it; the worker reads
    // it otherwise.
    QSize size(static_cast<int>(picture.size.width), static_cast<int>(picture.size.height));
    // The movie is started here without a worker that would check the picture, so a missing size
    // is read from the header first.
    if (isGif_ && size.isEmpty()) {
        QByteArray bytes = bytesOf(picture);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        size = QImageReader(&buffer).size();
    }
    // An animated picture has to pass the limits even when its size is still unknown. A still one
    // of unknown size goes on to the worker.
    if ((isGif_ || !size.isEmpty()) && !TqThumbnailCache::withinLimits(size)) {
        TQLOG_WARN("TqButtonResImage: picture of %dx%d not shown", size.width(), size.height());
        failed();
        done(std::nullopt);
        return;
    }
    if (!isGif_) {
        thumbnails().request(thumbnailKey(key), {picture.bytes, picture.path}, this,
                             [this, key, done = std::move(done)](const TqThumbnail& made) {
                                 // Compared once more, as the key may also have changed while the
                                 // thumbnail was being made.
                                 if (resourceId_ != key) {
                                     return;
                                 }
                                 if (made.image.isNull()) {
                                     failed();
                                     done(std::nullopt);
                                     return;
                                 }
                                 showThumbnail(key, made);
                                 done(made.pictureSize);
                             });
        return;
    }
    // Animated: played by a movie over the button (its frames are of the
    // picture's own size, checked above).
    setImage(QImage());
    auto* label = new QLabel(this);
    label->setProperty(kTagProperty, kAnimationTag);
    // The label covers the whole button and would otherwise take its clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setScaledContents(true);
    label->setGeometry(rect());
    // The movie reads frames from the buffer while it plays, so the buffer must outlive this call
    // and hold its own bytes.
    auto* buffer = new QBuffer(label);
    buffer->setData(bytesOf(picture));
    buffer->open(QIODevice::ReadOnly);
    auto* movie = new QMovie(buffer, QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    label->show();
    animation_ = label;
    // Left empty so that remakeForFrame() does not look for a still thumbnail of an animated
    // picture.
    shownResource_.clear();
    loadState_ = LoadState::kShown;
    done(size);
}

// Shows a file only while no other picture is in place. Call it after setResourceId(), which
// clears the path; that clearing also makes a late answer for an earlier file drop out.
void TqButtonResImage::setLocalPicture(const std::string& path) {
    localPath_ = path;
    if (path.empty() || loadState_ == LoadState::kShown) {
        return;
    }
    // The prefix keeps files, addresses and resource ids apart in the one cache, and tells
    // remakeForFrame() where a picture came from.
    const std::string resource = "file:" + path;
    if (const auto made = thumbnails().find(thumbnailKey(resource))) {
        // A file that failed before is not tried again.
        if (!made->image.isNull()) {
            showThumbnail(resource, *made);
        }
        return;
    }
    thumbnails().request(
        thumbnailKey(resource), {nullptr, path}, this,
        [this, path, resource](const TqThumbnail& made) {
            // A resource's picture shown meanwhile stays.
            if (localPath_ == path && loadState_ != LoadState::kShown && !made.image.isNull()) {
                showThumbnail(resource, made);
            }
        });
}

// Follows the same path as a resource id, but answers are checked against resourceUrl_. The
// callback runs only once a picture is shown, not for an empty address or a failure.
void TqButtonResImage::setImageUrl(const std::string& url, const QImage& defaultImage,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   DownloadCallback callback) {
    if (askedCache_) {
        askedCache_->cancel(this);
    }
    if (url.empty()) {
        resourceUrl_.clear();
        loadState_ = LoadState::kNone;
        if (!sameImage(image_, defaultImage)) {
            setImage(defaultImage);
        }
        return;
    }
    resourceUrl_ = url;
    org_ = org;
    const std::string resource = "url:" + url;
    // Unlike in getResourceImage(), a remembered failure does not end the request here: the
    // address is asked for again.
    if (const auto made = thumbnails().find(thumbnailKey(resource));
        made && !made->image.isNull()) {
        showThumbnail(resource, *made);
        if (callback) {
            callback(url, made->pictureSize);
        }
        return;
    }
    setImage(defaultImage);
    loadState_ = LoadState::kLoading;
    source().getImageFromUrl(
        url, false, org,
        tq::guarded(this, [this, url, resource, callback = std::move(callback)](
                              std::optional<std::string> path,
                              std::optional<TqResourceImage> picture) {
            if (resourceUrl_ != url) {
                return;
            }
            if (!picture) {
                failed();
                return;
            }
            // After a download the callback gets the file's path, from the source or else from the
            // picture; when the cache answered above, it gets the address.
            thumbnails().request(thumbnailKey(resource), {picture->bytes, picture->path}, this,
                                 [this, url, resource, callback,
                                  path = path.value_or(picture->path)](const TqThumbnail& made) {
                                     if (resourceUrl_ != url) {
                                         return;
                                     }
                                     if (made.image.isNull()) {
                                         failed();
                                         return;
                                     }
                                     showThumbnail(resource, made);
                                     if (callback) {
                                         callback(path, made.pictureSize);
                                     }
                                 });
        }));
}

void TqButtonResImage::remakeForFrame() {
    // Only a still picture with a known resource can be made again; an image set directly on a
    // button that has loaded nothing, or a playing movie, is left as it is.
    if (loadState_ != LoadState::kShown || shownResource_.empty() || animation_) {
        return;
    }
    const TqThumbnailKey key = thumbnailKey(shownResource_);
    const QSize wanted = TqThumbnailCache::targetSize(shownPictureSize_, key.pixels, key.fit);
    // A picture at least as large as needed in both directions is kept, so shrinking the button
    // fetches nothing. One made at 80 by 80 serves a target of 40 by 40, but a target of 120 by
    // 120 needs a new one.
    if (wanted.width() <= image_.width() && wanted.height() <= image_.height()) {
        return;
    }
    // A copy, because the callbacks run later, when shownResource_ may already name another
    // picture.
    const std::string resource = shownResource_;
    if (const auto made = thumbnails().find(key); made && !made->image.isNull()) {
        showThumbnail(resource, *made);
        return;
    }
    auto show = [this, resource](const TqThumbnail& made) {
        // If the new one fails, or another resource has been shown since, the picture in place
        // stays.
        if (shownResource_ == resource && !made.image.isNull()) {
            showThumbnail(resource, made);
        }
    };
    auto remake = [this, key, show](const TqResourceImage& picture) {
        thumbnails().request(key, {picture.bytes, picture.path}, this, show);
    };
    // rfind() from position 0 tests for a prefix, and 5 and 4 are the lengths of the two prefixes
    // cut off. A file is read again by its path alone; the other kinds ask the source for their
    // data first.
    if (resource.rfind("file:", 0) == 0) {
        thumbnails().request(key, {nullptr, resource.substr(5)}, this, show);
    } else if (resource.rfind("url:", 0) == 0) {
        source().getImageFromUrl(
            resource.substr(4), false, org_,
            tq::guarded(
                this, [remake](std::optional<std::string>, std::optional<TqResourceImage> picture) {
                    if (picture) {
                        remake(*picture);
                    }
                }));
    } else {
        source().getImageByResId(
            resource, imageCached_, org_,
            tq::guarded(this, [remake](std::optional<TqResourceImage> picture) {
                if (picture) {
                    remake(*picture);
                }
            }));
    }
}

QRectF TqButtonResImage::aspectFillSource(QSizeF imageSize, QSizeF frame) {
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    // Also keeps the divisions below from dividing by zero.
    if (frame.isEmpty() || imageSize.isEmpty()) {
        return {};
    }
    // Takes a centred square whose side is the picture's shorter extent in a square frame. A
    // picture of 100 by 200 in a frame of 50 by 50 compares 4 with 2 and gives (0, 50, 100, 100);
    // one of 200 by 100 gives (50, 0, 100, 100).
    if (h / frame.height() > w / frame.width()) {
        return {0, (h - w) * 0.5, w, w};
    }
    return {(w - h) * 0.5, 0, h, h};
}

bool TqButtonResImage::copyKeptPixels(const TqKeptSurface& surface, QPoint origin) {
    // Only what this class's own paint draws, where it is a copy of the
    // picture's pixels one to one and the border's blend over them: no
    // rounded corners, no background of Qt's, a picture that fills the
    // button at the surface's scale with opaque pixels. A subclass paints
    // its own way.
    if (surface.image == nullptr || typeid(*this) != typeid(TqButtonResImage) ||
        cornerRadius_ > 0 || autoFillBackground()) {
        return false;
    }
    QImage& onto = *surface.image;
    // Both formats store a pixel in 32 bits, which the row pointers and byte counts below rely on.
    if (onto.format() != QImage::Format_RGB32 &&
        onto.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    const QRect area(origin, size());
    if (area.isEmpty()) {
        return false;
    }
    QPoint from;
    if (!image_.isNull()) {
        if (image_.format() != QImage::Format_RGB32 || image_.devicePixelRatio() != 1.0) {
            return false;
        }
        if (isAspectFill_) {
            const QRectF source = aspectFillSource(image_.size(), size());
            const QPoint at = source.topLeft().toPoint();
            // The part taken must have the button's exact size and start on a whole pixel. For a
            // 48 by 48 button, a picture of 48 by 96 gives (0, 24, 48, 48) and passes; one of 51
            // by 48 starts at x 1.5 and is left to the painter.
            if (source != QRectF(QRect(at, size()))) {
                return false;
            }
            from = at;
        } else if (image_.size() != size()) {
            return false;
        }
    }
    // Written in place, as the kept pixels of the kit's views are (the
    // surface is its own, never shared: bits() would count a detach).
    uchar* const bits = const_cast<uchar*>(onto.constBits());
    const qsizetype stride = onto.bytesPerLine();
    const uchar* const picture = image_.isNull() ? nullptr : image_.constBits();
    const qsizetype pictureStride = image_.bytesPerLine();
    // The same condition as in paintEvent(), so both ways draw the border on the same buttons.
    // From 2 pixels on, opposite edges are different pixels and none is blended twice.
    const bool border = innderBorder_ && width() >= 2 && height() >= 2;
    const auto copy = [&](const QRect& part) {
        if (part.isEmpty()) {
            return;
        }
        const int across = part.width();
        const auto rowBytes = static_cast<std::size_t>(across) * 4;
        // A clip may cut the button, so a side line is drawn only in a part that reaches the
        // button's own edge.
        const bool left = part.left() == area.left();
        const bool right = part.right() == area.right();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            auto* row = reinterpret_cast<uint*>(bits + y * stride) + part.left();
            // The border is blended over the picture's own pixels where
            // there is one: the surface's, just written, would be read back
            // from the store of the copy.
            const uint* beneath = row;
            if (picture != nullptr) {
                // Surface row to picture row: with the button at y 100 and from.y() at 24, surface
                // row 110 reads picture row 34. The row offset counts bytes, the column offset
                // pixels.
                beneath = reinterpret_cast<const uint*>(picture + (y - area.top() + from.y()) *
                                                                      pictureStride) +
                          (part.left() - area.left() + from.x());
            }
            // The top and bottom rows are blended whole and skip the side pixels, so a corner is
            // blended once.
            if (border && (y == area.top() || y == area.bottom())) {
                for (int x = 0; x < across; ++x) {
                    row[x] = innerBorderOver(beneath[x]);
                }
                continue;
            }
            // Without a picture the row already holds what lies beneath, and only the border is
            // blended into it.
            if (picture != nullptr) {
                std::memcpy(row, beneath, rowBytes);
            }
            if (border && left) {
                row[0] = innerBorderOver(beneath[0]);
            }
            if (border && right) {
                row[across - 1] = innerBorderOver(beneath[across - 1]);
            }
        }
    };
    // Rectangle by rectangle, as the kept pixels of the kit's views; only
    // what lies on the surface (a button half out of the window).
    const QRect onSurface = area & onto.rect();
    // An empty clip means the whole button. The parts must not overlap: without a picture the
    // blend reads the surface itself, and a border pixel met twice would be blended twice.
    if (surface.clip.isEmpty()) {
        copy(onSurface);
    } else {
        for (const QRect& part : surface.clip) {
            copy(part & onSurface);
        }
    }
    return true;
}

void TqButtonResImage::paintEvent(QPaintEvent*) {
    // Straight into the surface when the paint is a copy: a painter would
    // cost more than the copy. Only into a surface the button paints alone:
    // a painter shared by a render() keeps its own clip.
    QPoint redirection;
    QPaintDevice* device = sharedPainter() == nullptr ? redirected(&redirection) : nullptr;
    // When the copy is refused nothing has been written yet, so the painter below starts from the
    // same surface.
    if (device != nullptr && copyKeptPixels(TqKeptSurface::of(device), -redirection)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    if (!image_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF pixels = image_.size();
        if (isAspectFill_) {
            painter.drawImage(bounds, image_, aspectFillSource(pixels, bounds.size()));
        } else {
            // The whole picture, scaled down to fit and centred.
            QSizeF logical = pixels / image_.devicePixelRatio();
            // Shrinks but does not enlarge: a picture of 200 by 100 in a 50 by 50 button is drawn
            // at 50 by 25 from y 12.5, while one of 20 by 20 keeps its size.
            if (logical.width() > bounds.width() || logical.height() > bounds.height()) {
                logical.scale(bounds.size(), Qt::KeepAspectRatio);
            }
            QRectF target(QPointF(), logical);
            target.moveCenter(bounds.center());
            painter.drawImage(target, image_);
        }
    }
    if (innderBorder_ && bounds.width() >= 2 && bounds.height() >= 2) {
        // Four blits of strips of the border's colour: a stroked rectangle
        // goes through the rasteriser at several times the cost of the
        // picture itself, and filled strips blend pixel by pixel (sides of
        // 96 rows or more split over Qt's thread pool and waited for). The
        // stroke's pixels but for a few levels at its corners.
        painter.setClipping(false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const qreal w = bounds.width();
        const qreal h = bounds.height();
        // The strips are measured in device pixels, so that at a whole scale they are copied
        // without resampling. A 100 by 40 button at scale 2 takes 200 by 2 for the top and bottom
        // and 2 by 76 for the sides.
        const qreal scale = std::max<qreal>(1, painter.deviceTransform().m22());
        const qreal thickness = std::ceil(scale);
        const QRectF across(0, 0, std::ceil(w * scale), thickness);
        const QRectF down(0, 0, thickness, std::ceil((h - 2) * scale));
        const QImage& lying = innerBorderStrip(across.size().toSize());
        painter.drawImage(QRectF(0, 0, w, 1), lying, across);
        painter.drawImage(QRectF(0, h - 1, w, 1), lying, across);
        // The sides leave out the first and last row, which the lying strips have covered; blended
        // again, the corners would come out darker. At a height of 2 nothing is left between them.
        if (h > 2) {
            const QImage& standing = innerBorderStrip(down.size().toSize());
            painter.drawImage(QRectF(0, 1, 1, h - 2), standing, down);
            painter.drawImage(QRectF(w - 1, 1, 1, h - 2), standing, down);
        }
    }
}

void TqButtonResImage::mousePressEvent(QMouseEvent* event) {
    // The base class does not see a forwarded press, so the button does not go down and this press
    // gives no click.
    if (mouseEventForward_) {
        // Ignored here, the press goes on to the parent widget.
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void TqButtonResImage::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The label is in no layout, so it follows the button's size by hand.
    if (animation_) {
        animation_->setGeometry(rect());
    }
    // Cheap enough for each step of a resize, as it returns early unless the picture has become
    // too small for the frame.
    remakeForFrame();
}

#include "moc_TqButtonResImage.cpp"
