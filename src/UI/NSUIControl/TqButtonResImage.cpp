#include "UI/NSUIControl/TqButtonResImage.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>

#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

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

QByteArray bytesOf(const TqResourceImage& picture) {
    if (!picture.bytes) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(picture.bytes->data()),
                      static_cast<qsizetype>(picture.bytes->size()));
}

bool sameImage(const QImage& a, const QImage& b) { return a.cacheKey() == b.cacheKey(); }

}  // namespace

TqResImageSource& TqResImageSource::standard() {
    static BusImageSource source;
    return source;
}

TqButtonResImage::TqButtonResImage(QWidget* parent) : QAbstractButton(parent) {
    setText(QString());
    setFocusPolicy(Qt::NoFocus);
}

TqButtonResImage::~TqButtonResImage() = default;

TqResImageSource& TqButtonResImage::source() {
    return source_ != nullptr ? *source_ : TqResImageSource::standard();
}

void TqButtonResImage::enableCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void TqButtonResImage::setInnderBorder(bool on) {
    innderBorder_ = on;
    update();
}

void TqButtonResImage::setIsAspectFill(bool on) {
    isAspectFill_ = on;
    update();
}

void TqButtonResImage::removeAnimation() {
    if (animation_) {
        delete animation_.data();
    }
}

void TqButtonResImage::setImage(const QImage& image) {
    removeAnimation();
    image_ = image;
    update();
}

QImage TqButtonResImage::decode(const TqResourceImage& picture) {
    QByteArray bytes = bytesOf(picture);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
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
    const std::uint64_t request = ++request_;
    if (resId.empty()) {
        resourceId_.clear();
        if (!sameImage(image_, defaultImage)) {
            setImage(defaultImage);
        }
        return;
    }
    const std::string base = resId.substr(0, resId.find('_'));
    if (!(isHighQuality_ && !thumbnail.empty())) {
        getResourceImage(base, thumbnail, defaultImage, org, std::move(callback));
        return;
    }
    auto onRecord = [this, request, base, thumbnail, defaultImage, org,
                     callback = std::move(callback)](std::optional<TqModelResourceInfo> info,
                                                     bool fileExists) {
        if (request != request_) {
            return;  // the button was given another picture meanwhile
        }
        if (info && fileExists) {
            getResourceImage(base, {}, defaultImage, org,
                             [this, base, thumbnail, defaultImage, org, callback](
                                 const std::string& key, const std::optional<QImage>& image) {
                                 if (image) {
                                     if (callback) {
                                         callback(key, image);
                                     }
                                     return;
                                 }
                                 getResourceImage(base, thumbnail, defaultImage, org, callback);
                             });
            return;
        }
        getResourceImage(base, thumbnail, defaultImage, org,
                         [this, base, defaultImage, org, callback](
                             const std::string& key, const std::optional<QImage>& thumb) {
                             if (callback) {
                                 callback(key, thumb);
                             }
                             if (thumb) {
                                 getResourceImage(base, {}, *thumb, org, {});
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
    const std::string key = (!isGif_ && !thumbnail.empty()) ? resId + thumbnail : resId;
    if (resourceId_ == key && !sameImage(image_, defaultImage)) {
        return;  // this key's picture is in place
    }
    resourceId_ = key;
    setImage(defaultImage);
    source().getImageByResId(key, imageCached_, org,
                             tq::guarded(this, [this, key, callback = std::move(callback)](
                                                   std::optional<TqResourceImage> picture) {
                                 if (resourceId_ != key) {
                                     return;
                                 }
                                 QImage decoded;
                                 if (picture) {
                                     decoded = decode(*picture);
                                 }
                                 std::optional<QImage> shown;
                                 if (!decoded.isNull()) {
                                     shown = decoded;
                                 }
                                 if (callback) {
                                     callback(key, shown);
                                 }
                                 if (shown && resourceId_ == key) {
                                     showAnswer(key, picture, decoded);
                                 }
                             }));
}

void TqButtonResImage::showAnswer(const std::string&, const std::optional<TqResourceImage>& picture,
                                  const QImage& decoded) {
    if (!isGif_) {
        setImage(decoded);
        return;
    }
    setImage(QImage());
    auto* label = new QLabel(this);
    label->setProperty(kTagProperty, kAnimationTag);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setScaledContents(true);
    label->setGeometry(rect());
    auto* buffer = new QBuffer(label);
    buffer->setData(bytesOf(*picture));
    buffer->open(QIODevice::ReadOnly);
    auto* movie = new QMovie(buffer, QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    label->show();
    animation_ = label;
}

void TqButtonResImage::setImageUrl(const std::string& url, const QImage& defaultImage,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   DownloadCallback callback) {
    if (url.empty()) {
        resourceUrl_.clear();
        if (!sameImage(image_, defaultImage)) {
            setImage(defaultImage);
        }
        return;
    }
    resourceUrl_ = url;
    setImage(defaultImage);
    source().getImageFromUrl(url, false, org,
                             tq::guarded(this, [this, url, callback = std::move(callback)](
                                                   std::optional<std::string> path,
                                                   std::optional<TqResourceImage> picture) {
                                 if (!picture || resourceUrl_ != url) {
                                     return;
                                 }
                                 const QImage decoded = decode(*picture);
                                 if (decoded.isNull()) {
                                     return;
                                 }
                                 setImage(decoded);
                                 if (callback) {
                                     callback(path.value_or(picture->path), decoded);
                                 }
                             }));
}

QRectF TqButtonResImage::aspectFillSource(QSizeF imageSize, QSizeF frame) {
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    if (frame.isEmpty() || imageSize.isEmpty()) {
        return {};
    }
    if (h / frame.height() > w / frame.width()) {
        return {0, (h - w) * 0.5, w, w};
    }
    return {(w - h) * 0.5, 0, h, h};
}

void TqButtonResImage::paintEvent(QPaintEvent*) {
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
            if (logical.width() > bounds.width() || logical.height() > bounds.height()) {
                logical.scale(bounds.size(), Qt::KeepAspectRatio);
            }
            QRectF target(QPointF(), logical);
            target.moveCenter(bounds.center());
            painter.drawImage(target, image_);
        }
    }
    if (innderBorder_) {
        painter.setClipping(false);
        painter.setPen(QPen(QColor(0, 0, 0, qRound(255 * 0.05)), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void TqButtonResImage::mousePressEvent(QMouseEvent* event) {
    if (mouseEventForward_) {
        // Ignored here, the press goes on to the parent widget.
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void TqButtonResImage::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (animation_) {
        animation_->setGeometry(rect());
    }
}
