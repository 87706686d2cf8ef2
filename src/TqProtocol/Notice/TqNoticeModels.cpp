/*
 * Reads the notice records from JSON and completes them with values derived from other members.
 * The field lists tie members to their JSON names, and the parseJsonData() methods run the generic
 * reading first because the derived values depend on its results. The detail goes furthest: it
 * copies the notice's key to the participants and sets the user's status on the notice.
 */
#include "TqProtocol/Notice/TqNoticeModels.h"

#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqJsonIdKey.h"

namespace {

constexpr std::string_view kRoleCreator = "NOTICE-CREATOR";
constexpr std::string_view kRoleReceiver = "NOTICE-RECEIVER";

// A substring test, so "NOTICE-CREATOR,NOTICE-RECEIVER" holds both roles. An absent text holds
// none.
bool holds(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

}  // namespace

TQ_JSON_FIELDS(TqModelNoticeOption, TQ_JSON_FIELD(optionId).key("id"), content, resId, resourceName,
               resourceMineType, joinCount);

TQ_JSON_FIELDS(TqModelNoticeTopic, TQ_JSON_FIELD(topicId).key("id"), content, type, voteLimit,
               joinCount, optionList);

TQ_JSON_FIELDS(TqModelNoticeEntity, noticeUniId, TQ_JSON_FIELD(noticeId).key("id"), recordDomain,
               uuid, title, content, realName, resId, resourceName, resourceMimeType, createTime,
               modifyTime, status, creatorUniId, topicCount, receiverMemberCount, confirmCount,
               readCount, replyCount, readReplyCount, lastReplyTime, lastConfirmTime, sortedTime,
               attachmentType, topicList, appType, appIdentification, sendType,
               spokesPersonSendName, spokesPersonSendPhotoResId, forbidForward, forbidCopy,
               monitorScreen, expiresType, expiresDate, imageResourceInfoList, resourceInfoList,
               modifyReSend, selfMemberStatus);

TQ_JSON_FIELDS(TqModelNoticeMember, TQ_JSON_FIELD(memberId).key("id"), noticeUniId, noticeId,
               userUniId, roleCode, status, confirmedTime, readStatus, readTime, name, photoResId,
               position, orgName, branchPath, company);

TQ_JSON_FIELDS(TqModelNoticDetail, noticeEntity, creatorMember, selfMember);

TQ_JSON_FIELDS(TqModelSynchNoticeCmd, action, noticeDetail);

void TqModelNoticeOption::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelNoticeOption::optionId, json);
}

void TqModelNoticeTopic::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelNoticeTopic::topicId, json);
}

void TqModelNoticeEntity::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelNoticeEntity::noticeId, json);
    // Needs noticeId and recordDomain, so it follows the reading. This member and selfMemberStatus
    // are in the field list too, but whatever the JSON gave them is overwritten here.
    noticeUniId = makeNoticeUniId(noticeId, recordDomain);
    selfMemberStatus = kSelfNotReceiver;
}

// Id 42 with domain "corp" gives "42@corp", and without a domain "42@". Notices of equal id that
// both lack a domain therefore share a key.
std::string TqModelNoticeEntity::makeNoticeUniId(std::uint64_t noticeId,
                                                 const std::optional<std::string>& recordDomain) {
    return std::to_string(noticeId) + "@" + recordDomain.value_or("");
}

// Does not compare ids or modifyTime: the caller must pass a newer copy of the same notice.
// Members not assigned here, such as title, content and readCount, keep their values.
void TqModelNoticeEntity::updateEntity(const TqModelNoticeEntity& other) {
    modifyTime = other.modifyTime;
    status = other.status;
    receiverMemberCount = other.receiverMemberCount;
    confirmCount = other.confirmCount;
    replyCount = other.replyCount;
    lastReplyTime = other.lastReplyTime;
    sortedTime = other.sortedTime;
    // A notice read by itself carries -1, which must not wipe out a status learned from a detail.
    // -2 is a real answer and does replace it.
    if (other.selfMemberStatus != kSelfNotReceiver) {
        selfMemberStatus = other.selfMemberStatus;
    }
}

void TqModelNoticeMember::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parsePropertiesWithId(*this, &TqModelNoticeMember::memberId, json);
}

bool TqModelNoticeMember::isCreator() const { return holds(roleCode, kRoleCreator); }

bool TqModelNoticeMember::isReceiver() const { return holds(roleCode, kRoleReceiver); }

void TqModelNoticDetail::parseJsonData(const nlohmann::ordered_json& json) {
    tq::parseProperties(*this, json);
    // The participants belong to this notice, whatever their own JSON says.
    for (auto* member : {&creatorMember, &selfMember}) {
        if (*member) {
            (*member)->noticeUniId = noticeEntity ? noticeEntity->noticeUniId : std::nullopt;
            (*member)->noticeId = noticeEntity ? noticeEntity->noticeId : 0;
        }
    }
    // Without a notice the participants have just had their key cleared and their notice id set to
    // 0.
    if (!noticeEntity) {
        return;
    }
    // Receiving is tested first, so a sender who also receives gets the receiver's status. A
    // missing member or empty role gives -2. With a role that lacks the receiver part, such as
    // "NOTICE-CREATOR" alone, neither branch runs and the notice keeps the value it was read with.
    if (selfMember && selfMember->isReceiver()) {
        noticeEntity->selfMemberStatus = selfMember->status;
    } else if (!selfMember || !selfMember->roleCode || selfMember->roleCode->empty()) {
        noticeEntity->selfMemberStatus = TqModelNoticeEntity::kSelfNotInNotice;
    }
}
