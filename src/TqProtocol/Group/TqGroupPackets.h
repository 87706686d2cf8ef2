#pragma once

// The request packets of the group area. Each body holds the class's own
// fields under their own names (the new owner of 9120 alone is renamed, to
// "newOwnerUserUniId") and the base fields the socket pool fills in; a
// field left nil is absent, numbers are always written, zeros included.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/TqModelDataItem.h"

// 4106: one batch of the group synchronisation.
class TqPtclSyncGroup : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSyncGroup, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 4106; }
    TqPtclSyncGroup() : TqRequestPackage(protocolType()) {}

    // The stored group synchronisation time; the same in every batch of a run.
    std::int64_t lastSynchTime = 0;
    std::int32_t batchSize = 0;
    // 0, then the previous answer's server time.
    std::int64_t synchBeginTime = 0;
    // 0, then the largest group id of the previous answer.
    std::int64_t maxServerRecId = 0;
    // 1: the server may decide where the sequence ends.
    std::int32_t serverBatchSize = 0;
};

// 9101: creates a group.
class TqPtclGroupCreateQun : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupCreateQun, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9101; }
    TqPtclGroupCreateQun() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> name;
    std::int32_t accountType = 0;
    std::optional<std::string> payAccount;
    std::uint32_t vipFlag = 0;
    std::uint32_t vipCapacity = 0;
    std::int32_t mode = 0;
    std::uint32_t creatorRole = 0;
    std::uint32_t qunType = 0;
    std::optional<std::string> sign;
    std::optional<std::string> photoResourceId;
    // Never filled by this client (their element form is the server's).
    std::optional<std::vector<std::string>> orgMemberSearchConditions;
    std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups;
    std::optional<std::vector<std::string>> userUniIdList;
};

// 9102: adds members and invited units.
class TqPtclGroupAddMember : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupAddMember, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9102; }
    TqPtclGroupAddMember() : TqRequestPackage(protocolType()) {}

    std::uint64_t qunId = 0;
    std::optional<std::vector<std::string>> userUniIdList;
    std::optional<std::vector<TqModelQunInvitedGroup>> invitedGroups;
    std::optional<std::vector<std::string>> orgMemberSearchConditions;
};

// A request that names one group and nothing else.
class TqPtclGroupOnly : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupOnly, TqRequestPackage);

    std::uint64_t qunId = 0;

protected:
    explicit TqPtclGroupOnly(std::int32_t commandCode) : TqRequestPackage(commandCode) {}
};

// 9103: the user leaves the group.
class TqPtclGroupExit : public TqPtclGroupOnly {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupExit, TqPtclGroupOnly);
    static constexpr std::int32_t protocolType() { return 9103; }
    TqPtclGroupExit() : TqPtclGroupOnly(protocolType()) {}
};

// 9106: the owner dismisses the group.
class TqPtclGroupDismiss : public TqPtclGroupOnly {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupDismiss, TqPtclGroupOnly);
    static constexpr std::int32_t protocolType() { return 9106; }
    TqPtclGroupDismiss() : TqPtclGroupOnly(protocolType()) {}
};

// A request that names one group and a list of its users.
class TqPtclGroupUsers : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupUsers, TqRequestPackage);

    std::uint64_t qunId = 0;
    std::optional<std::vector<std::string>> userUniIdList;

protected:
    explicit TqPtclGroupUsers(std::int32_t commandCode) : TqRequestPackage(commandCode) {}
};

// 9104: removes members.
class TqPtclGroupRemoveMember : public TqPtclGroupUsers {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupRemoveMember, TqPtclGroupUsers);
    static constexpr std::int32_t protocolType() { return 9104; }
    TqPtclGroupRemoveMember() : TqPtclGroupUsers(protocolType()) {}
};

// 9110: the group's complete set of assistants.
class TqPtclGroupSetManager : public TqPtclGroupUsers {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupSetManager, TqPtclGroupUsers);
    static constexpr std::int32_t protocolType() { return 9110; }
    TqPtclGroupSetManager() : TqPtclGroupUsers(protocolType()) {}
};

// 9112: members' records.
class TqPtclQueryQunMembers : public TqPtclGroupUsers {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryQunMembers, TqPtclGroupUsers);
    static constexpr std::int32_t protocolType() { return 9112; }
    TqPtclQueryQunMembers() : TqPtclGroupUsers(protocolType()) {}
};

// 9105: changes the group's data.
class TqPtclGroupModifyInfo : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupModifyInfo, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9105; }
    TqPtclGroupModifyInfo() : TqRequestPackage(protocolType()) {}

    // In the group's own form: the id as "groupId" and as "id".
    std::optional<TqModelGroup> qun;
};

// 9109: one of the user's settings of the group, as name-value items.
class TqPtclGroupUpdateData : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupUpdateData, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9109; }
    TqPtclGroupUpdateData() : TqRequestPackage(protocolType()) {}

    std::uint64_t qunId = 0;
    std::vector<TqModelDataItem> dataItemList;
};

// 9118: the members a manager silences.
class TqPtclGroupGagMembers : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupGagMembers, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9118; }
    TqPtclGroupGagMembers() : TqRequestPackage(protocolType()) {}

    std::uint64_t qunId = 0;
    std::optional<std::vector<std::string>> qunMemberUserUniIdList;
};

// 9120: hands the group over to another member.
class TqPtclGroupTransferOwner : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGroupTransferOwner, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9120; }
    TqPtclGroupTransferOwner() : TqRequestPackage(protocolType()) {}

    std::uint64_t qunId = 0;
    // "newOwnerUserUniId" on the wire.
    std::optional<std::string> ownerUserUniId;
};

// 9123: groups by id (or by organisation and keyword, which this client
// never asks).
class TqPtclQueryQunListRequest : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryQunListRequest, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9123; }
    TqPtclQueryQunListRequest() : TqRequestPackage(protocolType()) {}

    std::optional<std::vector<std::int64_t>> qunIdList;
    std::optional<std::vector<std::int64_t>> orgIdList;
    std::optional<std::string> keyword;
    std::int64_t baseQunId = 0;
    std::int32_t count = 0;
    std::int32_t direction = 0;
    std::int32_t type = 0;
};

// 9130: who has read a group message.
class TqPtclQueryMessageReadStatusDetail : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryMessageReadStatusDetail, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 9130; }
    TqPtclQueryMessageReadStatusDetail() : TqRequestPackage(protocolType()) {}

    // The message's server id.
    std::int64_t userMessageId = 0;
};
