/*
 * Converts rows of the organisation tables into model objects, and a member back into its row. The
 * readers go by column position, not by name, so a select has to deliver the columns in the order
 * of the enums. readMember also takes a starting position, which lets it read a member from the
 * middle of a joined row. Text columns holding JSON are parsed on the way in, and text that cannot
 * be used leaves its field unset without failing the row. Nothing here keeps state or picks a
 * queue: the caller supplies the row or the connection.
 */
#include "TqDB/Org/TqDBOrgRows.h"

#include <nlohmann/json.hpp>

#include "TqDB/Base/TqDBConnection.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"

namespace tqdborg {

namespace {

// The column positions of organizationMember.
enum MemberColumn : int {
    // Counting starts at 0 and follows the order below, up to 32 for kPinyinJsonOfName. An entry
    // inserted in the middle shifts all those after it, and readMember would then fill fields from
    // the wrong columns.
    kMemberId,
    kUserId,
    kUserUniId,
    kOrgId,
    kName,
    kCompany,
    kPath,
    kPosition,
    kMobile,
    kTelephone,
    kEmail,
    kFax,
    kAddress,
    kPhotoResId,
    kRoleCode,
    kSeq,
    kRegistered,
    kCreateTime,
    kModifyTime,
    kBusiTags,
    kPosiTags,
    kContactExs,
    kVisibleFlag,
    kSecondPosition,
    kSerialNumber,
    kRecordDomain,
    kStatus,
    kPrivateMessage,
    kNation,
    kBirthday,
    kPoliticsStatus,
    kPinyinOfName,
    kPinyinJsonOfName,
};

// Positions 0 to 14 of the organization table. Unscoped enumerators share one namespace with
// MemberColumn, hence the longer names where both tables have a similar column.
// kSearchUnvisibleMember is last, the place SQLite gives a column added to an existing table.
enum OrganizationColumn : int {
    kOrganizationId,
    kOrganizationUserId,
    kLoginName,
    kOrganizationName,
    kContact,
    kContactMobile,
    kOrganizationEmail,
    kHomepage,
    kOrganizationPhoto,
    kOrgInfoUrl,
    kDescription,
    kOrganizationStatus,
    kOrganizationCreateTime,
    kOrganizationModifyTime,
    kSearchUnvisibleMember,
};

// Gives nothing for absent or empty text, text that does not parse, or JSON that is not an array.
// Inside the array, bad parts are dropped one by one: [["zhang","san"],5,["li",1]] becomes {zhang,
// san}, {} and {li}.
std::optional<std::vector<std::vector<std::string>>> readPinyinArray(
    const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    const auto json = tq::JSONValue(*text);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> forms;
    forms.reserve(json->size());
    for (const auto& form : *json) {
        // The slot is added before the type check, so an element that is not an array leaves an
        // empty list and later forms keep their index.
        auto& syllables = forms.emplace_back();
        if (!form.is_array()) {
            continue;
        }
        for (const auto& syllable : form) {
            if (syllable.is_string()) {
                syllables.push_back(syllable.get<std::string>());
            }
        }
    }
    return forms;
}

}  // namespace

// Some fields are named differently from their column: contactWay comes from kContactMobile and
// orgInfoResId from kOrgInfoUrl.
TqModelOrganization readOrganization(const TqDBResultSet& row) {
    TqModelOrganization org;
    org.orgId = row.longLongIntForColumnIndex(kOrganizationId);
    org.userId = row.longLongIntForColumnIndex(kOrganizationUserId);
    org.loginName = row.stringForColumnIndex(kLoginName);
    org.name = row.stringForColumnIndex(kOrganizationName);
    org.contact = row.stringForColumnIndex(kContact);
    org.contactWay = row.stringForColumnIndex(kContactMobile);
    org.email = row.stringForColumnIndex(kOrganizationEmail);
    org.homepage = row.stringForColumnIndex(kHomepage);
    org.photoResId = row.stringForColumnIndex(kOrganizationPhoto);
    org.orgInfoResId = row.stringForColumnIndex(kOrgInfoUrl);
    org.descr = row.stringForColumnIndex(kDescription);
    org.status = row.intForColumnIndex(kOrganizationStatus);
    org.createTime = row.longLongIntForColumnIndex(kOrganizationCreateTime);
    org.modifyTime = row.longLongIntForColumnIndex(kOrganizationModifyTime);
    org.searchUnvisibleMember = row.intForColumnIndex(kSearchUnvisibleMember);
    return org;
}

// Besides copying columns, this derives two fields: the parsed cachedJsonData and queryCode, which
// is built from the code and the id and not read from a column.
TqModelOrgStruct readStruct(const TqDBResultSet& row) {
    TqModelOrgStruct node;
    node.structId = row.longLongIntForColumnIndex(kTreeStructId);
    node.parentId = row.longLongIntForColumnIndex(kTreeParentId);
    node.orgId = row.longLongIntForColumnIndex(kTreeOrgId);
    node.name = row.stringForColumnIndex(kTreeName);
    node.code = row.stringForColumnIndex(kTreeCode);
    node.status = row.intForColumnIndex(kTreeStatus);
    node.type = row.intForColumnIndex(kTreeType);
    node.orgMemberId = row.longLongIntForColumnIndex(kTreeMemberId);
    node.seq = row.longLongIntForColumnIndex(kTreeSeq);
    node.createTime = row.longLongIntForColumnIndex(kTreeCreateTime);
    node.modifyTime = row.longLongIntForColumnIndex(kTreeModifyTime);
    node.level = row.intForColumnIndex(kTreeLevel);
    node.selected = row.intForColumnIndex(kTreeSelected) != 0;
    node.path = row.stringForColumnIndex(kTreePath);
    node.needRefresh = row.intForColumnIndex(kTreeNeedRefresh);
    node.group = row.intForColumnIndex(kTreeNameGroup);
    // Only a JSON object is kept; anything else leaves cachedJsonData unset and the rest of the
    // node intact. The parsed value is held as const behind a shared pointer, so holders of that
    // pointer share one value that none can change through it.
    if (const auto cached = row.stringForColumnIndex(kTreeCachedJsonData);
        cached && !cached->empty()) {
        if (auto json = tq::JSONValue(*cached); json && json->is_object()) {
            node.cachedJsonData = std::make_shared<const nlohmann::ordered_json>(std::move(*json));
        }
    }
    // Appends the node's own id to its code: code 1-5 with structId 23 gives 1-5-23. Without a
    // code, queryCode stays unset, so no value starting with a bare dash arises.
    if (node.code && !node.code->empty()) {
        node.queryCode = *node.code + "-" + std::to_string(node.structId);
    }
    return node;
}

// `first` is the position of memberId in the row: 0 when the member's columns come first, higher
// when another table's columns precede them. With first 20, the name (position 4) is read at 24.
TqModelOrgMember readMember(const TqDBResultSet& row, int first) {
    TqModelOrgMember m;
    // The three helpers add the offset in one place. A read that bypassed them would hit the other
    // table's columns in a joined row.
    const auto text = [&](int column) { return row.stringForColumnIndex(first + column); };
    const auto number = [&](int column) { return row.intForColumnIndex(first + column); };
    const auto big = [&](int column) { return row.longLongIntForColumnIndex(first + column); };
    m.memberId = big(kMemberId);
    m.userId = big(kUserId);
    m.userUniId = text(kUserUniId);
    m.orgId = big(kOrgId);
    m.name = text(kName);
    m.company = text(kCompany);
    m.path = text(kPath);
    m.position = text(kPosition);
    m.mobile = text(kMobile);
    m.telephone = text(kTelephone);
    m.email = text(kEmail);
    m.fax = text(kFax);
    m.address = text(kAddress);
    m.photoResId = text(kPhotoResId);
    m.roleCode = text(kRoleCode);
    m.seq = number(kSeq);
    m.registered = number(kRegistered);
    m.createTime = big(kCreateTime);
    m.modifyTime = big(kModifyTime);
    m.busiTagsStr = text(kBusiTags);
    m.posiTagsStr = text(kPosiTags);
    m.contactExsStr = text(kContactExs);
    m.visibleFlag = number(kVisibleFlag);
    m.secondPosition = text(kSecondPosition);
    m.serialNumber = text(kSerialNumber);
    m.recordDomain = text(kRecordDomain);
    m.status = number(kStatus);
    // The model's sendTuqora is stored in the column privateMessage; writeMember binds it at the
    // same place.
    m.sendTuqora = number(kPrivateMessage);
    m.nation = text(kNation);
    m.birthday = big(kBirthday);
    m.politicsStatus = text(kPoliticsStatus);
    m.pinyinOfName = text(kPinyinOfName);
    // The model holds the parsed lists while the column holds their JSON text; writeMember takes
    // that text from pinyinJsonOfName().
    m.pinyinOfNameArray = readPinyinArray(text(kPinyinJsonOfName));
    return m;
}

// The counterpart of readMember. Columns are named here, so the table's order does not matter, but
// the 33 names, marks and arguments must line up with each other. A new column needs an entry in
// each of them as well as in MemberColumn and readMember. Left out of the list, it would fall back
// to its default at each REPLACE. A failure is only returned, so logging is up to the caller, who
// must also already be where writes on db are allowed.
bool writeMember(TqDBConnection& db, const TqModelOrgMember& m) {
    return db.executeUpdate(
        "REPLACE INTO organizationMember (memberId, userId, userUniId, orgId, name, company, path, "
        "position, mobile, telephone, email, fax, address, photoResId, roleCode, seq, registered, "
        "createTime, modifyTime, busiTags, posiTags, contactExs, visibleFlag, secondPosition, "
        "serialNumber, recordDomain, status, privateMessage, nation, birthday, politicsStatus, "
        "pinyinOfName, pinyinJsonOfName) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        m.memberId, m.userId, m.userUniId, m.orgId, m.name, m.company, m.path, m.position, m.mobile,
        m.telephone, m.email, m.fax, m.address, m.photoResId, m.roleCode, m.seq, m.registered,
        m.createTime, m.modifyTime, m.busiTagsStr, m.posiTagsStr, m.contactExsStr, m.visibleFlag,
        m.secondPosition, m.serialNumber, m.recordDomain, m.status, m.sendTuqora, m.nation,
        m.birthday, m.politicsStatus, m.pinyinOfName, m.pinyinJsonOfName());
}

}  // namespace tqdborg
