/*
 * Binds the group notifications to their JSON fields and completes those that carry members. Three
 * of them override parseBody to run the base parse and then give members without a dialog id that
 * of the group named in the same body.
 */
#include "TqProtocol/Group/TqGroupNotifications.h"

#include "TqProtocol/Group/TqGroupParsing.h"

TQ_JSON_FIELDS(TqPtclNotifyCreateQun, qun);
TQ_JSON_FIELDS(TqPtclNotifAddQunMember, qunId, recordDomain, inviterUserUniId, qunMembers);
TQ_JSON_FIELDS(TqPtclNotifyMemberExitQun, qunId, recordDomain, userUniIds);
TQ_JSON_FIELDS(TqPtclNotifyRemoveQunMember, qunId, recordDomain, sourceUserUniId,
               removedUserUniIds);
TQ_JSON_FIELDS(TqPtclNotifyModifyQun, qun);
TQ_JSON_FIELDS(TqPtclNotifyDismissQun, qunId, recordDomain);
TQ_JSON_FIELDS(TqPtclNotifyModifyQunMember, qunId, recordDomain, qunMember);
TQ_JSON_FIELDS(TqPtclNotifyModifyQunMembers, qunId, recordDomain, qunMembers);

// Each reads the whole body by field name first; the members' own parsing
// gives them their group's dialog id where their records name the group.

void TqPtclNotifAddQunMember::parseBody(const nlohmann::ordered_json* body) {
    // Must come first: it fills qunId and recordDomain, from which the dialog id is built. Before
    // it a fresh packet has qunId 0 and no domain.
    TqPtclNotifyDataBase::parseBody(body);
    tq::group::fillDialogIds(qunMembers, qunId, recordDomain, "addqunmember");
}

void TqPtclNotifyModifyQunMember::parseBody(const nlohmann::ordered_json* body) {
    TqPtclNotifyDataBase::parseBody(body);
    // qunMember is not optional, so this runs even for a body without a member.
    tq::group::fillDialogId(qunMember, qunId, recordDomain, "notify modify");
}

void TqPtclNotifyModifyQunMembers::parseBody(const nlohmann::ordered_json* body) {
    TqPtclNotifyDataBase::parseBody(body);
    tq::group::fillDialogIds(qunMembers, qunId, recordDomain, "notify modifys");
}
