#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Resource/TqResLoadInfo.h"

// The record of one transfer (one resource id and direction), shared by
// the domain's manager and the worker that runs it.
//
// Who touches what: `state` and `retryCount` belong to the manager and are
// read and written under its table lock; `resouceInfo`, `resType` and
// `absSaveAsPath` are set by the first request (an upload that ended: by
// the request that starts it again) and otherwise changed only by the
// worker, on the manager's queue; the requests' blocks are guarded
// by the record's own lock.
class TqNetFileProcessInfo {
public:
    enum State : std::int32_t { kWaiting = 0, kStopped = 1, kWorking = 2 };

    explicit TqNetFileProcessInfo(std::string resourceId);
    TqNetFileProcessInfo(const TqNetFileProcessInfo&) = delete;
    TqNetFileProcessInfo& operator=(const TqNetFileProcessInfo&) = delete;

    // The transfer's identity, fixed when the record is made.
    const std::string& resourceId() const { return resourceId_; }

    std::int32_t state = kWaiting;
    // Times a worker took the download; back to 0 when it fails for good.
    std::int64_t retryCount = 0;

    // Taken from the first request (see above); the workers update it in
    // place.
    TqModelResourceInfo resouceInfo;
    std::int32_t resType = TqResLoadInfo::kPicture;
    // The first request named the target file (its resource had a local
    // path), so the download is saved there.
    bool absSaveAsPath = false;

    // A download that failed three attempts gets a fourth.
    bool isNeedTryingTcp() const { return true; }

    // Adds a request: the first one brings the resource (with `renew`, this
    // one brings it again); every one adds its blocks, in the order requests
    // came.
    void updateWithResourceInfo(const TqResLoadInfo& request, bool renew = false);

    // Calls every progress block, every update-info block, with a snapshot
    // of the resource. Manager's queue. Progress never goes back within a
    // transfer: a later attempt that starts lower (a resumed range, the
    // socket after HTTP) reports the highest value reached until it passes
    // it.
    void callProgress(double percent);
    void callUpdateInfo();
    // The transfer has ended for the requests that joined it so far: each
    // of their finish blocks is called once, and their blocks are let go,
    // so that a transfer started again later reports only to the requests
    // that start it. Manager's queue.
    void callFinish(std::int64_t code, const std::optional<std::string>& desc);

    // The highest progress reported in this transfer so far (0 before any).
    double reportedPercent() const;

    // How many blocks are waiting, by kind (progress, update-info, finish).
    struct BlockCounts {
        std::size_t progress = 0;
        std::size_t updateInfo = 0;
        std::size_t finish = 0;
    };
    BlockCounts blockCounts() const;

private:
    const std::string resourceId_;
    mutable std::mutex mutex_;
    bool hasResource_ = false;
    double reportedPercent_ = 0;
    std::vector<TqResLoadInfo::ProgressBlock> progressBlocks_;
    std::vector<TqResLoadInfo::UpdateInfoBlock> updateInfoBlocks_;
    std::vector<TqResLoadInfo::FinishBlock> finishBlocks_;
};
