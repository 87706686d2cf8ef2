#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// One organisation entity of the directory (the roots of its tree belong to
// it). A value. Its wire form is its own: the id under "id" (written only
// when set), the information page under "orgInfoUrl", the description read
// from "descr" and written as "description", and the user id, status and
// times read but never written.
class TqModelOrganization {
public:
    std::int64_t orgId = 0;
    std::int64_t userId = 0;
    // The organisation's login name.
    std::optional<std::string> loginName;
    std::optional<std::string> name;
    // The contact person and their phone.
    std::optional<std::string> contact;
    std::optional<std::string> contactWay;
    std::optional<std::string> email;
    std::optional<std::string> homepage;
    // The logo's resource id.
    std::optional<std::string> photoResId;
    // The reference of the organisation's information page.
    std::optional<std::string> orgInfoResId;
    std::optional<std::string> descr;
    std::int32_t status = 0;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
    std::optional<std::string> recordDomain;
    // 1: card views show a member's hidden phones and e-mail all the same.
    std::int32_t searchUnvisibleMember = 0;

    nlohmann::ordered_json packJsonData() const;
    // Sets every field of the wire form (a missing key gives 0 or nil); a
    // value that is not a dictionary (JSON null) changes nothing.
    void parseJsonData(const nlohmann::ordered_json& json);
};
