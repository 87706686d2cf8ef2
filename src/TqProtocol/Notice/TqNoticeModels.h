#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "TqProtocol/Util/TqJsonModel.h"

// The notice records. Each converts by its members' names, except its id,
// which travels as "id" both ways (a record without "id" reads id 0); the
// readings below then complete a record.

// One answer option of a voting topic.
struct TqModelNoticeOption {
    TQ_JSON_MODEL(TqModelNoticeOption);

    std::uint64_t optionId = 0;  // "id"
    std::optional<std::string> content;
    // An attachment of the option.
    std::optional<std::string> resId;
    std::optional<std::string> resourceName;
    std::optional<std::string> resourceMineType;  // so spelled on the wire
    std::int32_t joinCount = 0;

    void parseJsonData(const nlohmann::ordered_json& json);
};

// One voting topic of a notice.
struct TqModelNoticeTopic {
    TQ_JSON_MODEL(TqModelNoticeTopic);

    std::uint64_t topicId = 0;  // "id"
    std::optional<std::string> content;
    std::int32_t type = 0;
    // How many options one receiver may choose.
    std::int32_t voteLimit = 0;
    std::int32_t joinCount = 0;
    std::vector<TqModelNoticeOption> optionList;

    void parseJsonData(const nlohmann::ordered_json& json);
};

// One notice: an announcement to a set of receivers, with the server's
// counts of readers, confirmations and replies. Times are milliseconds
// since 1970.
struct TqModelNoticeEntity {
    TQ_JSON_MODEL(TqModelNoticeEntity);

    // What the logged-in user is to the notice (`selfMemberStatus`): no part
    // in it, a part other than receiving it (its sender); any other value
    // is the user's state as a receiver.
    static constexpr std::int32_t kSelfNotInNotice = -2;
    static constexpr std::int32_t kSelfNotReceiver = -1;

    // "<noticeId>@<recordDomain>": the notice's key across organisations.
    std::optional<std::string> noticeUniId;
    std::uint64_t noticeId = 0;  // "id"
    std::optional<std::string> recordDomain;
    std::optional<std::string> uuid;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::int32_t realName = 0;
    // A single attachment.
    std::optional<std::string> resId;
    std::optional<std::string> resourceName;
    std::optional<std::string> resourceMimeType;
    std::uint64_t createTime = 0;
    std::uint64_t modifyTime = 0;
    std::int32_t status = 0;
    std::optional<std::string> creatorUniId;
    std::int32_t topicCount = 0;
    std::int32_t receiverMemberCount = 0;
    std::int32_t confirmCount = 0;
    std::int32_t readCount = 0;
    std::int32_t replyCount = 0;
    std::int32_t readReplyCount = 0;
    std::uint64_t lastReplyTime = 0;
    std::uint64_t lastConfirmTime = 0;
    std::uint64_t sortedTime = 0;
    std::int32_t attachmentType = 0;
    std::vector<TqModelNoticeTopic> topicList;
    std::int32_t appType = 0;
    std::optional<std::string> appIdentification;
    std::int32_t sendType = 0;
    std::optional<std::string> spokesPersonSendName;
    std::optional<std::string> spokesPersonSendPhotoResId;
    std::int32_t forbidForward = 0;
    std::int32_t forbidCopy = 0;
    std::int32_t monitorScreen = 0;
    std::int32_t expiresType = 0;
    std::uint64_t expiresDate = 0;
    std::vector<TqModelResourceInfo> imageResourceInfoList;
    std::vector<TqModelResourceInfo> resourceInfoList;
    std::int32_t modifyReSend = 0;
    std::int32_t selfMemberStatus = kSelfNotReceiver;

    // The generic reading, then the id from "id", the key from the id and
    // the domain, and selfMemberStatus -1 (a notice alone says nothing of
    // the user).
    void parseJsonData(const nlohmann::ordered_json& json);

    // Takes the counts and times a newer copy of the notice carries, and its
    // selfMemberStatus unless that copy does not know it (-1).
    void updateEntity(const TqModelNoticeEntity& other);

    // "<id>@<domain>" (an absent domain as empty).
    static std::string makeNoticeUniId(std::uint64_t noticeId,
                                       const std::optional<std::string>& recordDomain);
};

// One participant of a notice: its sender or one of its receivers.
struct TqModelNoticeMember {
    TQ_JSON_MODEL(TqModelNoticeMember);

    std::uint64_t memberId = 0;  // "id"
    // The notice's, filled from the detail.
    std::optional<std::string> noticeUniId;
    std::uint64_t noticeId = 0;
    std::optional<std::string> userUniId;
    // Holds "NOTICE-CREATOR" for the sender, "NOTICE-RECEIVER" for a receiver.
    std::optional<std::string> roleCode;
    std::int32_t status = 0;
    std::uint64_t confirmedTime = 0;
    std::int32_t readStatus = 0;
    std::uint64_t readTime = 0;
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    std::optional<std::string> position;
    std::optional<std::string> orgName;
    std::optional<std::string> branchPath;
    std::optional<std::string> company;

    void parseJsonData(const nlohmann::ordered_json& json);

    // Whether the role text contains the role's name (both may hold).
    bool isCreator() const;
    bool isReceiver() const;
};

// A notice with its sender and the logged-in user as participants. Reading
// it fills the participants' notice key and id from the notice and the
// notice's selfMemberStatus from the user's part in it.
struct TqModelNoticDetail {
    TQ_JSON_MODEL(TqModelNoticDetail);

    std::optional<TqModelNoticeEntity> noticeEntity;
    std::optional<TqModelNoticeMember> creatorMember;
    std::optional<TqModelNoticeMember> selfMember;

    void parseJsonData(const nlohmann::ordered_json& json);
};

// One change of the notice synchronisation: store the notice and its
// participants (actions 0 and 2) or remove the notice (1).
struct TqModelSynchNoticeCmd {
    TQ_JSON_MODEL(TqModelSynchNoticeCmd);

    std::int32_t action = 0;
    std::optional<TqModelNoticDetail> noticeDetail;
};
