#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Util/TqJsonModel.h"

// A person's business card as the viewing user sees it: the remark the
// viewer wrote about them, their entries in the directory and their card.
// Keys are the field names, except the id, read from and written as "id";
// the members and the card pass through their own wire forms. A value.
struct TqModelBizcardDetail {
    TQ_JSON_MODEL(TqModelBizcardDetail);

    std::int64_t cardId = 0;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
    // The person the card describes.
    std::optional<std::string> userUniId;
    // What the viewing user wrote about them.
    std::optional<std::string> remarkDescr;
    std::optional<std::string> remarkName;
    std::optional<std::vector<TqModelOrgMember>> orgMemberList;
    std::optional<TqModelOrgCard> userCard;

    // The generic input, then the id from "id" (0 when missing).
    void parseJsonData(const nlohmann::ordered_json& json);
};
