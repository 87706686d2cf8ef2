#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Util/TqNumberObject.h"

// One spokesperson: a public account of the organisation that a user can
// subscribe to. It reads and writes its own JSON form (the description
// travels as "description"); it can be listed beside persons through the
// answers at the end.
struct TqModelSpokesPerson {
    std::optional<std::string> userUniId;
    std::uint64_t orgId = 0;
    std::optional<std::string> loginName;
    // Empty, never absent, once read.
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    std::int64_t type = 0;
    std::optional<std::string> descript;  // "description"
    std::int64_t canBeSearched = 0;
    std::int64_t isSubscribed = 0;
    std::optional<TqNumberObject> status;
    std::optional<std::string> recordDomain;
    std::optional<std::string> appCode;

    // "loginName" first, then "userUniId", "orgId", "name", "photoResId",
    // "type", "description", "canBeSearched", "isSubscribed", "status",
    // "recordDomain", "appCode"; absent members are left out.
    nlohmann::ordered_json packJsonData() const;
    // The ids and texts as they come; name, photo and description empty
    // when missing; type and the two flags as 32-bit values.
    void parseJsonData(const nlohmann::ordered_json& json);

    // As a person entry: the user id is its value and dialog id, the login
    // name its mobile; it is never a registered person and has no branch.
    const std::optional<std::string>& value() const { return userUniId; }
    const std::optional<std::string>& pDialogId() const { return userUniId; }
    const std::optional<std::string>& mobile() const { return loginName; }
    std::int32_t registered() const { return 0; }
    std::optional<std::string> branchPath() const { return std::nullopt; }
};
