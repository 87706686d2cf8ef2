/*
 * Moves group records and invited-unit records between JSON and C++ values, and copies a group
 * without what hangs on it. The two field lists drive the shared property helpers, while each
 * record's id is named to them apart because it travels as "id". Parsing a group reads its own
 * properties first and then hands its dialog id down to members that came without one.
 */
#include "TqProtocol/Group/TqModelGroup.h"

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqJsonIdKey.h"

TQ_JSON_FIELDS(TqModelQunInvitedGroup, invitedId, qunId, groupId, name, orgId, orgType, type,
               photoResId, createTime, modifyTime, recordDomain);
// A field missing from this list is neither read nor written by the helpers, so a new field of the
// class has to be added here as well.
TQ_JSON_FIELDS(TqModelGroup, groupId, name, photoResId, nameByUser, dialogId, members,
               invitedGroups, createTime, creatorUserId, creatorUniId, creatorLoginName,
               creatorName, vipFlag, vipCapacity, type, mode, maintainType, accountType, payAccount,
               memberCount, privacyFlag, locationShareFlag, sign, spNumber, orgId, introduction,
               openFlag, confirmFlag, qrCode, inviteEnterFlag, creatorStatus, recordDomain,
               atReplyMeArray, isForbidSMS);

using Json = nlohmann::ordered_json;

void TqModelQunInvitedGroup::parseJsonData(const Json& json) {
    // Input that is no object leaves the record as it was.
    if (json.is_object()) {
        tq::parsePropertiesWithId(*this, &TqModelQunInvitedGroup::invitedId, json);
    }
}

// The conditional binds weaker than ||, so this reads as (mode is 1 or 2) ? 1 : 0; mode 3 gives 0.
std::int32_t TqModelGroup::getDialogType() const { return mode == 1 || mode == 2 ? 1 : 0; }

std::optional<std::string> TqModelGroup::atReplyMesJson() const {
    // Only an absent array gives nothing; one that is present but empty is still turned into text.
    if (!atReplyMeArray) {
        return std::nullopt;
    }
    return tq::JSONRepresentation(tq::toJson(*atReplyMeArray));
}

// Fields left out keep what this object already held, so copying onto a filled group retains its
// own members and marks. A new field is not copied until it gets a line here.
void TqModelGroup::copySimpleGroup(const TqModelGroup& other) {
    groupId = other.groupId;
    name = other.name;
    type = other.type;
    photoResId = other.photoResId;
    nameByUser = other.nameByUser;
    dialogId = other.dialogId;
    createTime = other.createTime;
    creatorUserId = other.creatorUserId;
    creatorUniId = other.creatorUniId;
    creatorLoginName = other.creatorLoginName;
    creatorName = other.creatorName;
    vipFlag = other.vipFlag;
    vipCapacity = other.vipCapacity;
    mode = other.mode;
    maintainType = other.maintainType;
    accountType = other.accountType;
    payAccount = other.payAccount;
    memberCount = other.memberCount;
    privacyFlag = other.privacyFlag;
    locationShareFlag = other.locationShareFlag;
    sign = other.sign;
    spNumber = other.spNumber;
    orgId = other.orgId;
    introduction = other.introduction;
    openFlag = other.openFlag;
    confirmFlag = other.confirmFlag;
    qrCode = other.qrCode;
    inviteEnterFlag = other.inviteEnterFlag;
    creatorStatus = other.creatorStatus;
    recordDomain = other.recordDomain;
}

Json TqModelGroup::packJsonData() const { return tq::packPropertiesWithId(*this, groupId); }

void TqModelGroup::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    // The id is the record's "id", never a "groupId" beside it.
    tq::parsePropertiesWithId(*this, &TqModelGroup::groupId, json);
    if (!members) {
        return;
    }
    for (auto& member : *members) {
        // A member that names its group has already built its dialog id in its own parsing and
        // keeps it. Only an absent id is filled; an empty string counts as present. When the group
        // has no dialog id either, the member's stays absent.
        if (!member.dialogId) {
            member.dialogId = dialogId;
            TQLOG_ERROR("group model dialogId:%s, member:%s", dialogId.value_or("").c_str(),
                        member.name.value_or("").c_str());
        }
    }
}
