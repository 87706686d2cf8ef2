/*
 * Fills in missing dialog ids of group members from the enclosing record's group id and domain, in
 * place.
 */
#include "TqProtocol/Group/TqGroupParsing.h"

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace tq::group {

void fillDialogId(TqModelGroupMember& member, std::uint64_t qunId,
                  const std::optional<std::string>& domain, const char* what) {
    // Only an absent id is filled; one that is present but empty is kept.
    if (member.dialogId) {
        return;
    }
    // Set before the log line, which dereferences it. An absent domain counts as empty.
    member.dialogId = CoreUtils::dialogIdWithGroupId(qunId, domain.value_or(""));
    TQLOG_ERROR("%s dialogId:%s, member:%s", what, member.dialogId->c_str(),
                member.name.value_or("").c_str());
}

void fillDialogIds(std::optional<std::vector<TqModelGroupMember>>& members, std::uint64_t qunId,
                   const std::optional<std::string>& domain, const char* what) {
    if (!members) {
        return;
    }
    for (auto& member : *members) {
        fillDialogId(member, qunId, domain, what);
    }
}

}  // namespace tq::group
