/*
 * Lists which members of each group request go into its JSON body. Keys follow the member names,
 * so renaming a member changes what is sent unless the entry sets its own key.
 */
#include "TqProtocol/Group/TqGroupPackets.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclSyncGroup, lastSynchTime, batchSize, synchBeginTime, maxServerRecId,
               serverBatchSize);
TQ_JSON_FIELDS(TqPtclGroupCreateQun, name, accountType, payAccount, vipFlag, vipCapacity, mode,
               creatorRole, qunType, sign, photoResourceId, orgMemberSearchConditions,
               invitedGroups, userUniIdList);
TQ_JSON_FIELDS(TqPtclGroupAddMember, qunId, userUniIdList, invitedGroups,
               orgMemberSearchConditions);
TQ_JSON_FIELDS(TqPtclGroupOnly, qunId);
// Exit and dismiss add no field, only a command code; their qunId is listed once at
// TqPtclGroupOnly. TqPtclGroupUsers does the same for the three requests below it.
TQ_JSON_FIELDS(TqPtclGroupExit);
TQ_JSON_FIELDS(TqPtclGroupDismiss);
TQ_JSON_FIELDS(TqPtclGroupUsers, qunId, userUniIdList);
TQ_JSON_FIELDS(TqPtclGroupRemoveMember);
TQ_JSON_FIELDS(TqPtclGroupSetManager);
TQ_JSON_FIELDS(TqPtclQueryQunMembers);
TQ_JSON_FIELDS(TqPtclGroupModifyInfo, qun);
TQ_JSON_FIELDS(TqPtclGroupUpdateData, qunId, dataItemList);
TQ_JSON_FIELDS(TqPtclGroupGagMembers, qunId, qunMemberUserUniIdList);
// The explicit key keeps the body's name independent of the member's.
TQ_JSON_FIELDS(TqPtclGroupTransferOwner, qunId,
               TQ_JSON_FIELD(ownerUserUniId).key("newOwnerUserUniId"));
TQ_JSON_FIELDS(TqPtclQueryQunListRequest, qunIdList, orgIdList, keyword, baseQunId, count,
               direction, type);
TQ_JSON_FIELDS(TqPtclQueryMessageReadStatusDetail, userMessageId);
