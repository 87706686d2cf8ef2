#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Util/TqJsonModel.h"

// One member of one group: what group answers and notifications carry,
// what the group tables keep (a removed member stays, with status 1) and
// what member lists and person cards show. A value: copy it to hand it to
// another queue.
//
// Parsing computes the pinyin of the name and, when the record names its
// group (qunId and recordDomain), the group's dialog id; otherwise the
// enclosing group or answer fills the dialog id in.
class TqModelGroupMember {
public:
    TQ_JSON_MODEL(TqModelGroupMember);

    static constexpr const char* kRoleCreator = "QUN-CREATOR";
    static constexpr const char* kRoleManager = "QUN-MANAGER";
    static constexpr const char* kRoleMember = "QUN-MEMBER";
    // What a person card of a group member answers for its kind.
    static constexpr std::int32_t kCardMemberType = 2;

    // 1: a registered user.
    std::int32_t registered = 0;
    std::optional<std::string> loginName;
    std::int64_t userId = 0;
    // The domain of the member's own organisation.
    std::optional<std::string> userDomain;
    // With dialogId, identifies the membership.
    std::optional<std::string> userUniId;
    std::optional<std::string> name;
    std::optional<std::string> sign;
    std::optional<std::string> photoResId;
    // 0 member, 1 removed.
    std::int32_t status = 0;
    std::optional<std::string> inviterUserUniId;
    // The member's own mute setting for the group: 1 muted.
    std::int32_t forbidSmsDown = 0;
    // 1: silenced by a group manager.
    std::int32_t gagged = 0;
    std::optional<std::string> title;
    // Position in member lists.
    std::int32_t sequence = 0;
    std::optional<std::string> company;
    std::optional<std::string> position;
    std::optional<std::string> branchPath;
    // Contains kRoleCreator, kRoleManager or kRoleMember.
    std::optional<std::string> roleCode;
    std::optional<std::int64_t> enterTime;
    std::optional<std::int64_t> enterCount;
    // The domain of the organisation that keeps the group.
    std::optional<std::string> recordDomain;
    std::int64_t qunId = 0;
    std::optional<std::string> dialogId;
    // Computed from the name when parsed.
    std::optional<std::string> pinyinOfName;
    std::optional<std::vector<std::vector<std::string>>> pinyinOfNameArray;

    // Plain substring tests of the role; no role answers false to all.
    bool isCreator() const;
    bool isAssistant() const;
    bool isManager() const { return isCreator() || isAssistant(); }

    // Compact JSON text of the pinyin readings (what the group table keeps).
    std::optional<std::string> pinyinJsonOfName() const;

    // As a person card: a group member, without a phone number.
    static constexpr std::int32_t memberType() { return kCardMemberType; }
    static std::optional<std::string> mobile() { return std::nullopt; }

    // The branch path without its leading company text (keeping the
    // separator after it); nothing when the two are equal; the branch path
    // as it is when it does not begin with the company or either is empty.
    std::optional<std::string> department() const;
    // "<branch path>  <position>", or whichever of the two is there.
    std::optional<std::string> departmentAndPosition() const;

    void parseJsonData(const nlohmann::ordered_json& json);
};
