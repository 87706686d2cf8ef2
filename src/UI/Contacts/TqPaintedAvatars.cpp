/*
 * Hands out avatar thumbnails to a painting list without ever blocking it. picture returns what
 * the thumbnail cache holds, or a null image after starting a request that runs through the
 * resource source and then the cache. states_ records per photo id how far that got, so repeated
 * paints do not ask again. When the thumbnail is made, the arrived_ callback tells the list to
 * paint, and that paint finds it in the cache.
 */
#include "UI/Contacts/TqPaintedAvatars.h"

#include <QtCore/QPointer>

#include "Business/Resource/TqResourceCaches.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqThumbnailCache.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr std::int32_t kAvatarPersonDialogType = 2;

// The thumbnail's resource: the photo id without a size suffix, then "_96".
std::string avatarResource(const std::string& photoResId) {
    // Both "abc_640" and "abc" give "abc_96"; without an underscore find returns npos and substr
    // takes the whole id.
    return photoResId.substr(0, photoResId.find('_')) + "_96";
}

}  // namespace

TqPaintedAvatars::TqPaintedAvatars(QSize pointSize, QObject* parent)
    : QObject(parent), pointSize_(pointSize) {}

TqPaintedAvatars::~TqPaintedAvatars() {
    // Skips the cache when none was set and no picture was ever looked up, so the shared one is
    // not fetched just to cancel nothing. A cache that was set must outlive this object.
    if (cache_ != nullptr || !states_.empty()) {
        cache().cancel(this);
    }
}

TqResImageSource& TqPaintedAvatars::source() {
    return source_ != nullptr ? *source_ : TqResImageSource::standard();
}

TqThumbnailCache& TqPaintedAvatars::cache() {
    return cache_ != nullptr ? *cache_ : TqThumbnailCache::shared();
}

QImage TqPaintedAvatars::defaultPicture(qreal scale) {
    const QSize pixels = (QSizeF(pointSize_) * scale).toSize();
    // Rescaled only when the pixel size changes: 54 points at a scale of 2 need 108 pixels. The
    // pixel ratio set below makes them draw at 54 points again.
    if (default_.size() != pixels) {
        default_ = TqUIUtils::defaultImageByDialogType(kAvatarPersonDialogType)
                       .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        default_.setDevicePixelRatio(scale);
    }
    return default_;
}

QImage TqPaintedAvatars::picture(const std::string& photoResId, qreal scale) {
    if (photoResId.empty()) {
        return {};
    }
    const std::string resource = avatarResource(photoResId);
    const TqThumbnailKey key{resource, (QSizeF(pointSize_) * scale).toSize(),
                             TqThumbnailFit::kCover, scale};
    // The state is kept per photo id, not per scale: while one scale is loading, or after a
    // failure, a request at another scale also gets null.
    if (const auto state = states_.find(photoResId);
        state != states_.end() && state->second != State::kMade) {
        return {};
    }
    // Made before (or by another list): drawn at once. A picture dropped
    // from the cache since, or wanted at another scale, is asked again.
    if (auto made = cache().find(key)) {
        states_[photoResId] = made->image.isNull() ? State::kFailed : State::kMade;
        return made->image;
    }
    // Set before the call, so that an answer delivered during it is not overwritten with kAsking
    // afterwards.
    states_[photoResId] = State::kAsking;
    // The answer may come after this object is gone; the guarded pointer is then null and both
    // callbacks return.
    QPointer<TqPaintedAvatars> self(this);
    source().getImageByResId(
        resource, true, org_, [self, photoResId, key](std::optional<TqResourceImage> answer) {
            if (!self) {
                return;
            }
            // Neither bytes nor a path means there is nothing to make a thumbnail from. Failures
            // do not call arrived_, since the default is already drawn.
            if (!answer || (!answer->bytes && answer->path.empty())) {
                self->states_[photoResId] = State::kFailed;
                return;
            }
            self->cache().request(key, {answer->bytes, answer->path}, self,
                                  [self, photoResId](const TqThumbnail& thumbnail) {
                                      if (!self) {
                                          return;
                                      }
                                      if (thumbnail.image.isNull()) {
                                          self->states_[photoResId] = State::kFailed;
                                          TQLOG_INFO("avatar %s cannot be shown",
                                                     photoResId.c_str());
                                          return;
                                      }
                                      self->states_[photoResId] = State::kMade;
                                      if (self->arrived_) {
                                          self->arrived_(photoResId);
                                      }
                                  });
        });
    return {};
}

#include "moc_TqPaintedAvatars.cpp"
