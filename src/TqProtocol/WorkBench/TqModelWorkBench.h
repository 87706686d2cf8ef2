#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// One application of the organisation's workbench (an element of the
// open-API server's "result" list), keyed by its `path` in the holder the
// synchronisation fills.
struct TqModelWorkBench {
    std::optional<std::string> code;
    std::optional<std::string> appGroupCode;
    std::optional<std::string> dialogId;
    std::optional<std::string> icon;
    std::optional<std::string> name;
    std::optional<std::string> path;
    // Read from no key: the servers send no such member.
    std::optional<std::string> type;
    std::optional<std::string> appId;
    std::optional<std::string> location;
    std::optional<std::string> pcAppId;
    std::int64_t callType = 0;
    std::int32_t isGroup = 0;
    std::int64_t pcType = 0;
    std::int64_t orderNum = 0;

    // The texts as they come (absent when missing or not text), the numbers
    // as integers (0 when missing).
    void parseJsonData(const nlohmann::ordered_json& json);
};
