#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TqProtocol/Resource/TqModelResourceInfo.h"

// One upload or download request of the business layer: the resource and
// the blocks that hear of the transfer. Repeated requests for the same
// resource join one transfer, and every request's blocks are called. The
// blocks run on the domain's transfer queue with a snapshot of the
// transfer's resource; the caller moves its own work elsewhere.
struct TqResLoadInfo {
    // Progress in percent, 0 to 100.
    using ProgressBlock = std::function<void(const TqModelResourceInfo& info, double percent)>;
    // The server's description has been merged into the resource.
    using UpdateInfoBlock = std::function<void(const TqModelResourceInfo& info)>;
    // The end: 0 for success, else the failure's code and text. Called once.
    using FinishBlock = std::function<void(const TqModelResourceInfo& info, std::int64_t code,
                                           const std::optional<std::string>& desc)>;

    // Kinds of resource, which decide where a download is saved.
    static constexpr std::int32_t kPicture = 0;
    static constexpr std::int32_t kVoice = 1;
    static constexpr std::int32_t kFile = 2;

    // Its resourceId names the transfer; for a download a localPath names
    // where the caller wants the file.
    TqModelResourceInfo resouceInfo;
    ProgressBlock progressBlock;
    UpdateInfoBlock updateInfoBlock;
    FinishBlock finishBlock;
    std::int32_t resType = kPicture;
};
