#pragma once

// The typed answers of the organisation directory and the cards. Each is
// filled from the answer's body by field name; a record arrives in its own
// wire form, and a list the body lacks stays absent (not empty).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "TqProtocol/Org/TqModelOrganization.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"
#include "TqProtocol/Util/TqModelDataItem.h"

// 2109.
class TqRespQueryCard : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryCard, TqRespDataBase);

    std::optional<TqModelOrgCard> card;
    std::int64_t serverTime = 0;
};

// 2110.
class TqRespModifyCard : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespModifyCard, TqRespDataBase);

    // The card as the server stored it.
    std::optional<TqModelOrgCard> card;
};

// 2128.
class TqRespGetBizcardDetail : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGetBizcardDetail, TqRespDataBase);

    std::optional<TqModelBizcardDetail> bizcardDetail;
};

// 2131.
class TqRespCreateModifyRemark : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespCreateModifyRemark, TqRespDataBase);
};

// 14103.
class TqRespQueryOrgEntity : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryOrgEntity, TqRespDataBase);

    std::optional<std::vector<TqModelOrganization>> orgEntitys;
};

// 14127.
class TqRespQueryOrgDefaultData : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryOrgDefaultData, TqRespDataBase);

    std::optional<std::vector<TqModelOrganization>> orgEntityList;
    std::optional<std::vector<TqModelOrgStruct>> orgStructList;
    std::optional<std::vector<TqModelOrgMember>> orgMemberList;
};

// 14128.
class TqRespQueryModifiedStruct : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryModifiedStruct, TqRespDataBase);

    // The nodes whose children changed.
    std::optional<std::vector<std::int64_t>> orgStructIdList;
    // The time to send with the next such query.
    std::int64_t serverTime = 0;
};

// 14129.
class TqRespQueryOrgDataByStructIdList : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryOrgDataByStructIdList, TqRespDataBase);

    std::optional<std::vector<TqModelOrgStruct>> orgStructList;
    std::optional<std::vector<TqModelOrgMember>> orgMemberList;
};

// 14130.
class TqRespSearchOrgMember : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSearchOrgMember, TqRespDataBase);

    std::optional<std::vector<TqModelOrgStruct>> orgStructList;
    std::optional<std::vector<TqModelOrgMember>> orgMemberList;
    std::int32_t searchUnvisibleMember = 0;
};

// 14131.
class TqRespQueryMyPayAccountList : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryMyPayAccountList, TqRespDataBase);

    std::optional<std::vector<TqModelPayAccount>> payAccountList;
};

// 14142.
class TqRespQueryOrgConfig : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryOrgConfig, TqRespDataBase);

    std::optional<std::vector<TqModelOrgConfig>> orgConfigList;
    std::optional<std::string> serverIdentity;
    std::int64_t serverSynchTime = 0;
};

// 14144: read-only: filled only by the conversion.
class TqRespQueryMembersByOrgMemberIds : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryMembersByOrgMemberIds, TqRespDataBase);

    std::optional<std::vector<TqModelOrgStruct>> orgStructList;
    std::optional<std::vector<TqModelOrgMember>> orgMemberList;
};

// 14148.
class TqRespCountVisableOrgMembersByStructIdList : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespCountVisableOrgMembersByStructIdList, TqRespDataBase);

    // Visible members below the nodes.
    std::int32_t count = 0;
    // Those of them without an account.
    std::int32_t unregisteredCount = 0;
};

// 14149.
class TqRespQueryOrgStructChain : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryOrgStructChain, TqRespDataBase);

    // The chain of nodes of the asked node.
    std::optional<std::vector<TqModelOrgStruct>> orgStructList;
};

// 14150.
class TqRespQueryOrgMemberByUserUniId : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryOrgMemberByUserUniId, TqRespDataBase);

    std::optional<TqModelOrgMember> orgMember;
    std::optional<TqModelOrgStruct> orgStruct;
};

// 14151.
class TqRespQueryMemberOrgAuthority : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryMemberOrgAuthority, TqRespDataBase);

    // The user's rights as name and value pairs ("qunChatCapacity", "audioConCapacity", …).
    std::optional<std::vector<TqModelDataItem>> authorityItems;
};
