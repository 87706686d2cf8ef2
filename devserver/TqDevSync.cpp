/*
 * Answers a client's synchronisation requests on the dev server, either from the server's stores
 * or from batches scripted beforehand. syncRequest tells the client which kinds of item have
 * changed; syncUserMessage and syncGroup deliver messages and groups. These two check the session
 * and the body first, then look at their script queue in state_: while it is empty the request
 * goes to messages_ or groups_, otherwise one batch is taken from the front and turned into
 * generated records or a refusal. tqDevParseBatchScript checks the shape of a script, and the
 * handlers read their batches without checking them again.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "TqDevGroups.h"
#include "TqDevMessages.h"
#include "TqDevProtocol.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"

using json = nlohmann::ordered_json;
using namespace tqdev;

namespace {

// The most commands one scripted batch may carry.
constexpr std::int64_t kMaxBatchCommands = 5000;

// Twenty digits are enough for the largest unsigned 64-bit value, 18446744073709551615. The text
// is tested but not converted, so "007" passes while "", "-1" and "1.5" do not.
bool isDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// The next scripted batch, or an empty one.
json takeBatch(std::deque<json>& script) {
    // The handlers test the queue before they call, so this is a fallback; read with their
    // defaults, an empty object is a successful batch of no commands.
    if (script.empty()) {
        return json::object();
    }
    // The entry is moved out before pop_front destroys the queue's element. A bare number such as
    // 3 becomes {"count": 3}, so callers have one shape to read.
    json entry = std::move(script.front());
    script.pop_front();
    return entry.is_number() ? json{{"count", entry}} : entry;
}

}  // namespace

// Turns a list into a queue, or sets `error` and returns nullopt at the first entry that does not
// fit, so no partial script gets out. [3, {"stateCode": 5}] gives a batch of three commands, then
// a refusal with state 5.
std::optional<std::deque<json>> tqDevParseBatchScript(const json& list, std::string& error) {
    if (!list.is_array()) {
        error = "a batch script is an array";
        return std::nullopt;
    }
    std::deque<json> script;
    for (const auto& entry : list) {
        // Whole numbers become objects first, so they pass through the same checks: 6000 fails the
        // count check below, and 2.5 stays a number and fails the object check.
        const json object = entry.is_number_integer() ? json{{"count", entry}} : entry;
        if (!object.is_object()) {
            error = "a batch is a number of commands or an object";
            return std::nullopt;
        }
        for (const auto& [key, value] : object.items()) {
            const bool known = key == "count" || key == "lastSynchTimeServer" ||
                               key == "serverBatchSize" || key == "synchComplete" ||
                               key == "stateCode" || key == "stateDesc";
            // Refusing an unknown key keeps a misspelt one from silently leaving a default in
            // force.
            if (!known) {
                error = "unknown batch key: " + key;
                return std::nullopt;
            }
            if (key == "stateDesc" ? !value.is_string() : !value.is_number_integer()) {
                error = "wrong type of batch key: " + key;
                return std::nullopt;
            }
        }
        // A missing count means 0, which lets a batch carry just a state or times.
        const auto count = object.value("count", std::int64_t{0});
        if (count < 0 || count > kMaxBatchCommands) {
            error = "a batch holds 0 to 5000 commands";
            return std::nullopt;
        }
        script.push_back(object);
    }
    return script;
}

// Compares the client's list with kTqSyncItems position by position, so the items must come
// complete and in that order; one missing, misplaced or non-decimal item refuses the whole
// request. The reply holds "1" (changed) or "0" for each item, in the same order.
json TqDevProtocol::syncRequest(Request& request) {
    static constexpr std::string_view kUpdatePackageItem = "UPDATE_PACKAGE";
    if (!sessionOf(request)) {
        return tqDevFailure(kBadSession);
    }
    const auto& list = request.body.value("lastSynchTimeList", json::array());
    if (!list.is_array() || list.size() != kTqSyncItems.size()) {
        return tqDevFailure(kBadRequest);
    }
    json statuses = json::array();
    for (std::size_t i = 0; i < kTqSyncItems.size(); ++i) {
        const auto& item = list[i];
        if (!item.is_object() || tqDevText(item, "itemName") != kTqSyncItems[i].name ||
            !item.contains("itemValue") || !item["itemValue"].is_string() ||
            !isDecimal(item["itemValue"].get<std::string>())) {
            return tqDevFailure(kBadRequest);
        }
        const std::string name(kTqSyncItems[i].name);
        // Unless scripted otherwise, an item never synchronised has changed,
        // and a scripted update package is news at every synchronisation.
        auto flag = state_.syncFlags.find(name);
        // The first match decides: a flag in syncFlags wins even over a client value of "0". The
        // comparison is on text, so "00" does not count as never synchronised.
        const std::string value = flag != state_.syncFlags.end()                ? flag->second
                                  : item["itemValue"].get<std::string>() == "0" ? "1"
                                  : (state_.updatePackage && name == kUpdatePackageItem) ? "1"
                                                                                         : "0";
        statuses.push_back({{"itemName", name}, {"itemValue", value}});
    }
    return tqDevSuccess(
        {{"serverSynchTime", TqClock::shared().wallMillis()}, {"synchStatusList", statuses}});
}

json TqDevProtocol::syncUserMessage(Request& request) {
    const auto session = sessionOf(request);
    if (!session) {
        return tqDevFailure(kBadSession);
    }
    const auto& body = request.body;
    const auto lastSynchTime = tqDevInteger(body, "lastSynchTime", true);
    const auto batchSize = tqDevInteger(body, "batchSize", false);
    const auto beginTime = tqDevInteger(body, "synchBeginTime", true);
    const auto maxId = tqDevInteger(body, "maxServerRecId", true);
    // This runs before the script is looked at, so a malformed request is refused without using up
    // a scripted batch.
    if (!lastSynchTime || !batchSize || *batchSize < 1 || !beginTime || !maxId) {
        return tqDevFailure(kBadRequest);
    }
    if (state_.messageBatches.empty()) {
        return messages_->syncBatch(request, *session, *lastSynchTime, *batchSize, *beginTime,
                                    *maxId);
    }
    // The batch has left the queue whatever follows, so a scripted refusal is given once and the
    // client's next attempt meets the next batch or, with none left, messages_.
    const json batch = takeBatch(state_.messageBatches);
    if (batch.value("stateCode", 0) != 0) {
        return {{"stateCode", batch["stateCode"]},
                {"stateDesc", batch.value("stateDesc", std::string("失败"))}};
    }
    const std::int64_t time = TqClock::shared().wallMillis();
    const std::string& domain = request.org->domain;
    json commands = json::array();
    const auto count = batch.value("count", std::int64_t{0});
    for (std::int64_t i = 1; i <= count; ++i) {
        // Ids continue from the highest one the client reports: maxServerRecId 100 and a count of
        // 3 give 101, 102 and 103. The script alone sets the count; batchSize does not limit it.
        const std::int64_t id = *maxId + i;
        const std::string text = "消息 " + std::to_string(id);
        commands.push_back({{"action", 0},
                            {"clientRecId", id},
                            {"serverRecId", id},
                            {"recordDomain", domain},
                            {"userMessage",
                             {{"id", id},
                              {"messageType", 1},
                              {"contentType", 0},
                              {"direction", 2},
                              {"category", 0},
                              {"dialogId", "system"},
                              {"sender", "system"},
                              {"message", tq::base64Encode(tq::Bytes(text.begin(), text.end()))},
                              {"sendTime", time},
                              {"recordDomain", domain},
                              {"beenRead", 0}}}});
    }
    return tqDevSuccess({{"serverSynchTime", time},
                         {"synchUserMessageCmds", std::move(commands)},
                         {"dialogBeenReadList", json::array()},
                         {"lastSynchTimeServer", batch.value("lastSynchTimeServer", time)}});
}

// Works as syncUserMessage does, on its own queue groupBatches and with groups_ behind it. The
// body must also carry a serverBatchSize, which is checked but not used further.
json TqDevProtocol::syncGroup(Request& request) {
    const auto session = sessionOf(request);
    if (!session) {
        return tqDevFailure(kBadSession);
    }
    const auto& body = request.body;
    const auto lastSynchTime = tqDevInteger(body, "lastSynchTime", true);
    const auto batchSize = tqDevInteger(body, "batchSize", false);
    const auto beginTime = tqDevInteger(body, "synchBeginTime", true);
    const auto maxId = tqDevInteger(body, "maxServerRecId", false);
    if (!lastSynchTime || !batchSize || *batchSize < 1 || !beginTime || !maxId ||
        !tqDevInteger(body, "serverBatchSize", false)) {
        return tqDevFailure(kBadRequest);
    }
    if (state_.groupBatches.empty()) {
        return groups_->syncBatch(request, *session, *lastSynchTime, *batchSize, *beginTime);
    }
    // Taking the batch first matters for synchComplete below, which tests whether the queue is now
    // empty. A script of [2, 1] answers 0 with its first batch and 1 with its second, unless a
    // batch sets synchComplete itself.
    const json batch = takeBatch(state_.groupBatches);
    if (batch.value("stateCode", 0) != 0) {
        return {{"stateCode", batch["stateCode"]},
                {"stateDesc", batch.value("stateDesc", std::string("失败"))}};
    }
    const std::int64_t time = TqClock::shared().wallMillis();
    const std::string& domain = request.org->domain;
    json commands = json::array();
    const auto count = batch.value("count", std::int64_t{0});
    for (std::int64_t i = 1; i <= count; ++i) {
        const std::int64_t id = *maxId + i;
        commands.push_back({{"action", 0},
                            {"serverRecId", id},
                            {"recordDomain", domain},
                            {"qun",
                             {{"qunId", id},
                              {"name", "群 " + std::to_string(id)},
                              {"recordDomain", domain},
                              {"dialogId", "Qun-" + std::to_string(id) + "@" + domain}}}});
    }
    // By default the server ends the sequence itself, with the script's last batch.
    return tqDevSuccess(
        {{"synchQunCmds", std::move(commands)},
         {"serverSynchTime", time},
         {"lastSynchTimeServer", batch.value("lastSynchTimeServer", time)},
         {"serverBatchSize", batch.value("serverBatchSize", 1)},
         {"synchComplete", batch.value("synchComplete", state_.groupBatches.empty() ? 1 : 0)}});
}
