#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Business/Resource/TqResourceCaches.h"
#include "Controls/TqPaintCache.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "UI/NSUIControl/TqThumbnailCache.h"

class LocalOrganization;

// Where the button's pictures come from: the resource bus of the business
// layer (standard()), or a fake in tests. Answers arrive on the main queue,
// as paths and encoded bytes, never as decoded pictures.
class TqResImageSource {
public:
    using ImageCallback = std::function<void(std::optional<TqResourceImage>)>;
    using InfoCallback = std::function<void(std::optional<TqModelResourceInfo>, bool fileExists)>;
    using UrlImageCallback =
        std::function<void(std::optional<std::string> path, std::optional<TqResourceImage>)>;

    virtual ~TqResImageSource() = default;

    virtual void getImageByResId(const std::string& key, bool cached,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 ImageCallback cb) = 0;
    virtual void getResourceInfo(const std::string& resId,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 InfoCallback cb) = 0;
    virtual void getImageFromUrl(const std::string& url, bool cached,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 UrlImageCallback cb) = 0;

    // The business manager's resource bus.
    static TqResImageSource& standard();
};

// The button that shows a picture of the organisation's resource server,
// named by a resource id, or a picture at a URL: people, groups and picture
// messages. It shows the default picture at once, asks the source, and puts
// the answer in place unless it was given another picture meanwhile (cells
// are reused while pictures load): an answer for an older key or URL is
// dropped, and its callback is not called.
//
// - Resource ids are cut at their first "_" (an id with a size suffix names
//   its base resource); the thumbnail suffix ("_96", "_300") is appended
//   unless the picture is animated (isGif).
// - The same key already shown is not asked for again.
// - isHighQuality with a suffix: the full picture first when its file is on
//   disk (the thumbnail if it cannot be read), else the thumbnail first and
//   the full picture after it; the callback hears of the first picture only.
// - Still pictures are never decoded here: the bytes go to the thumbnail
//   cache (TqThumbnailCache), which decodes them on a worker at the size
//   the button draws them; a key already made there shows at once, without
//   asking the source. A picture that grows its frame is made again at the
//   new size. A picture whose header is beyond the decoding limits, or
//   that does not decode, keeps the default picture (the failed state) and
//   logs one line.
// - Animated pictures play in a child label (tag kAnimationTag) that covers
//   the button; any picture set through setImage() ends it.
// - isAspectFill draws a centred square cut of the picture into the frame,
//   innderBorder a faint 1-point inner frame, enableCornerRadius rounds it,
//   mouseEventForward hands presses to the parent widget.
// - In a table cell, a button whose paint is a copy of its picture's pixels
//   (a thumbnail made at its size, opaque, square corners) with the border
//   blended over them is painted by the cell, not by Qt as a widget of its
//   own (TqTableCellView); a subclass paints its own way and is not.
class TqButtonResImage : public QAbstractButton, public TqKeptPixelsView {
    Q_OBJECT

public:
    // For resource pictures: the key asked for and the size of the whole
    // picture (from its header), or nothing when no picture came; for URL
    // pictures: the local path and the picture's size.
    using DownloadCallback = std::function<void(const std::string&, std::optional<QSize>)>;

    // What the button shows of the picture it was given.
    enum class LoadState {
        kNone,     // no picture asked for
        kLoading,  // the default, while the picture loads
        kShown,    // a picture
        kFailed,   // the default: the picture cannot be shown
    };

    static constexpr int kAnimationTag = 88;
    static constexpr const char* kTagProperty = "tqTag";

    explicit TqButtonResImage(QWidget* parent = nullptr);
    ~TqButtonResImage() override;

    // The picture source (the standard one unless set; not owned).
    void setImageSource(TqResImageSource* source) { source_ = source; }
    // The thumbnail cache (the shared one unless set; not owned).
    void setThumbnailCache(TqThumbnailCache* cache) { thumbnails_ = cache; }

    void setResourceId(const std::string& resId, const std::string& thumbnail,
                       const QImage& defaultImage, const std::shared_ptr<LocalOrganization>& org,
                       DownloadCallback callback = {});
    // One load of one key (the id as given, plus the suffix unless isGif).
    void getResourceImage(const std::string& resId, const std::string& thumbnail,
                          const QImage& defaultImage, const std::shared_ptr<LocalOrganization>& org,
                          DownloadCallback callback = {});
    void setImageUrl(const std::string& url, const QImage& defaultImage,
                     const std::shared_ptr<LocalOrganization>& org, DownloadCallback callback = {});

    // A picture file of this machine (its header already found to be a
    // picture within the limits) shown while nothing but the default is
    // shown: from the thumbnail cache at once, else once decoded.
    void setLocalPicture(const std::string& path);

    // Shows `image` (may be null) and ends a running animation.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    LoadState loadState() const { return loadState_; }

    void enableCornerRadius(qreal radius);
    qreal cornerRadius() const { return cornerRadius_; }

    const std::string& resourceId() const { return resourceId_; }
    const std::string& resourceUrl() const { return resourceUrl_; }

    bool imageCached() const { return imageCached_; }
    void setImageCached(bool on) { imageCached_ = on; }
    bool mouseEventForward() const { return mouseEventForward_; }
    void setMouseEventForward(bool on) { mouseEventForward_ = on; }
    bool isGif() const { return isGif_; }
    void setIsGif(bool on) { isGif_ = on; }
    bool innderBorder() const { return innderBorder_; }
    void setInnderBorder(bool on);
    bool isAspectFill() const { return isAspectFill_; }
    void setIsAspectFill(bool on);
    bool isHighQuality() const { return isHighQuality_; }
    void setIsHighQuality(bool on) { isHighQuality_ = on; }

    // The child that plays an animated picture, while there is one.
    QLabel* animationView() const { return animation_; }

    // The centred square of an `imageSize` picture drawn into a `frame`
    // with isAspectFill.
    static QRectF aspectFillSource(QSizeF imageSize, QSizeF frame);
    // Decodes encoded picture bytes; null when they do not decode or hold
    // more than kMaxImagePixels. For small pictures only (avatars of a
    // painted list): the button itself never decodes.
    static QImage decode(const TqResourceImage& picture);

    QSize sizeHint() const override { return {40, 40}; }

    // The paint done straight into `surface` when it is a copy of the
    // picture's pixels (a thumbnail made at the button's size) with the
    // border blended over them; false when the paint would draw. A table
    // cell so paints its thumbnails itself (TqTableCellView).
    bool copyKeptPixels(const TqKeptSurface& surface, QPoint origin) override;

protected:
    // How thumbnails are made for the frame: covering it with isAspectFill,
    // else whole inside it. A class that stretches its picture covers.
    virtual TqThumbnailFit thumbnailFit() const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TqResImageSource& source();
    TqThumbnailCache& thumbnails();
    // The thumbnail cache's key of a picture drawn in this frame.
    TqThumbnailKey thumbnailKey(const std::string& resource) const;
    // Shows the answer of a load of `key`: an animation, or a thumbnail
    // made on a worker; `done` hears the picture's size or nothing.
    void showAnswer(const std::string& key, const TqResourceImage& picture,
                    std::function<void(std::optional<QSize>)> done);
    void showThumbnail(const std::string& resource, const TqThumbnail& thumbnail);
    void failed();
    // The frame grew past what the shown thumbnail holds: made again.
    void remakeForFrame();
    void removeAnimation();

    TqResImageSource* source_ = nullptr;
    TqThumbnailCache* thumbnails_ = nullptr;
    // The cache asked last, told when this button goes.
    QPointer<TqThumbnailCache> askedCache_;
    QImage image_;
    LoadState loadState_ = LoadState::kNone;
    // What the thumbnail shown was made of: its resource key ("file:" and
    // the path of a local picture) and the whole picture's size.
    std::string shownResource_;
    QSize shownPictureSize_;
    std::shared_ptr<LocalOrganization> org_;
    std::string localPath_;
    std::string resourceId_;
    std::string resourceUrl_;
    // Counts setResourceId calls, so that a record answer of an older one
    // starts nothing.
    std::uint64_t request_ = 0;
    qreal cornerRadius_ = 0;
    QPointer<QLabel> animation_;
    bool imageCached_ = true;
    bool mouseEventForward_ = false;
    bool isGif_ = false;
    bool innderBorder_ = false;
    bool isAspectFill_ = false;
    bool isHighQuality_ = false;
};
