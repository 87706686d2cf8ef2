/*
 * Converts an organisation member to and from its wire JSON and answers what may be shown of it.
 * Parsing reads all fields through one key table and then derives the pinyin from the name just
 * read. Tags and further numbers are arrays on the wire but ";"-joined texts in the record, so one
 * helper joins them on input and another splits them on output. The visibility questions are
 * computed from visibleFlag at each call, some together with registered and sendTuqora, so they
 * follow any change to those fields.
 */
#include "TqProtocol/Org/TqModelOrgMember.h"

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/TqJsonWireKeys.h"

using Json = nlohmann::ordered_json;

namespace {

// The server's arrays of strings, held as one text joined by ";".
template <std::optional<std::string> TqModelOrgMember::*Member>
bool joined(TqModelOrgMember& member, const Json* value) {
    auto& field = member.*Member;
    // Cleared first, so that a missing key, a null or a value of an unsupported kind leaves no
    // text from an earlier parse.
    field.reset();
    if (value == nullptr || value->is_null()) {
        return true;
    }
    // A value that is already one text is taken as it is, without looking for separators.
    if (value->is_string()) {
        field = value->get<std::string>();
        return true;
    }
    if (!value->is_array()) {
        return false;
    }
    std::string text;
    // A flag, not a test for an empty text, decides on the separator, so an empty first element
    // keeps its place: ["", "a"] becomes ";a".
    bool first = true;
    for (const auto& element : *value) {
        if (!first) {
            text += ';';
        }
        first = false;
        if (element.is_string()) {
            text += *element.get_ptr<const Json::string_t*>();
        } else if (element.is_number()) {
            // Numbers are added in their JSON form. Elements of other kinds add nothing but still
            // take a place: ["a", null, 5] becomes "a;;5".
            text += element.dump();
        }
    }
    field = std::move(text);
    return true;
}

// The array has one element more than the text has separators: "a;;b" gives "a", "" and "b", and
// an empty text gives one empty string. An absent text writes no key.
void putSplit(Json::object_t& out, const char* key, const std::optional<std::string>& text) {
    if (!text) {
        return;
    }
    Json array = Json::array();
    std::size_t start = 0;
    while (true) {
        const auto end = text->find(';', start);
        array.push_back(text->substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    out.emplace_back(key, std::move(array));
}

// The views point into the given text, which must outlive them and stay unchanged. An absent text
// gives no tags, an empty one gives a single empty tag.
std::vector<std::string_view> splitTags(const std::optional<std::string>& text) {
    std::vector<std::string_view> out;
    if (!text) {
        return out;
    }
    std::string_view rest(*text);
    while (true) {
        const auto end = rest.find(';');
        out.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return out;
}

using M = TqModelOrgMember;
using tq::wire::member;

// The three keys that arrive as arrays use joined; the others use the plain reader. A key changed
// here must also be changed in packJsonData.
constexpr auto kMemberKeys = tq::wire::sortedKeys<M>({
    {"id", member<&M::memberId>},
    {"userId", member<&M::userId>},
    {"userUniId", member<&M::userUniId>},
    {"orgId", member<&M::orgId>},
    {"name", member<&M::name>},
    {"company", member<&M::company>},
    {"path", member<&M::path>},
    {"position", member<&M::position>},
    {"secondPosition", member<&M::secondPosition>},
    {"mobile", member<&M::mobile>},
    {"telephone", member<&M::telephone>},
    {"contactExs", joined<&M::contactExsStr>},
    {"email", member<&M::email>},
    {"fax", member<&M::fax>},
    {"address", member<&M::address>},
    {"photoResId", member<&M::photoResId>},
    {"roleCode", member<&M::roleCode>},
    {"seq", member<&M::seq>},
    {"registered", member<&M::registered>},
    {"status", member<&M::status>},
    {"visibleFlag", member<&M::visibleFlag>},
    {"sendPrivateMessage", member<&M::sendTuqora>},
    {"busiTags", joined<&M::busiTagsStr>},
    {"posiTags", joined<&M::posiTagsStr>},
    {"serialNumber", member<&M::serialNumber>},
    {"politicsStatus", member<&M::politicsStatus>},
    {"nation", member<&M::nation>},
    {"birthday", member<&M::birthday>},
    {"createTime", member<&M::createTime>},
    {"modifyTime", member<&M::modifyTime>},
    {"recordDomain", member<&M::recordDomain>},
});

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

Json TqModelOrgMember::packJsonData() const {
    using namespace tq::wire;
    Json json = Json::object();
    auto& out = objectOf(json);
    out.reserve(32);
    putNumber(out, "id", memberId);
    putNumber(out, "userId", userId);
    putText(out, "userUniId", userUniId);
    putNumber(out, "orgId", orgId);
    putText(out, "name", name);
    putText(out, "company", company);
    putText(out, "path", path);
    putText(out, "position", position);
    putText(out, "secondPosition", secondPosition);
    putText(out, "mobile", mobile);
    putText(out, "telephone", telephone);
    putSplit(out, "contactExs", contactExsStr);
    putText(out, "email", email);
    putText(out, "fax", fax);
    putText(out, "address", address);
    putText(out, "photoResId", photoResId);
    putText(out, "roleCode", roleCode);
    // These four are left out when 0. Parsing sets a missing key to 0, so the value still survives
    // a round trip.
    putNonZero(out, "seq", seq);
    putNonZero(out, "registered", registered);
    putNonZero(out, "status", status);
    putNonZero(out, "visibleFlag", visibleFlag);
    putNumber(out, "sendPrivateMessage", sendTuqora);
    putSplit(out, "busiTags", busiTagsStr);
    putSplit(out, "posiTags", posiTagsStr);
    putText(out, "serialNumber", serialNumber);
    putText(out, "politicsStatus", politicsStatus);
    putText(out, "nation", nation);
    putNumber(out, "birthday", birthday);
    putNumber(out, "createTime", createTime);
    putNumber(out, "modifyTime", modifyTime);
    putText(out, "recordDomain", recordDomain);
    return json;
}

void TqModelOrgMember::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    tq::wire::readKeys(*this, json, kMemberKeys, "TqModelOrgMember");
    // Must come after readKeys, since it works from the name that was just read.
    computePinyin();
}

// Nothing calls this when `name` is assigned directly, so the caller must do so to keep the pinyin
// in step. An absent name is converted as an empty one.
void TqModelOrgMember::computePinyin() {
    auto chinese = CoreUtils::chineseName(name.value_or(std::string()));
    pinyinOfName = std::move(chinese.pinyin);
    pinyinOfNameArray = std::move(chinese.pinyinArray);
}

std::optional<std::string> TqModelOrgMember::pinyinJsonOfName() const {
    if (!pinyinOfNameArray) {
        return std::nullopt;
    }
    Json array = Json::array();
    for (const auto& form : *pinyinOfNameArray) {
        array.push_back(form);
    }
    return tq::JSONRepresentation(array);
}

std::optional<std::string> TqModelOrgMember::tagsStr() const {
    // Returning the field itself keeps an absent text apart from an empty one.
    if (isEmpty(busiTagsStr) && isEmpty(posiTagsStr)) {
        return busiTagsStr;
    }
    const auto positions = splitTags(posiTagsStr);
    const auto businesses = splitTags(busiTagsStr);
    std::string text;
    auto append = [&text](std::string_view tag) {
        if (!text.empty()) {
            text += ' ';
        }
        text += tag;
    };
    // Positions "P1;P2" with businesses "B1;B2;B3;B4" give "P1 B1 P2 B2 B3": the shorter list just
    // drops out, and a fourth tag is never reached.
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < positions.size()) {
            append(positions[i]);
        }
        if (i < businesses.size()) {
            append(businesses[i]);
        }
    }
    return text;
}

namespace {

// The bit of flag / 1000 that hides one kind of number, for flags from 1000 on.
bool shownFromThousand(std::int32_t flag, std::int32_t bit) {
    if (flag == 0) {
        return true;
    }
    // The lower bound is needed because 3 to 999 divide to 0 and would pass the bit test. Flag
    // 6000 gives 6, which has bits 2 and 4 but not 8, so both phones are hidden and the e-mail
    // address shows.
    return flag >= 1000 && ((flag / 1000) & bit) == 0;
}

}  // namespace

bool TqModelOrgMember::isMobileVisible() const { return visibleFlag == 0; }
bool TqModelOrgMember::isFirstPhoneVisible() const { return shownFromThousand(visibleFlag, 2); }
bool TqModelOrgMember::isSecondPhoneVisible() const { return shownFromThousand(visibleFlag, 4); }
bool TqModelOrgMember::isEmailVisible() const { return shownFromThousand(visibleFlag, 8); }
bool TqModelOrgMember::canViewProfile() const { return visibleFlag == 0 || visibleFlag >= 1000; }
bool TqModelOrgMember::isOrgMemberHidden() const { return visibleFlag == 1 || visibleFlag == 2; }

bool TqModelOrgMember::canSendPrivateMsg() const {
    return registered != 0 && sendTuqora == 1 && !isOrgMemberHidden();
}

// Not the opposite of canSendPrivateMsg: a registered member with flag 3000 and sendTuqora 1
// answers true to both.
bool TqModelOrgMember::useOuterContact() const { return visibleFlag != 0 || sendTuqora != 1; }

std::optional<std::string> TqModelOrgMember::companyShow() const {
    if (!isEmpty(company)) {
        // "A-B-C" gives "C"; a name without a dash is returned whole, and one ending in a dash
        // gives an empty text.
        const auto dash = company->rfind('-');
        if (dash != std::string::npos) {
            return company->substr(dash + 1);
        }
    }
    return company;
}

std::optional<std::string> TqModelOrgMember::getDepartment() const {
    return tq::pathAfterPrefix(path, company);
}

namespace tq {

std::optional<std::string> pathAfterPrefix(const std::optional<std::string>& path,
                                           const std::optional<std::string>& prefix) {
    // rfind from position 0 can match only at the start, so it tests for the prefix without
    // searching the rest. The size test comes first and guarantees at least one byte after the
    // prefix.
    if (!path || !prefix || prefix->size() >= path->size() || path->rfind(*prefix, 0) != 0) {
        return std::nullopt;
    }
    // One separator character, however many bytes it takes.
    std::size_t at = prefix->size() + 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. After a 4-byte prefix, "/" leaves the
    // rest starting at 5, while a three-byte separator moves it on to 7. Which character it is
    // does not matter.
    while (at < path->size() && (static_cast<unsigned char>((*path)[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return path->substr(at);
}

}  // namespace tq
