/*
 * Collects the callbacks of the requests that join one transfer and reports progress, updates and
 * the end to them. Each report copies or takes the block lists under the lock, then calls the
 * blocks without it, all with the same snapshot of the resource. The end empties the lists, so the
 * record can serve another transfer.
 */
#include "TqProtocol/Resource/TqNetFileProcessInfo.h"

#include <algorithm>
#include <utility>

TqNetFileProcessInfo::TqNetFileProcessInfo(std::string resourceId)
    : resourceId_(std::move(resourceId)) {}

void TqNetFileProcessInfo::updateWithResourceInfo(const TqResLoadInfo& request, bool renew) {
    std::lock_guard lock(mutex_);
    // callFinish() leaves hasResource_ set, so a restarted transfer keeps the old resource unless
    // `renew` is true.
    if (!hasResource_ || renew) {
        hasResource_ = true;
        resouceInfo = request.resouceInfo;
        resType = request.resType;
        absSaveAsPath = !request.resouceInfo.localPath.value_or("").empty();
    }
    if (request.progressBlock) {
        progressBlocks_.push_back(request.progressBlock);
    }
    if (request.updateInfoBlock) {
        updateInfoBlocks_.push_back(request.updateInfoBlock);
    }
    if (request.finishBlock) {
        finishBlocks_.push_back(request.finishBlock);
    }
}

// Blocks run outside the lock: a block may start another request for the
// same resource, which adds to these lists.
void TqNetFileProcessInfo::callProgress(double percent) {
    std::vector<TqResLoadInfo::ProgressBlock> blocks;
    {
        std::lock_guard lock(mutex_);
        blocks = progressBlocks_;
        // After 60 was reported, a call with 20 reports 60 again and a call with 75 reports 75.
        percent = std::max(percent, reportedPercent_);
        reportedPercent_ = percent;
    }
    const TqModelResourceInfo snapshot = resouceInfo;
    for (const auto& block : blocks) {
        block(snapshot, percent);
    }
}

void TqNetFileProcessInfo::callUpdateInfo() {
    std::vector<TqResLoadInfo::UpdateInfoBlock> blocks;
    {
        std::lock_guard lock(mutex_);
        blocks = updateInfoBlocks_;
    }
    const TqModelResourceInfo snapshot = resouceInfo;
    for (const auto& block : blocks) {
        block(snapshot);
    }
}

void TqNetFileProcessInfo::callFinish(std::int64_t code, const std::optional<std::string>& desc) {
    std::vector<TqResLoadInfo::FinishBlock> blocks;
    {
        std::lock_guard lock(mutex_);
        // Taking the list means that each finish block runs once; a request added by one of them
        // lands in the emptied list and waits for the next end.
        blocks = std::exchange(finishBlocks_, {});
        progressBlocks_.clear();
        updateInfoBlocks_.clear();
        reportedPercent_ = 0;
    }
    const TqModelResourceInfo snapshot = resouceInfo;
    for (const auto& block : blocks) {
        block(snapshot, code, desc);
    }
}

double TqNetFileProcessInfo::reportedPercent() const {
    std::lock_guard lock(mutex_);
    return reportedPercent_;
}

TqNetFileProcessInfo::BlockCounts TqNetFileProcessInfo::blockCounts() const {
    // One lock for all three, so the counts belong to the same moment.
    std::lock_guard lock(mutex_);
    return {progressBlocks_.size(), updateInfoBlocks_.size(), finishBlocks_.size()};
}
