#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// What a connection is scripted to do wrong, set through the control API.
// Faults combine; an empty script is a well-behaved connection.
struct TqDevFaults {
    bool silent = false;         // reads and logs, never writes anything
    bool refuse = false;         // closed with a reset as soon as it is accepted
    bool closeMidFrame = false;  // the next frame written stops halfway, then the connection closes
    std::size_t splitChunk = 0;  // write frames in pieces of this many bytes (0: whole)
    std::chrono::milliseconds splitGap{0};  // pause between pieces
    std::chrono::milliseconds delay{0};     // hold every frame written this long
    std::optional<std::int32_t> stateCode;  // answer requests with this state code instead
    std::string stateDesc;
    std::vector<std::uint32_t>
        stateCodeCommands;                  // only these command codes (empty: every request)
    std::size_t dropAfterFrames = 0;        // close when this many frames have come in (0: never)
    std::vector<std::uint32_t> unanswered;  // requests read and logged, never answered

    // Reads {"silent": true, "split": {"chunk": 3, "gapMs": 10}, "delayMs": 200,
    // "stateCode": {"code": 9, "desc": "x", "commands": [7108]}, "dropAfter": 2,
    // "closeMidFrame": true, "refuse": true, "unanswered": [3102]}. Nothing, and a
    // reason and the fault it concerns (empty for the script as a whole), on a
    // bad script.
    static std::optional<TqDevFaults> fromJson(const nlohmann::ordered_json& script,
                                               std::string& error, std::string& field);
    nlohmann::ordered_json toJson() const;

    bool answersWithStateCode(std::uint32_t command) const;
    bool leavesUnanswered(std::uint32_t command) const;
};

// Fault scripts waiting for the next connections a listener accepts.
class TqDevFaultBook {
public:
    void add(const std::string& listener, TqDevFaults faults, std::size_t count);
    // The script for a connection just accepted on `listener` (empty when none waits).
    TqDevFaults take(const std::string& listener);
    void clear();
    nlohmann::ordered_json describe() const;

private:
    struct Waiting {
        std::string listener;
        TqDevFaults faults;
        std::size_t count = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Waiting> waiting_;
};
