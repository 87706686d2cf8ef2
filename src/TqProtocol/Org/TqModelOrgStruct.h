#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Org/TqModelOrgMember.h"

// One node of the organisation tree: a department (type 0), or the entry
// that places a member in a department (type 1, naming the member by
// orgMemberId). A member placed in several departments has several nodes.
// A value: copy it to hand it on.
//
// Its wire form is its own: the id under "id", numbers left out when 0
// ("companyId" always), "code" and "path" read but never written, and the
// tree view's and the store's marks outside it.
class TqModelOrgStruct {
public:
    // The sort position of a node that has none: such nodes sort last.
    static constexpr std::int64_t kSeqLast = std::numeric_limits<std::int64_t>::max();

    enum Type : std::int32_t { kDepartment = 0, kMemberEntry = 1 };

    std::int64_t structId = 0;
    std::int64_t orgId = 0;
    std::optional<std::string> name;
    // 0 for a root.
    std::int64_t parentId = 0;
    // The chain of node ids from the root, joined by "-".
    std::optional<std::string> code;
    // The department path of the node.
    std::optional<std::string> path;
    std::int32_t status = 0;
    std::int32_t type = kDepartment;
    std::int64_t orgMemberId = 0;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
    // Order among siblings; a missing or 0 value reads as kSeqLast.
    std::int64_t seq = kSeqLast;
    std::int64_t companyId = 0;
    std::optional<std::string> recordDomain;

    // Kept by the tree view and the store, never on the wire.
    bool selected = false;
    std::int32_t level = 0;
    std::int32_t group = 0;
    // 1 while the node's children must be fetched from the server again.
    std::int32_t needRefresh = 0;
    // The callers' dictionary cached with the node (member counts); shared
    // and never changed in place: set a new one to change it.
    std::shared_ptr<const nlohmann::ordered_json> cachedJsonData;
    // The member of a member entry, where the tree view or a store filled it.
    std::optional<TqModelOrgMember> orgMember;
    // The code followed by "-" and the node's id, set by the store when it
    // reads a node that has a code; the member picker compares these by prefix.
    std::optional<std::string> queryCode;

    nlohmann::ordered_json packJsonData() const;
    // Sets every field of the wire form (a missing key gives 0 or nil, seq
    // kSeqLast); a value that is not a dictionary (JSON null) changes nothing.
    void parseJsonData(const nlohmann::ordered_json& json);

    // The path after `prefix` and one separator, when the path begins with
    // it and is longer.
    std::optional<std::string> departmentExcludeCompany(
        const std::optional<std::string>& prefix) const;
    // The path after its first "-"; nil without one.
    std::optional<std::string> departmentShow() const;
};
