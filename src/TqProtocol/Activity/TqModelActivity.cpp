#include "TqProtocol/Activity/TqModelActivity.h"

#include <algorithm>
#include <set>

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqJsonMembers.h"

using Json = nlohmann::ordered_json;
using tq::putIfPresent;
using tq::textForKey;

namespace {

std::optional<TqNumberObject> numberForKey(const Json& json, const char* key) {
    return TqNumberObject::fromKey(json, key);
}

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
    for (const auto& element : *found) {
        T item;
        item.parseJsonData(element);
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

// --- Option -----------------------------------------------------------

Json TqModelActivityOption::packJsonData() const {
    Json out = Json::object();
    putIfPresent(out, "id", optionID);
    putIfPresent(out, "content", content);
    putIfPresent(out, "number", number);
    putIfPresent(out, "resourceId", resourceId);
    putIfPresent(out, "recordDomain", recordDomain);
    putIfPresent(out, "mimeType", mimeType);
    return out;
}

void TqModelActivityOption::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    optionID = numberForKey(json, "id");
    content = textForKey(json, "content");
    resourceId = textForKey(json, "resourceId");
    mimeType = textForKey(json, "mimeType");
    number = numberForKey(json, "number");
    recordDomain = textForKey(json, "recordDomain");
}

// --- Option record ----------------------------------------------------

Json TqModelActivityRecord::packJsonData() const {
    Json out = Json::object();
    putIfPresent(out, "id", recordID);
    putIfPresent(out, "createTime", createTime);
    putIfPresent(out, "loginName", loginName);
    putIfPresent(out, "optionId", optionID);
    putIfPresent(out, "recordDomain", recordDomain);
    return out;
}

void TqModelActivityRecord::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    TQLOG_INFO("activity record:%s", tq::JSONRepresentation(json).value_or("").c_str());
    recordID = numberForKey(json, "id");
    optionID = numberForKey(json, "optionId");
    loginName = textForKey(json, "loginName");
    userUniId = textForKey(json, "userUniId");
    createTime = numberForKey(json, "createTime");
    recordDomain = textForKey(json, "recordDomain");
}

// --- User record ------------------------------------------------------

Json TqModelUserActivityRecord::packJsonData() const {
    Json out = Json::object();
    putIfPresent(out, "id", recordID);
    putIfPresent(out, "createTime", createTime);
    putIfPresent(out, "loginName", loginName);
    putIfPresent(out, "activityId", activityID);
    putIfPresent(out, "location", location);
    putIfPresent(out, "recordDomain", recordDomain);
    putIfPresent(out, "userUniId", userUniId);
    return out;
}

void TqModelUserActivityRecord::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    recordID = numberForKey(json, "id");
    activityID = numberForKey(json, "activityId");
    loginName = textForKey(json, "loginName");
    userUniId = textForKey(json, "userUniId");
    createTime = numberForKey(json, "createTime");
    location = textForKey(json, "location");
    recordDomain = textForKey(json, "recordDomain");
}

// --- Activity ---------------------------------------------------------

std::string TqModelActivity::dialogId() const {
    return CoreUtils::dialogIdWithGroupId(tq::uint64Value(qunId), recordDomain.value_or(""));
}

bool TqModelActivity::isAlreadyJoin(const std::string& userUniId) const {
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
    std::set<std::string> people;
    for (const auto& record : records) {
        if (record.loginName) {
            people.insert(*record.loginName);
        }
    }
    return static_cast<std::int64_t>(people.size());
}

Json TqModelActivity::packJsonData() const {
    Json out = Json::object();
    putIfPresent(out, "title", title);
    putIfPresent(out, "content", content);
    putIfPresent(out, "creatorLoginName", creatorLoginName);
    putIfPresent(out, "creatorUniId", creatorUniId);
    putIfPresent(out, "category", category);
    putIfPresent(out, "qunId", qunId);
    putIfPresent(out, "overt", overt);
    putIfPresent(out, "resultType", resultType);
    if (options) {
        Json list = Json::array();
        for (const auto& option : *options) {
            list.push_back(option.packJsonData());
        }
        out[isSurvey ? "activityOptions" : "options"] = std::move(list);
    }
    putIfPresent(out, "voteLimit", voteLimit);
    putIfPresent(out, "status", status);
    putIfPresent(out, "createTime", createTime);
    putIfPresent(out, "startTime", startTime);
    putIfPresent(out, "endTime", endTime);
    putIfPresent(out, "resourceId", resourceId);
    putIfPresent(out, "recordDomain", recordDomain);
    return out;
}

void TqModelActivity::parseJsonData(const Json& json) {
    if (!json.is_object()) {
        return;
    }
    activityID = numberForKey(json, "id");
    creatorLoginName = textForKey(json, "creatorLoginName");
    creatorUniId = textForKey(json, "creatorUniId");
    title = textForKey(json, "title");
    content = textForKey(json, "content");
    resourceId = textForKey(json, "resourceId");
    category = numberForKey(json, "category");
    qunId = numberForKey(json, "qunId");
    overt = numberForKey(json, "overt");
    resultType = numberForKey(json, "resultType");
    options = listForKey<TqModelActivityOption>(json, "activityOptions");
    records = listForKey<TqModelActivityRecord>(json, "activityRecords");
    voteLimit = numberForKey(json, "voteLimit");
    status = numberForKey(json, "status");
    createTime = numberForKey(json, "createTime");
    startTime = numberForKey(json, "startTime");
    endTime = numberForKey(json, "endTime");
    reportLocation = numberForKey(json, "reportLocation");
    userActivityRecrods = listForKey<TqModelUserActivityRecord>(json, "userActivityRecords");
    recordDomain = textForKey(json, "recordDomain");
}
