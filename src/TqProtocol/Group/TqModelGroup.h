#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Util/TqJsonModel.h"

// An organisation unit invited into a group as a whole (a department, when
// the member picker builds it).
struct TqModelQunInvitedGroup {
    TQ_JSON_MODEL(TqModelQunInvitedGroup);

    // The invitation record's id ("id" on input).
    std::int64_t invitedId = 0;
    // The group's id.
    std::int64_t qunId = 0;
    // The invited unit's id.
    std::int64_t groupId = 0;
    std::optional<std::string> name;
    std::int64_t orgId = 0;
    // The picker sends 0.
    std::int32_t orgType = 0;
    // The picker sends 2 for a department.
    std::int32_t type = 0;
    std::optional<std::string> photoResId;
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
    std::optional<std::string> recordDomain;

    void parseJsonData(const nlohmann::ordered_json& json);
};

// One group of an organisation: what group answers, notifications and the
// synchronisation carry, what the group table keeps and what the
// conversation list and the group windows show. A value: copy it to hand
// it to another queue.
//
// Its id travels as "id": it is read from "id" alone and written both as
// "groupId" and as "id". Members without a dialog id get the group's.
class TqModelGroup {
public:
    TQ_JSON_MODEL(TqModelGroup);

    std::int64_t groupId = 0;
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    // The user's own name for the group; kept and copied only.
    std::optional<std::string> nameByUser;
    // "Qun-<id>@<domain>", as the server sends it.
    std::optional<std::string> dialogId;
    // When the answer carries them.
    std::optional<std::vector<TqModelGroupMember>> members;
    std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups;
    std::int64_t createTime = 0;
    std::int64_t creatorUserId = 0;
    std::optional<std::string> creatorUniId;
    std::optional<std::string> creatorLoginName;
    std::optional<std::string> creatorName;
    std::int32_t vipFlag = 0;
    std::int32_t vipCapacity = 0;
    std::int32_t type = 0;
    // 1 and 2 are broadcast groups; this client creates mode 3.
    std::int32_t mode = 0;
    // 0 or 1: only managers may change the group's data.
    std::int32_t maintainType = 0;
    std::int32_t accountType = 0;
    std::optional<std::string> payAccount;
    std::int32_t memberCount = 0;
    // 0 or 1: members' phone numbers hidden.
    std::int32_t privacyFlag = 0;
    // 0 or 1: members may share their position.
    std::int32_t locationShareFlag = 0;
    std::optional<std::string> sign;
    std::optional<std::string> spNumber;
    std::int64_t orgId = 0;
    std::optional<std::string> introduction;
    // 0 or 1: visible in the organisation.
    std::int32_t openFlag = 0;
    // 0 or 1: joining needs confirmation.
    std::int32_t confirmFlag = 0;
    std::optional<std::string> qrCode;
    std::int32_t inviteEnterFlag = 0;
    std::int32_t creatorStatus = 0;
    // The domain of the organisation whose server keeps the group.
    std::optional<std::string> recordDomain;
    // Unread marks of messages that mention or answer the user, as flat
    // pairs [server id, kind, …] in ascending server id; kept by the group
    // table and the message layer, not by the server.
    std::optional<std::vector<std::int64_t>> atReplyMeArray;
    // The user's own mute setting: 1 muted, 0 not, -1 while the user's own
    // member record is not at hand; not stored with the group.
    std::int32_t isForbidSMS = -1;

    // 1 (shown as a broadcast group) for modes 1 and 2, else 0.
    std::int32_t getDialogType() const;
    // Compact JSON text of the marks; nothing without marks.
    std::optional<std::string> atReplyMesJson() const;
    // Copies the group's own data, not its members, invited units, marks
    // or mute setting.
    void copySimpleGroup(const TqModelGroup& other);

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};
