/*
 * Reads and writes the activity models' JSON through tables that pair a key with a member pointer,
 * so one table serves both directions and fixes the order of writing. An activity is packed in
 * three steps, head members, options, tail members, because the options are a nested list that the
 * tables do not cover. Parsing fills the same members and then rebuilds the three lists, each
 * element read by its own model. The other methods answer questions from the parsed members and
 * change nothing.
 */
#include "TqProtocol/Activity/TqModelActivity.h"

#include <algorithm>
#include <set>

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqJsonMembers.h"

using Json = nlohmann::ordered_json;

namespace {

// A new list of the array under `key`, each element read by its class;
// empty when the key is missing or holds no array.
template <class T>
std::vector<T> listForKey(const Json& json, const char* key) {
    std::vector<T> list;
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array()) {
        return list;
    }
    list.reserve(found->size());
    // An element that is not an object still adds an item, since its parse returns early and
    // leaves the defaults: [{"id":5}, 7] gives two options, the second with id 0.
    for (const auto& element : *found) {
        T item;
        item.parseJsonData(element);
        list.push_back(std::move(item));
    }
    return list;
}

// Each model's members in the order it writes them; the ones it never
// writes last.
using Option = TqModelActivityOption;
// resourceName has no entry here, so it is neither written nor taken from received JSON.
const tq::JsonMember<Option> kOptionMembers[] = {
    {"id", &Option::optionID},
    {"content", &Option::content},
    {"number", &Option::number},
    {"resourceId", &Option::resourceId},
    {"recordDomain", &Option::recordDomain},
    {"mimeType", &Option::mimeType},
};
using Record = TqModelActivityRecord;
// The false flag keeps userUniId out of the written form, but it is still read: isAlreadyJoin
// needs it to find a user among the option records.
const tq::JsonMember<Record> kRecordMembers[] = {
    {"id", &Record::recordID},
    {"createTime", &Record::createTime},
    {"loginName", &Record::loginName},
    {"optionId", &Record::optionID},
    {"recordDomain", &Record::recordDomain},
    {"userUniId", &Record::userUniId, false},
};
using UserRecord = TqModelUserActivityRecord;
const tq::JsonMember<UserRecord> kUserRecordMembers[] = {
    {"id", &UserRecord::recordID},         {"createTime", &UserRecord::createTime},
    {"loginName", &UserRecord::loginName}, {"activityId", &UserRecord::activityID},
    {"location", &UserRecord::location},   {"recordDomain", &UserRecord::recordDomain},
    {"userUniId", &UserRecord::userUniId},
};
// The activity's members before its options, then after them.
using Activity = TqModelActivity;
const tq::JsonMember<Activity> kActivityHead[] = {
    {"title", &Activity::title},
    {"content", &Activity::content},
    {"creatorLoginName", &Activity::creatorLoginName},
    {"creatorUniId", &Activity::creatorUniId},
    {"category", &Activity::category},
    {"qunId", &Activity::qunId},
    {"overt", &Activity::overt},
    {"resultType", &Activity::resultType},
};
// This is a table of its own so that the options land between resultType and voteLimit. The id and
// reportLocation are read through it but not written.
const tq::JsonMember<Activity> kActivityTail[] = {
    {"voteLimit", &Activity::voteLimit},
    {"status", &Activity::status},
    {"createTime", &Activity::createTime},
    {"startTime", &Activity::startTime},
    {"endTime", &Activity::endTime},
    {"resourceId", &Activity::resourceId},
    {"recordDomain", &Activity::recordDomain},
    {"id", &Activity::activityID, false},
    {"reportLocation", &Activity::reportLocation, false},
};

// Taking the table by array reference lets N follow its length, so a new entry needs no count
// changed.
template <class T, std::size_t N>
Json packed(const T& object, const tq::JsonMember<T> (&members)[N]) {
    Json out = Json::object();
    tq::packMembers(out, object, members);
    return out;
}

}  // namespace

Json TqModelActivityOption::packJsonData() const { return packed(*this, kOptionMembers); }

void TqModelActivityOption::parseJsonData(const Json& json) {
    if (json.is_object()) {
        tq::parseMembers(*this, json, kOptionMembers);
    }
}

Json TqModelActivityRecord::packJsonData() const { return packed(*this, kRecordMembers); }

void TqModelActivityRecord::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    TQLOG_INFO("activity record:%s", tq::JSONRepresentation(json).value_or("").c_str());
    tq::parseMembers(*this, json, kRecordMembers);
}

Json TqModelUserActivityRecord::packJsonData() const { return packed(*this, kUserRecordMembers); }

void TqModelUserActivityRecord::parseJsonData(const Json& json) {
    if (json.is_object()) {
        tq::parseMembers(*this, json, kUserRecordMembers);
    }
}

// --- Activity ---------------------------------------------------------

std::string TqModelActivity::dialogId() const {
    // An absent domain is passed on as empty text.
    return CoreUtils::dialogIdWithGroupId(tq::uint64Value(qunId), recordDomain.value_or(""));
}

bool TqModelActivity::isAlreadyJoin(const std::string& userUniId) const {
    // The lambda is generic because the two lists hold different record types that share the
    // userUniId member. A record without a user id matches nobody, not even an empty argument,
    // since an absent optional never equals a string.
    const auto joined = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& record) { return record.userUniId == userUniId; });
    };
    if (tq::int64Value(category) == kCategoryLocationReport) {
        return joined(userActivityRecrods);
    }
    return joined(records);
}

std::int64_t TqModelActivity::getRecordPersonCount() const {
    // The set drops repeats, as one member may have several records: login names "ann", "ann",
    // "bob" count as 2.
    std::set<std::string> people;
    for (const auto& record : records) {
        if (record.loginName) {
            people.insert(*record.loginName);
        }
    }
    return static_cast<std::int64_t>(people.size());
}

Json TqModelActivity::packJsonData() const {
    Json out = packed(*this, kActivityHead);
    // Absent options leave the key out, while an empty list is written as []. Parsing always sets
    // the list, so an activity read without options is packed with an empty array.
    if (options) {
        Json list = Json::array();
        for (const auto& option : *options) {
            list.push_back(option.packJsonData());
        }
        out[isSurvey ? "activityOptions" : "options"] = std::move(list);
    }
    // The JSON object keeps insertion order, so these members must be added after the options.
    tq::packMembers(out, *this, kActivityTail);
    return out;
}

void TqModelActivity::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    tq::parseMembers(*this, json, kActivityHead);
    tq::parseMembers(*this, json, kActivityTail);
    // Assigning whole lists drops the earlier elements, so parsing into a used activity does not
    // mix old and new records. Options are read from this key whatever isSurvey says.
    options = listForKey<TqModelActivityOption>(json, "activityOptions");
    records = listForKey<TqModelActivityRecord>(json, "activityRecords");
    userActivityRecrods = listForKey<TqModelUserActivityRecord>(json, "userActivityRecords");
}
