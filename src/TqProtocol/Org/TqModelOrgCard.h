#pragma once

// A user's card: the profile the card windows show and let the user edit,
// with its summary and its career and education lists. Values.

#include <cstdint>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "TqProtocol/Util/TqJsonModel.h"

// The free summary of a card and its photos; keys are the field names both
// ways.
struct TqModelCardSummary {
    TQ_JSON_MODEL(TqModelCardSummary);

    std::optional<std::string> summary;
    std::optional<std::vector<TqModelResourceInfo>> cardPhotosList;

    // A text with more than white space and line ends, or a photo.
    bool hasContent() const;
};

// The value of a date a career or education entry writes nothing for.
inline constexpr std::int64_t kTqCardDateUnset = std::numeric_limits<std::int64_t>::max() - 1;

// One career entry: read by its field names; a date of kTqCardDateUnset is
// not written.
struct TqModelCardCareer {
    TQ_JSON_MODEL(TqModelCardCareer);

    std::optional<std::string> orgName;
    std::optional<std::string> position;
    std::optional<std::int64_t> entriedDate;
    std::optional<std::int64_t> leavedDate;

    nlohmann::ordered_json packJsonData() const;
};

// One education entry: the school in `eduName`, otherwise as a career entry.
struct TqModelCardEducation {
    TQ_JSON_MODEL(TqModelCardEducation);

    std::optional<std::string> eduName;
    // Class or degree.
    std::optional<std::string> position;
    std::optional<std::int64_t> entriedDate;
    std::optional<std::int64_t> leavedDate;

    nlohmann::ordered_json packJsonData() const;
};

// One user's card. Its wire form is its own: the id under "id", the sync
// times under "firstSynchTime" and "synchTime"; the lists are sorted latest
// start first when parsed.
class TqModelOrgCard {
public:
    std::int64_t cardId = 0;
    // The user's id within the organisation.
    std::int64_t userId = 0;
    // The user's id across organisations.
    std::optional<std::string> userUniId;
    std::int64_t orgId = 0;
    std::optional<std::string> name;
    std::optional<std::string> mobile;
    std::optional<std::string> photoResId;
    // The signature line.
    std::optional<std::string> sign;
    std::int32_t registered = 0;
    std::int32_t status = 0;
    std::int64_t firstSyncTime = 0;
    std::int64_t syncTime = 0;
    std::optional<std::string> remark;
    std::optional<TqModelCardSummary> summary;
    std::optional<std::vector<TqModelCardCareer>> careerList;
    std::optional<std::vector<TqModelCardEducation>> educationList;
    std::optional<std::string> recordDomain;
    std::int32_t sex = 0;
    std::optional<std::string> identifyCode;

    nlohmann::ordered_json packJsonData() const;
    // Every field of the wire form (a missing key gives 0 or nil), then the
    // lists sorted: entries with a start date latest first, those without
    // after them in their order. A value that is not a dictionary changes
    // nothing.
    void parseJsonData(const nlohmann::ordered_json& json);

    // The JSON texts the card tables keep, nil for an absent part.
    std::optional<std::string> summaryJson() const;
    std::optional<std::string> careerListJson() const;
    std::optional<std::string> educationListJson() const;
    // A text into a new summary; no text (or one that is not a dictionary)
    // gives an empty summary, not none.
    void setSummaryJson(const std::optional<std::string>& text);
    // A text into a list, in its stored order; no list for no text.
    void setCareerListJson(const std::optional<std::string>& text);
    void setEducationListJson(const std::optional<std::string>& text);
};
