/*
 * Turns fault scripts from JSON into checked settings and back, and queues them for coming
 * connections. fromJson goes through the script key by key with the small read helpers and gives
 * up at the first bad one, so a caller gets a complete set of faults or none. TqDevFaultBook keeps
 * scripts per listener name with a use count, and take hands them out in the order they were
 * added. The book's methods share one mutex; a script handed out is a copy that needs no lock.
 */
#include "TqDevFaults.h"

#include <algorithm>
#include <limits>

using json = nlohmann::ordered_json;

namespace {

// The JSON parser stores whole numbers from 0 up as unsigned, so -1 and 1.5 fail the type test.
// The limit is compared in 64 bits before narrowing, and out is left alone on failure.
bool readCount(const json& value, std::size_t limit, std::size_t& out) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > limit) {
        return false;
    }
    out = value.get<std::size_t>();
    return true;
}

// On a bad element out keeps the codes before it; fromJson then drops the whole set. The limit
// makes the cast lossless: 4294967296 is refused, not cut to 0.
bool readCommands(const json& value, std::vector<std::uint32_t>& out) {
    if (!value.is_array()) {
        return false;
    }
    for (const auto& command : value) {
        std::size_t code = 0;
        if (!readCount(command, 0xffffffffu, code)) {
            return false;
        }
        out.push_back(static_cast<std::uint32_t>(code));
    }
    return true;
}

bool readStateCode(const json& value, std::optional<std::int32_t>& out) {
    if (!value.is_number_integer()) {
        return false;
    }
    const auto code = value.get<std::int64_t>();
    // The unsigned test is needed because a huge value wraps when read as signed:
    // 18446744073709551615 becomes -1, which would pass the range checks after it.
    if ((value.is_number_unsigned() && value.get<std::uint64_t>() > 0x7fffffffu) ||
        code < std::numeric_limits<std::int32_t>::min() ||
        code > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(code);
    return true;
}

// Accepts 0 to 600000, so at most ten minutes.
bool readMillis(const json& value, std::chrono::milliseconds& out) {
    std::size_t millis = 0;
    if (!readCount(value, 600'000, millis)) {
        return false;
    }
    out = std::chrono::milliseconds(millis);
    return true;
}

}  // namespace

std::optional<TqDevFaults> TqDevFaults::fromJson(const json& script, std::string& error,
                                                 std::string& field) {
    // Cleared first so that an error about the script as a whole leaves no key from an earlier
    // call.
    field.clear();
    if (!script.is_object()) {
        error = "a fault script is a JSON object";
        return std::nullopt;
    }
    TqDevFaults faults;
    for (const auto& [key, value] : script.items()) {
        bool ok = true;
        if (key == "silent" || key == "refuse" || key == "closeMidFrame") {
            ok = value.is_boolean();
            // The conditional yields the chosen member itself, so one assignment serves the three
            // flags.
            if (ok) {
                (key == "silent"   ? faults.silent
                 : key == "refuse" ? faults.refuse
                                   : faults.closeMidFrame) = value.get<bool>();
            }
        } else if (key == "split") {
            // The order of the tests matters: contains must come before value["chunk"], as reading
            // a missing key of a const object is undefined. A chunk of 0 is refused because 0
            // means no splitting; without gapMs the pause stays 0.
            ok = value.is_object() && value.contains("chunk") &&
                 readCount(value["chunk"], 1 << 20, faults.splitChunk) && faults.splitChunk > 0 &&
                 (!value.contains("gapMs") || readMillis(value["gapMs"], faults.splitGap));
        } else if (key == "delayMs") {
            ok = readMillis(value, faults.delay);
        } else if (key == "stateCode") {
            // Only the documented types: a bare number is not a list of commands.
            ok = value.is_object() && value.contains("code") &&
                 readStateCode(value["code"], faults.stateCode) &&
                 (!value.contains("desc") || value["desc"].is_string()) &&
                 (!value.contains("commands") ||
                  readCommands(value["commands"], faults.stateCodeCommands));
            if (ok && value.contains("desc")) {
                faults.stateDesc = value["desc"].get<std::string>();
            }
        } else if (key == "unanswered") {
            ok = readCommands(value, faults.unanswered);
        } else if (key == "dropAfter") {
            // 0 is refused, since in the field it means the connection is not dropped by count.
            ok = readCount(value, 1'000'000, faults.dropAfterFrames) && faults.dropAfterFrames > 0;
        } else {
            // One unknown key refuses the whole script, so a misspelt fault is reported instead of
            // being ignored.
            error = "unknown fault \"" + key + "\"";
            field = key;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for fault \"" + key + "\"";
            field = key;
            return std::nullopt;
        }
    }
    return faults;
}

// Members at their off value are left out, so a script without faults comes out as {}.
json TqDevFaults::toJson() const {
    json out = json::object();
    if (silent) out["silent"] = true;
    if (refuse) out["refuse"] = true;
    if (closeMidFrame) out["closeMidFrame"] = true;
    if (splitChunk) out["split"] = {{"chunk", splitChunk}, {"gapMs", splitGap.count()}};
    if (delay.count()) out["delayMs"] = delay.count();
    if (stateCode) {
        out["stateCode"] = {
            {"code", *stateCode}, {"desc", stateDesc}, {"commands", stateCodeCommands}};
    }
    if (dropAfterFrames) out["dropAfter"] = dropAfterFrames;
    if (!unanswered.empty()) out["unanswered"] = unanswered;
    return out;
}

// Tests whether a code is set, not its value, so code 0 still counts. With code 9 and commands
// [7108], 7108 gives true and 3102 false; with no commands listed, both give true.
bool TqDevFaults::answersWithStateCode(std::uint32_t command) const {
    return stateCode && (stateCodeCommands.empty() ||
                         std::find(stateCodeCommands.begin(), stateCodeCommands.end(), command) !=
                             stateCodeCommands.end());
}

bool TqDevFaults::leavesUnanswered(std::uint32_t command) const {
    return std::find(unanswered.begin(), unanswered.end(), command) != unanswered.end();
}

void TqDevFaultBook::add(const std::string& listener, TqDevFaults faults, std::size_t count) {
    std::lock_guard lock(mutex_);
    waiting_.push_back({listener, std::move(faults), count});
}

// Searches from the front, so the oldest script for the listener goes first. One added with count
// 2 serves two connections: the first leaves count 1, the second brings it to 0 and removes the
// entry.
TqDevFaults TqDevFaultBook::take(const std::string& listener) {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->listener == listener) {
            // Copied before the erase, which destroys the entry and invalidates the iterator.
            TqDevFaults faults = it->faults;
            if (--it->count == 0) {
                waiting_.erase(it);
            }
            return faults;
        }
    }
    return {};
}

void TqDevFaultBook::clear() {
    std::lock_guard lock(mutex_);
    waiting_.clear();
}

json TqDevFaultBook::describe() const {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& waiting : waiting_) {
        out.push_back({{"listener", waiting.listener},
                       {"count", waiting.count},
                       {"faults", waiting.faults.toJson()}});
    }
    return out;
}
