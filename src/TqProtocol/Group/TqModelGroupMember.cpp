/*
 * Reads one group member from JSON, derives the values that depend on other fields, and answers
 * questions about role and department. Parsing takes the listed properties first and then computes
 * the pinyin and the dialog id from them, so that order must stay. The remaining methods only read
 * the stored fields.
 */
#include "TqProtocol/Group/TqModelGroupMember.h"

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/TqPersonTexts.h"

TQ_JSON_FIELDS(TqModelGroupMember, registered, loginName, userId, userDomain, userUniId, name, sign,
               photoResId, status, inviterUserUniId, forbidSmsDown, gagged, title, sequence,
               company, position, branchPath, roleCode, enterTime, enterCount, recordDomain, qunId,
               dialogId, pinyinOfName, pinyinOfNameArray);

namespace {

// An absent role contains nothing, so the result is false.
bool roleContains(const std::optional<std::string>& role, const char* code) {
    return role && role->find(code) != std::string::npos;
}

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

bool TqModelGroupMember::isCreator() const { return roleContains(roleCode, kRoleCreator); }

bool TqModelGroupMember::isAssistant() const { return roleContains(roleCode, kRoleManager); }

std::optional<std::string> TqModelGroupMember::pinyinJsonOfName() const {
    return tq::pinyinJsonText(pinyinOfNameArray);
}

std::optional<std::string> TqModelGroupMember::department() const {
    // rfind with position 0 can match only at the start, which makes it a prefix test. With
    // company "AB", the path "AB/Sales" gives "/Sales", "AB" alone gives nothing, and "X/AB" comes
    // back whole.
    if (isEmpty(branchPath) || isEmpty(company) || branchPath->rfind(*company, 0) != 0) {
        return branchPath;
    }
    if (branchPath->size() == company->size()) {
        return std::nullopt;
    }
    return branchPath->substr(company->size());
}

std::optional<std::string> TqModelGroupMember::departmentAndPosition() const {
    return tq::departmentAndPosition(branchPath, position);
}

void TqModelGroupMember::parseJsonData(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        return;
    }
    tq::parseProperties(*this, json);
    // Runs after the properties are read because it needs the name. It replaces both pinyin
    // fields, even if the JSON carried values for them; an absent name is converted as empty text.
    auto pinyin = CoreUtils::chineseName(name.value_or(""));
    pinyinOfName = std::move(pinyin.pinyin);
    pinyinOfNameArray = std::move(pinyin.pinyinArray);
    // A record that names its group belongs to that group's dialog,
    // whatever dialog id it came with.
    if (qunId != 0 && !isEmpty(recordDomain)) {
        dialogId = CoreUtils::dialogIdWithGroupId(static_cast<std::uint64_t>(qunId), *recordDomain);
    }
}
