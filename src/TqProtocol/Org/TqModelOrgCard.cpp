/*
 * Converts a user's card between its fields, its wire JSON and the JSON texts kept for its summary
 * and lists. Wire input goes through one key table and then has both lists sorted by start date;
 * output is written key by key in a fixed order. The text setters replace their part of the card
 * entirely and, unlike the wire path, do not sort. Career and education entries share one writer
 * and differ only in the key of their name.
 */
#include "TqProtocol/Org/TqModelOrgCard.h"

#include <algorithm>

#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/TqJsonWireKeys.h"

using Json = nlohmann::ordered_json;

TQ_JSON_FIELDS(TqModelCardSummary, summary, cardPhotosList);
TQ_JSON_FIELDS(TqModelCardCareer, orgName, position, entriedDate, leavedDate);
TQ_JSON_FIELDS(TqModelCardEducation, eduName, position, entriedDate, leavedDate);

namespace {

// An absent date and the unset marker both leave the key out; 0 is an ordinary date here and is
// written.
void putDate(Json::object_t& out, const char* key, const std::optional<std::int64_t>& date) {
    if (date && *date != kTqCardDateUnset) {
        tq::wire::putNumber(out, key, *date);
    }
}

// Both entry types have the same position and date fields, so only the name's key and value are
// passed in.
template <class Entry>
Json packEntry(const Entry& entry, const char* nameKey, const std::optional<std::string>& name) {
    using namespace tq::wire;
    Json json = Json::object();
    auto& out = objectOf(json);
    putText(out, nameKey, name);
    putText(out, "position", entry.position);
    putDate(out, "entriedDate", entry.entriedDate);
    putDate(out, "leavedDate", entry.leavedDate);
    return json;
}

// Latest start first; entries without a start keep their order after them.
template <class Entry>
void sortByStart(std::optional<std::vector<Entry>>& list) {
    if (!list) {
        return;
    }
    // The sort must be stable, because entries without a start compare as equal and only stability
    // keeps their order. Starts of none, 2010, 2020 become 2020, 2010, none.
    std::stable_sort(list->begin(), list->end(), [](const Entry& a, const Entry& b) {
        // With one start missing, the dated entry goes first; with both missing, neither precedes
        // the other, as a strict weak ordering requires.
        if (!a.entriedDate || !b.entriedDate) {
            return a.entriedDate.has_value() && !b.entriedDate.has_value();
        }
        return *a.entriedDate > *b.entriedDate;
    });
}

using C = TqModelOrgCard;
using tq::wire::member;

// Each key must match the one packJsonData writes for the same field, or a card would not read
// back its own output. The two sync times are spelled "Synch" on the wire and "Sync" in the
// fields.
constexpr auto kCardKeys = tq::wire::sortedKeys<C>({
    {"id", member<&C::cardId>},
    {"userId", member<&C::userId>},
    {"userUniId", member<&C::userUniId>},
    {"orgId", member<&C::orgId>},
    {"name", member<&C::name>},
    {"mobile", member<&C::mobile>},
    {"photoResId", member<&C::photoResId>},
    {"sign", member<&C::sign>},
    {"registered", member<&C::registered>},
    {"status", member<&C::status>},
    {"firstSynchTime", member<&C::firstSyncTime>},
    {"synchTime", member<&C::syncTime>},
    {"remark", member<&C::remark>},
    {"summary", member<&C::summary>},
    {"careerList", member<&C::careerList>},
    {"educationList", member<&C::educationList>},
    {"recordDomain", member<&C::recordDomain>},
    {"sex", member<&C::sex>},
    {"identifyCode", member<&C::identifyCode>},
});

// An absent part gives no text at all, which differs from the text of an empty list.
template <class T>
std::optional<std::string> textOf(const std::optional<T>& value) {
    if (!value) {
        return std::nullopt;
    }
    return tq::JSONRepresentation(tq::toJson(*value));
}

template <class Entry>
void setList(std::optional<std::vector<Entry>>& list, const std::optional<std::string>& text) {
    // Cleared before the text is looked at, so a missing text, or one that is not an array, leaves
    // no list rather than the former entries.
    list.reset();
    if (!text) {
        return;
    }
    if (const auto json = tq::JSONValue(*text); json && json->is_array()) {
        tq::fromJson(list, *json);
    }
}

}  // namespace

// A photo counts even without text, while a summary such as " \n" counts as empty.
bool TqModelCardSummary::hasContent() const {
    if (cardPhotosList && !cardPhotosList->empty()) {
        return true;
    }
    return summary && summary->find_first_not_of(" \t\n\r\v\f") != std::string::npos;
}

Json TqModelCardCareer::packJsonData() const { return packEntry(*this, "orgName", orgName); }

Json TqModelCardEducation::packJsonData() const { return packEntry(*this, "eduName", eduName); }

Json TqModelOrgCard::packJsonData() const {
    using namespace tq::wire;
    Json json = Json::object();
    auto& out = objectOf(json);
    // The ordered object is a vector of pairs, so reserving room for the 19 keys below avoids
    // moving them while it grows.
    out.reserve(19);
    putNumber(out, "id", cardId);
    putNumber(out, "userId", userId);
    putText(out, "userUniId", userUniId);
    putNumber(out, "orgId", orgId);
    putText(out, "name", name);
    putText(out, "mobile", mobile);
    putText(out, "photoResId", photoResId);
    putText(out, "sign", sign);
    putNumber(out, "registered", registered);
    putNumber(out, "status", status);
    putNumber(out, "firstSynchTime", firstSyncTime);
    putNumber(out, "synchTime", syncTime);
    putText(out, "remark", remark);
    putValue(out, "summary", summary);
    putValue(out, "careerList", careerList);
    putValue(out, "educationList", educationList);
    putText(out, "recordDomain", recordDomain);
    putNumber(out, "sex", sex);
    putText(out, "identifyCode", identifyCode);
    return json;
}

void TqModelOrgCard::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    tq::wire::readKeys(*this, json, kCardKeys, "TqModelOrgCard");
    // Sorting has to follow readKeys, which is what fills the lists.
    sortByStart(careerList);
    sortByStart(educationList);
}

std::optional<std::string> TqModelOrgCard::summaryJson() const { return textOf(summary); }
std::optional<std::string> TqModelOrgCard::careerListJson() const { return textOf(careerList); }
std::optional<std::string> TqModelOrgCard::educationListJson() const {
    return textOf(educationList);
}

void TqModelOrgCard::setSummaryJson(const std::optional<std::string>& text) {
    // Replaces the former summary first, so nothing of it survives whatever the text turns out to
    // hold.
    summary.emplace();
    if (!text) {
        return;
    }
    if (const auto json = tq::JSONValue(*text)) {
        tq::fromJson(*summary, *json);
    }
}

void TqModelOrgCard::setCareerListJson(const std::optional<std::string>& text) {
    setList(careerList, text);
}

void TqModelOrgCard::setEducationListJson(const std::optional<std::string>& text) {
    setList(educationList, text);
}
