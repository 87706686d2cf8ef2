#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Util/TqJsonModel.h"

// One favourite: a chat message the user kept on the server, with what the
// favourites page shows of it. Favourites are ordered by their id, which is
// read from "id" only and written both as "favId" and as "id". A value.
class TqModelFavorite {
public:
    TQ_JSON_MODEL(TqModelFavorite);

    // The only kind of source the client creates: a chat message.
    static constexpr std::int32_t kSourceChatMessage = 0;

    std::int64_t favId = 0;
    // The group, when the message came from a group chat.
    std::int64_t qunId = 0;
    std::optional<std::string> title;
    std::optional<std::string> authorName;
    // The author's photo.
    std::optional<std::string> authorResId;
    std::int64_t userId = 0;
    std::int32_t status = 0;
    std::optional<std::string> content;
    // The source message's extra content.
    std::optional<std::string> extraContent;
    // The attachment's resource id, MIME type and file name.
    std::optional<std::string> resId;
    std::optional<std::string> mimeType;
    std::optional<std::string> attachmentName;
    std::int32_t sourceCategory = kSourceChatMessage;
    // For a chat message its server id.
    std::int64_t sourceId = 0;
    std::optional<std::string> loginName;
    std::int64_t createTime = 0;
    std::int64_t sourceCreateTime = 0;
    // The source message's content type.
    std::int32_t contentType = 0;
    std::int64_t modifyTime = 0;
    // The domain of the organisation the source belongs to.
    std::optional<std::string> sourceDomain;
    // Kept by the favourite table only; the server never sends it.
    std::optional<std::string> cache;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};
