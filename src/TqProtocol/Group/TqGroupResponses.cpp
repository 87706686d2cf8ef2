/*
 * Binds the group answers to their JSON fields; the add-member answer alone is read by hand, key
 * by key.
 */
#include "TqProtocol/Group/TqGroupResponses.h"

#include "TqProtocol/Group/TqGroupParsing.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespSyncGroup, synchQunCmds);
TQ_JSON_FIELDS(TqRespGroupCreateQun, qun);
TQ_JSON_FIELDS(TqRespGroupAddMember, qunId, qunMembers, recordDomain);
TQ_JSON_FIELDS(TqRespGroupRemoveMember);
TQ_JSON_FIELDS(TqRespGroupModifyInfo);
TQ_JSON_FIELDS(TqRespGroupSetManager);
TQ_JSON_FIELDS(TqRespQueryQunMembers, qunMembers);
TQ_JSON_FIELDS(TqRespGroupGagMembers);
TQ_JSON_FIELDS(TqRespGroupTransferOwner);
TQ_JSON_FIELDS(TqRespQueryQunListRequest, qunList);
TQ_JSON_FIELDS(TqRespQueryMessageReadStatusDetail, qunId, messageReadRecordList);

void TqRespGroupAddMember::parseBody(const nlohmann::ordered_json* body) {
    // Runs before the body check, so the state is handled even when the body is null or no object.
    parseState(body);
    if (body == nullptr || !body->is_object()) {
        return;
    }
    // The group id and domain are read ahead of the members, whose dialog ids are built from them.
    tq::group::readKey(qunId, *body, "qunId");
    tq::group::readKey(recordDomain, *body, "recordDomain");
    // Cleared first, so a missing, empty or non-array list ends as nil, not as an empty vector or
    // an earlier parse's members.
    qunMembers.reset();
    const auto members = body->find("qunMembers");
    if (members != body->end() && members->is_array() && !members->empty()) {
        tq::fromJson(qunMembers, *members);
        tq::group::fillDialogIds(qunMembers, qunId, recordDomain, "addmember");
    }
}
