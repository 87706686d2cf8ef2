#pragma once

// The request packets of the organisation directory and the cards. Each
// body holds the class's own fields under their own names, then the base
// fields the socket pool fills in; numbers are always written, absent texts
// left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Org/TqModelOrgCard.h"

// 2109: the card of one user.
class TqPtclQueryCard : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryCard, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2109; }
    TqPtclQueryCard() : TqRequestPackage(protocolType()) {}

    // Whose card.
    std::optional<std::string> userUniId;
};

// 2110: changes the user's own card.
class TqPtclModifyCard : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclModifyCard, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2110; }
    TqPtclModifyCard() : TqRequestPackage(protocolType()) {}

    // In the card's own wire form.
    std::optional<TqModelOrgCard> card;
};

// 2128: the business card of one user as the user sees it.
class TqPtclGetBizcardDetail : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGetBizcardDetail, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2128; }
    TqPtclGetBizcardDetail() : TqRequestPackage(protocolType()) {}

    // Whose business card.
    std::optional<std::string> userUniId;
};

// 2131: the user's remark about another user.
class TqPtclCreateModifyRemark : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclCreateModifyRemark, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 2131; }
    TqPtclCreateModifyRemark() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> userUniId;
    std::optional<std::string> remarkName;
    std::optional<std::string> remarkDescr;
};

// 14103: the organisation entities changed since a time.
class TqPtclQueryOrgEntity : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryOrgEntity, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14103; }
    TqPtclQueryOrgEntity() : TqRequestPackage(protocolType()) {}

    std::int64_t lastQueryTime = 0;
};

// 14127: the organisation's default data: its entities and the tree from the root.
class TqPtclQueryOrgDefaultData : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryOrgDefaultData, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14127; }
    TqPtclQueryOrgDefaultData() : TqRequestPackage(protocolType()) {}

    // Always 1 from this client.
    std::int32_t isLoadToRoot = 0;
};

// 14128: the nodes whose children changed since the last such query.
class TqPtclQueryModifiedStruct : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryModifiedStruct, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14128; }
    TqPtclQueryModifiedStruct() : TqRequestPackage(protocolType()) {}

    // The server time of the last such query.
    std::int64_t lastQueryTime = 0;
};

// 14129: the children of nodes, with their members.
class TqPtclQueryOrgDataByStructIdList : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryOrgDataByStructIdList, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14129; }
    TqPtclQueryOrgDataByStructIdList() : TqRequestPackage(protocolType()) {}

    std::vector<std::int64_t> structIdList;
    std::int32_t orgType = 0;
    std::int32_t isCascade = 0;
};

// 14130: members matching a keyword (no operation sends it).
class TqPtclSearchOrgMember : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSearchOrgMember, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14130; }
    TqPtclSearchOrgMember() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> keyword;
};

// 14131: the user's pay accounts.
class TqPtclQueryMyPayAccountList : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryMyPayAccountList, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14131; }
    TqPtclQueryMyPayAccountList() : TqRequestPackage(protocolType()) {}
};

// 14142: the organisation's configuration.
class TqPtclQueryOrgConfig : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryOrgConfig, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14142; }
    TqPtclQueryOrgConfig() : TqRequestPackage(protocolType()) {}
};

// 14144: members by their ids (no operation sends it).
class TqPtclQueryMembersByOrgMemberIds : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryMembersByOrgMemberIds, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14144; }
    TqPtclQueryMembersByOrgMemberIds() : TqRequestPackage(protocolType()) {}

    std::vector<std::int64_t> orgMemberIdList;
};

// 14148: how many visible members lie below nodes.
class TqPtclCountVisableOrgMembersByStructIdList : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclCountVisableOrgMembersByStructIdList, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14148; }
    TqPtclCountVisableOrgMembersByStructIdList() : TqRequestPackage(protocolType()) {}

    std::int32_t orgType = 0;
    std::vector<std::int64_t> structIdList;
};

// 14149: the chain of nodes from the root to a node.
class TqPtclQueryOrgStructChain : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryOrgStructChain, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14149; }
    TqPtclQueryOrgStructChain() : TqRequestPackage(protocolType()) {}

    std::uint64_t structId = 0;
};

// 14150: the member and node of a user (no operation sends it).
class TqPtclQueryOrgMemberByUserUniId : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryOrgMemberByUserUniId, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14150; }
    TqPtclQueryOrgMemberByUserUniId() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> userUniId;
};

// 14151: the user's rights in the organisation, for a group; the base field recordDomain carries
// the group's domain.
class TqPtclQueryMemberOrgAuthority : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryMemberOrgAuthority, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 14151; }
    TqPtclQueryMemberOrgAuthority() : TqRequestPackage(protocolType()) {}

    std::int64_t qunId = 0;
};
