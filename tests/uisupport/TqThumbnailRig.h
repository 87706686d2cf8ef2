#pragma once

#include <QtCore/QIODevice>

#include <atomic>
#include <memory>

#include "UI/NSUIControl/TqThumbnailCache.h"
#include "uisupport/TqUiTestLoop.h"

// The standard decoder, counting its decodes (from any worker).
class TqCountingThumbnailDecoder final : public TqThumbnailDecoder {
public:
    QImage decode(QIODevice& device, QSize pictureSize, QSize target) override {
        ++decodes;
        return standard_->decode(device, pictureSize, target);
    }

    std::atomic<int> decodes{0};

private:
    std::shared_ptr<TqThumbnailDecoder> standard_ = TqThumbnailDecoder::standard();
};

// A fresh thumbnail cache installed as the shared one for one test (no
// thumbnail of an earlier test answers), its decodes counted.
struct TqThumbnailRig {
    std::shared_ptr<TqCountingThumbnailDecoder> decoder =
        std::make_shared<TqCountingThumbnailDecoder>();
    TqThumbnailCache cache{TqThumbnailCache::kStandardBudget, decoder};

    TqThumbnailRig() { TqThumbnailCache::install(&cache); }
    ~TqThumbnailRig() { TqThumbnailCache::install(nullptr); }
    TqThumbnailRig(const TqThumbnailRig&) = delete;
    TqThumbnailRig& operator=(const TqThumbnailRig&) = delete;

    // Runs the loop until every decode asked was answered and shown.
    bool settle() {
        const bool done = tqUiRunUntil([this] { return cache.pending() == 0; });
        tqUiDrain();
        return done;
    }
    int decodes() const { return decoder->decodes.load(); }
};
