/*
 * Binds each typed answer to the body fields that fill it. Names must match the server's keys
 * letter for letter, including spellings such as orgEntitys, or the field is not filled. Nested
 * records and lists of records are converted by their own types.
 */
#include "TqProtocol/Org/TqOrgResponses.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespQueryCard, card, serverTime);
TQ_JSON_FIELDS(TqRespModifyCard, card);
TQ_JSON_FIELDS(TqRespGetBizcardDetail, bizcardDetail);
// Adds no fields: whatever the answer tells is in the base class.
TQ_JSON_FIELDS(TqRespCreateModifyRemark);
TQ_JSON_FIELDS(TqRespQueryOrgEntity, orgEntitys);
TQ_JSON_FIELDS(TqRespQueryOrgDefaultData, orgEntityList, orgStructList, orgMemberList);
// serverTime belongs with the id list: it is the starting time for the next query of this kind.
TQ_JSON_FIELDS(TqRespQueryModifiedStruct, orgStructIdList, serverTime);
TQ_JSON_FIELDS(TqRespQueryOrgDataByStructIdList, orgStructList, orgMemberList);
TQ_JSON_FIELDS(TqRespSearchOrgMember, orgStructList, orgMemberList, searchUnvisibleMember);
TQ_JSON_FIELDS(TqRespQueryMyPayAccountList, payAccountList);
TQ_JSON_FIELDS(TqRespQueryOrgConfig, orgConfigList, serverIdentity, serverSynchTime);
TQ_JSON_FIELDS(TqRespQueryMembersByOrgMemberIds, TQ_JSON_FIELD(orgStructList).readOnly(),
               TQ_JSON_FIELD(orgMemberList).readOnly());
TQ_JSON_FIELDS(TqRespCountVisableOrgMembersByStructIdList, count, unregisteredCount);
TQ_JSON_FIELDS(TqRespQueryOrgStructChain, orgStructList);
TQ_JSON_FIELDS(TqRespQueryOrgMemberByUserUniId, orgMember, orgStruct);
TQ_JSON_FIELDS(TqRespQueryMemberOrgAuthority, authorityItems);
