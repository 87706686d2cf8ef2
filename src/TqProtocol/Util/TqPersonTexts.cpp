/*
 * Derives two optional texts from a person's fields: the readings as JSON, and the branch path
 * joined with the position.
 */
#include "TqProtocol/Util/TqPersonTexts.h"

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace tq {

std::optional<std::string> pinyinJsonText(
    const std::optional<std::vector<std::vector<std::string>>>& readings) {
    if (!readings) {
        return std::nullopt;
    }
    return JSONRepresentation(toJson(*readings));
}

std::optional<std::string> departmentAndPosition(const std::optional<std::string>& branchPath,
                                                 const std::optional<std::string>& position) {
    const bool hasBranch = branchPath && !branchPath->empty();
    const bool hasPosition = position && !position->empty();
    if (hasBranch && hasPosition) {
        return *branchPath + "  " + *position;
    }
    // Without a branch path the position is returned as it is, so an empty one stays an empty text
    // and an absent one stays absent.
    return hasBranch ? branchPath : position;
}

}  // namespace tq
