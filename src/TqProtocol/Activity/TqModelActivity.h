#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Util/TqNumberObject.h"

// The activity models keep every number as the server sent it
// (TqNumberObject) and every text as it came; a key that is missing, or
// holds another kind of value, leaves its member absent. Each reads and
// writes its own JSON form: the keys are the server's, not the member names.

// One option of an activity to choose from.
struct TqModelActivityOption {
    std::optional<TqNumberObject> optionID{TqNumberObject(std::int64_t{0})};  // "id"
    std::optional<std::string> content{std::string()};
    std::optional<std::string> resourceId;
    std::optional<std::string> mimeType;
    std::optional<TqNumberObject> number{TqNumberObject(std::int64_t{0})};
    std::optional<std::string> recordDomain;
    // The attachment's file name, known only locally.
    std::optional<std::string> resourceName;

    // "id", "content", "number", "resourceId", "recordDomain", "mimeType";
    // absent members are left out.
    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One member's choice of an option.
struct TqModelActivityRecord {
    std::optional<TqNumberObject> recordID;  // "id"
    std::optional<TqNumberObject> optionID;  // "optionId"
    std::optional<std::string> loginName;
    std::optional<std::string> userUniId;
    std::optional<TqNumberObject> createTime;
    std::optional<std::string> recordDomain;

    // "id", "createTime", "loginName", "optionId", "recordDomain" (the user
    // id is not written).
    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One member's record of a whole activity (a location report).
struct TqModelUserActivityRecord {
    std::optional<TqNumberObject> recordID;    // "id"
    std::optional<TqNumberObject> activityID;  // "activityId"
    std::optional<std::string> loginName;
    std::optional<std::string> userUniId;
    std::optional<TqNumberObject> createTime;
    std::optional<std::string> location;
    std::optional<std::string> recordDomain;

    // "id", "createTime", "loginName", "activityId", "location",
    // "recordDomain", "userUniId".
    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One activity of a group: a notice, event, vote, survey or location
// report (`category` 1, 2, 3, 4, 9) with its options and the members'
// records. Times are milliseconds since 1970.
struct TqModelActivity {
    static constexpr std::int32_t kCategoryLocationReport = 9;

    std::optional<TqNumberObject> activityID;  // "id"
    std::optional<std::string> creatorLoginName;
    std::optional<std::string> creatorUniId;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<std::string> resourceId;
    std::optional<TqNumberObject> category;
    std::optional<TqNumberObject> qunId;
    std::optional<TqNumberObject> overt;
    std::optional<TqNumberObject> resultType;
    // "activityOptions"; absent until read or set.
    std::optional<std::vector<TqModelActivityOption>> options;
    std::vector<TqModelActivityRecord> records;  // "activityRecords"
    std::optional<TqNumberObject> voteLimit;
    std::optional<TqNumberObject> status;
    std::optional<TqNumberObject> createTime;
    std::optional<TqNumberObject> startTime;
    std::optional<TqNumberObject> endTime;
    std::optional<TqNumberObject> reportLocation;
    std::vector<TqModelUserActivityRecord> userActivityRecrods;  // "userActivityRecords"
    std::optional<std::string> recordDomain;
    // Local: the options are written under "activityOptions" when set,
    // under "options" otherwise.
    bool isSurvey = false;

    // The group's dialog id, "Qun-<qunId>@<recordDomain>".
    std::string dialogId() const;

    // Whether the user has a record in the activity: among the user records
    // for a location report, among the option records otherwise.
    bool isAlreadyJoin(const std::string& userUniId) const;
    // How many members (distinct login names) chose an option; a record
    // without a login name counts for nobody.
    std::int64_t getRecordPersonCount() const;

    // The listed members that have a value; the id, the records, the
    // location flag and the user records are not written.
    nlohmann::ordered_json packJsonData() const;
    // A dictionary replaces what it names, and the three lists always (with
    // empty ones when their keys are missing); other values leave the
    // activity as it was.
    void parseJsonData(const nlohmann::ordered_json& json);
};
