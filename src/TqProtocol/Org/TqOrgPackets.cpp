/*
 * Lists, for each request packet, the fields of its own that go into the JSON body. The member
 * names double as wire keys, so renaming a member changes the request, and a member missing from
 * its list is not sent.
 */
#include "TqProtocol/Org/TqOrgPackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclQueryCard, userUniId);
TQ_JSON_FIELDS(TqPtclModifyCard, card);
TQ_JSON_FIELDS(TqPtclGetBizcardDetail, userUniId);
TQ_JSON_FIELDS(TqPtclCreateModifyRemark, userUniId, remarkName, remarkDescr);
TQ_JSON_FIELDS(TqPtclQueryOrgEntity, lastQueryTime);
TQ_JSON_FIELDS(TqPtclQueryOrgDefaultData, isLoadToRoot);
TQ_JSON_FIELDS(TqPtclQueryModifiedStruct, lastQueryTime);
TQ_JSON_FIELDS(TqPtclQueryOrgDataByStructIdList, structIdList, orgType, isCascade);
TQ_JSON_FIELDS(TqPtclSearchOrgMember, keyword);
// An empty list still belongs here: such a request carries only the base fields.
TQ_JSON_FIELDS(TqPtclQueryMyPayAccountList);
TQ_JSON_FIELDS(TqPtclQueryOrgConfig);
TQ_JSON_FIELDS(TqPtclQueryMembersByOrgMemberIds, orgMemberIdList);
TQ_JSON_FIELDS(TqPtclCountVisableOrgMembersByStructIdList, orgType, structIdList);
TQ_JSON_FIELDS(TqPtclQueryOrgStructChain, structId);
TQ_JSON_FIELDS(TqPtclQueryOrgMemberByUserUniId, userUniId);
TQ_JSON_FIELDS(TqPtclQueryMemberOrgAuthority, qunId);
