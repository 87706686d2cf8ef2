// A group's activities (10105) as the group-notice window asks for them:
// 200 activities, each with its options and up to 40 members' records,
// about 400 KB of JSON, read into the activity models as the client reads
// it (JSON text with nulls stripped, then the typed answer), beside the
// floors: nlohmann-json's own parse of the same bytes with a careful
// extraction of the same members into plain structs, and that parse alone.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Activity/TqActivityResponses.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Util/JsonText.h"

namespace {

using ordered = nlohmann::ordered_json;
using plain = nlohmann::json;

// Shared by the generator, the count checks and the item rates, so changing it here keeps the
// three in step. Activity ids run from 7000 to 7199 with this value.
constexpr int kActivities = 200;

// Every value is worked out from the loop indices, with nothing random or read from a clock, so
// each run of the program measures the same bytes.
std::string makeAnswer() {
    ordered activities = ordered::array();
    for (int i = 0; i < kActivities; ++i) {
        // Every fifth activity gets category 9 and the others cycle through 1 to 4: i = 3 gives 4,
        // i = 4 gives 9, i = 5 gives 2. That makes 40 of the 200 category 9, and the category
        // decides below which record list is filled.
        const int category = i % 5 == 4 ? 9 : 1 + i % 4;
        // Started as explicit arrays because a default-made value is null: a list that gets no
        // records must still be written as [], not null.
        ordered options = ordered::array();
        ordered records = ordered::array();
        ordered userRecords = ordered::array();
        for (int o = 0; o < 4; ++o) {
            options.push_back({{"id", 1 + o},
                               {"content", "选项" + std::to_string(o) + "：周末去郊外露营"},
                               {"number", o * 3},
                               {"resourceId", o == 0 ? "res-option-" + std::to_string(i) : ""},
                               {"mimeType", "image/jpeg"},
                               {"recordDomain", "alpha.tuqora.test"}});
        }
        // The record count climbs from 0 to 40 and starts over: i = 40 has 40 records, i = 41 has
        // none, i = 199 has 35. Over the 200 activities this comes to 3910 records. As r stays
        // below 100, the id i * 100 + r is unique across activities, while login names and user
        // ids repeat from one activity to the next.
        for (int r = 0; r < i % 41; ++r) {
            ordered record = {{"id", i * 100 + r},
                              {"loginName", "1380000" + std::to_string(1000 + r)},
                              {"userUniId", "u" + std::to_string(20000 + r)},
                              {"createTime", 1'700'000'000'000 + r * 1000},
                              {"recordDomain", "alpha.tuqora.test"}};
            // A category 9 record carries a location and the id of its own activity, and goes to
            // userActivityRecords. Any other record carries an option id from 1 to 4, matching the
            // ids of the options made above, and goes to activityRecords. So at most one of the
            // two lists has entries in any activity.
            if (category == 9) {
                record["activityId"] = 7000 + i;
                record["location"] = "上海市浦东新区张江高科技园区";
                userRecords.push_back(std::move(record));
            } else {
                record["optionId"] = 1 + r % 4;
                records.push_back(std::move(record));
            }
        }
        // The three lists are moved in, not copied, and are made afresh on the next pass. The end
        // time lies 86'400'000 after the start, one day in milliseconds.
        activities.push_back({{"id", 7000 + i},
                              {"creatorLoginName", "13800001000"},
                              {"creatorUniId", "u20002"},
                              {"title", "团建地点投票 " + std::to_string(i)},
                              {"content", "选一个周末团建的地点，周五前投票。"},
                              {"resourceId", ""},
                              {"category", category},
                              {"qunId", 5001},
                              {"overt", 1},
                              {"resultType", 0},
                              {"activityOptions", std::move(options)},
                              {"activityRecords", std::move(records)},
                              {"voteLimit", 1},
                              {"status", 0},
                              {"createTime", 1'700'000'000'000 + i},
                              {"startTime", 1'700'000'000'000},
                              {"endTime", 1'700'086'400'000},
                              {"reportLocation", category == 9 ? 1 : 0},
                              {"userActivityRecords", std::move(userRecords)},
                              {"recordDomain", "alpha.tuqora.test"}});
    }
    // The ordered type writes members in the order given here, and dump without an indent yields
    // compact text with the Chinese characters left as UTF-8 bytes.
    return ordered{{"stateCode", 0},
                   {"lastSynchTime", 1'700'000'000'999},
                   {"activitys", std::move(activities)}}
        .dump();
}

// Built on the first call and kept for the life of the process. Each benchmark calls this ahead of
// its loop, so making the text is never timed, and all of them read the same string.
const std::string& answerText() {
    static const std::string text = makeAnswer();
    return text;
}

// What a careful caller keeps of an activity, with plain structs: numbers
// as 64-bit integers, texts when they are texts.
struct PlainRecord {
    // One struct serves both kinds of record: a vote record leaves activityId and location empty,
    // a category 9 record leaves optionId empty. The optionals keep a missing member apart from a
    // zero or an empty text.
    std::optional<std::int64_t> id, optionId, activityId, createTime;
    std::optional<std::string> loginName, userUniId, location, recordDomain;
};
struct PlainOption {
    std::optional<std::int64_t> id, number;
    std::optional<std::string> content, resourceId, mimeType, recordDomain;
};
struct PlainActivity {
    std::optional<std::int64_t> id, category, qunId, overt, resultType, voteLimit, status,
        createTime, startTime, endTime, reportLocation;
    std::optional<std::string> creatorLoginName, creatorUniId, title, content, resourceId,
        recordDomain;
    // Unlike the optionals above, a missing list and an empty one both end as an empty vector.
    std::vector<PlainOption> options;
    std::vector<PlainRecord> records, userRecords;
};
struct PlainAnswer {
    // Stays at this value when the answer has no numeric stateCode, so a missing code is not taken
    // for the 0 that the generated answer carries.
    std::int32_t stateCode = -14;
    std::int64_t lastSynchTime = 0;
    std::vector<PlainActivity> activities;
};

// The type of the target picks the overload. A member that is missing, null or of another type
// leaves the target as it was, and find on a value that is not an object returns end, so nothing
// throws. A fractional number would be accepted and cut to its whole part.
void get(const plain& j, const char* key, std::optional<std::int64_t>& out) {
    if (auto it = j.find(key); it != j.end() && it->is_number()) {
        out = it->get<std::int64_t>();
    }
}
void get(const plain& j, const char* key, std::optional<std::string>& out) {
    if (auto it = j.find(key); it != j.end() && it->is_string()) {
        out = it->get<std::string>();
    }
}

// Applies the reader to each element in order. A member that is missing or not an array gives an
// empty vector.
template <class T, class Read>
std::vector<T> list(const plain& j, const char* key, Read read) {
    std::vector<T> out;
    if (auto it = j.find(key); it != j.end() && it->is_array()) {
        out.reserve(it->size());
        for (const auto& element : *it) {
            out.push_back(read(element));
        }
    }
    return out;
}

PlainRecord plainRecord(const plain& j) {
    PlainRecord r;
    get(j, "id", r.id);
    get(j, "optionId", r.optionId);
    get(j, "activityId", r.activityId);
    get(j, "createTime", r.createTime);
    get(j, "loginName", r.loginName);
    get(j, "userUniId", r.userUniId);
    get(j, "location", r.location);
    get(j, "recordDomain", r.recordDomain);
    return r;
}

PlainAnswer plainAnswer(const std::string& text) {
    PlainAnswer answer;
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. The
    // lookups below then find nothing, the defaults stay, and the count check in the benchmark
    // sees zero activities.
    const plain body = plain::parse(text, nullptr, false);
    if (auto it = body.find("stateCode"); it != body.end() && it->is_number()) {
        answer.stateCode = it->get<std::int32_t>();
    }
    if (auto it = body.find("lastSynchTime"); it != body.end() && it->is_number()) {
        answer.lastSynchTime = it->get<std::int64_t>();
    }
    answer.activities = list<PlainActivity>(body, "activitys", [](const plain& j) {
        PlainActivity a;
        // The first entry spells out std::pair to fix the element type, and the bare braces after
        // it convert to that type. Numbers and texts need separate loops because their member
        // pointers differ in type.
        for (auto [key, member] : {std::pair{"id", &a.id},
                                   {"category", &a.category},
                                   {"qunId", &a.qunId},
                                   {"overt", &a.overt},
                                   {"resultType", &a.resultType},
                                   {"voteLimit", &a.voteLimit},
                                   {"status", &a.status},
                                   {"createTime", &a.createTime},
                                   {"startTime", &a.startTime},
                                   {"endTime", &a.endTime},
                                   {"reportLocation", &a.reportLocation}}) {
            get(j, key, *member);
        }
        for (auto [key, member] : {std::pair{"creatorLoginName", &a.creatorLoginName},
                                   {"creatorUniId", &a.creatorUniId},
                                   {"title", &a.title},
                                   {"content", &a.content},
                                   {"resourceId", &a.resourceId},
                                   {"recordDomain", &a.recordDomain}}) {
            get(j, key, *member);
        }
        a.options = list<PlainOption>(j, "activityOptions", [](const plain& o) {
            PlainOption option;
            get(o, "id", option.id);
            get(o, "number", option.number);
            get(o, "content", option.content);
            get(o, "resourceId", option.resourceId);
            get(o, "mimeType", option.mimeType);
            get(o, "recordDomain", option.recordDomain);
            return option;
        });
        // Both lists go through the same reader, since the members one kind lacks simply stay
        // empty.
        a.records = list<PlainRecord>(j, "activityRecords", plainRecord);
        a.userRecords = list<PlainRecord>(j, "userActivityRecords", plainRecord);
        return a;
    });
    return answer;
}

// Parsing, conversion and the release of the previous pass's objects all fall inside the timed
// loop, as they do in the plain benchmarks.
void BM_ActivitiesIntoModels(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        // What the frame decoder and the service do with a body.
        auto frame = std::make_shared<TqResponsePackage>();
        // The body has to be set before the conversion, which takes no text of its own and works
        // from the frame.
        frame->setBody(*tq::JSONValue(text));
        auto answer = frame->convertToClassObj<TqRespQueryNewActivity>();
        benchmark::DoNotOptimize(answer);
        // A reader that dropped activities would otherwise show up as a faster one. Only the count
        // is compared, not the members.
        if (answer->activitys.size() != kActivities) {
            state.SkipWithError("not every activity");
        }
    }
    // Turns the run into bytes and activities per second; the other benchmarks use the same two
    // figures, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kActivities);
}
BENCHMARK(BM_ActivitiesIntoModels);

void BM_ActivitiesPlainNlohmann(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        // Covers the parse, the extraction and the freeing of the parsed tree, so the difference
        // from the parse-only benchmark is roughly the cost of the extraction.
        auto answer = plainAnswer(text);
        benchmark::DoNotOptimize(answer);
        if (answer.activities.size() != kActivities) {
            state.SkipWithError("not every activity");
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kActivities);
}
BENCHMARK(BM_ActivitiesPlainNlohmann);

// nlohmann-json's parse of the same bytes alone, nothing extracted.
void BM_ActivitiesPlainNlohmannParseOnly(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        auto body = plain::parse(text, nullptr, false);
        // Keeps the compiler from dropping a parse whose result is not otherwise used.
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kActivities);
}
BENCHMARK(BM_ActivitiesPlainNlohmannParseOnly);

}  // namespace
