#pragma once

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class LocalOrganization;
class TqResImageSource;
class TqThumbnailCache;

// The avatars of a list that paints its entries and makes no widget per
// entry (the organisation page's member tiles): the "_96" picture of each
// photo id, asked once from the resource source and made by the thumbnail
// cache at the drawn size on a worker; the list draws what is made and the
// default meanwhile. A picture that cannot be had is remembered, not asked
// again at every paint. GUI thread.
class TqPaintedAvatars final : public QObject {
    Q_OBJECT

public:
    // Pictures drawn `pointSize` large, covering that frame.
    explicit TqPaintedAvatars(QSize pointSize, QObject* parent = nullptr);
    ~TqPaintedAvatars() override;

    // The source (the resource bus unless set) and cache (the shared one
    // unless set); not owned.
    void setImageSource(TqResImageSource* source) { source_ = source; }
    void setThumbnailCache(TqThumbnailCache* cache) { cache_ = cache; }
    void setOrganization(std::shared_ptr<LocalOrganization> org) { org_ = std::move(org); }
    // Told, with the photo id, when a picture arrived for painting.
    void setArrived(std::function<void(const std::string& photoResId)> arrived) {
        arrived_ = std::move(arrived);
    }

    // The thumbnail of `photoResId` for a device pixel ratio of `scale`; null
    // while it loads, for an empty id and for a picture that cannot be had
    // (the caller draws the default). Asks for it the first time.
    QImage picture(const std::string& photoResId, qreal scale);
    // The default person picture at the drawn size.
    QImage defaultPicture(qreal scale);

private:
    enum class State { kAsking, kMade, kFailed };

    TqResImageSource& source();
    TqThumbnailCache& cache();

    QSize pointSize_;
    TqResImageSource* source_ = nullptr;
    TqThumbnailCache* cache_ = nullptr;
    std::shared_ptr<LocalOrganization> org_;
    std::function<void(const std::string&)> arrived_;
    std::unordered_map<std::string, State> states_;
    QImage default_;
};
