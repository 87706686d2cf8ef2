#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// One trusted web page of the organisation (an element of the open-API
// server's "trustJsUrl" list): the page's URL and the names of the
// JavaScript bridge's actions it may call. The web bridge grants a page
// exactly the names of `jsApiList`, so the list keeps every name the
// server sent, in order, duplicates included.
struct TqModelJSVerifyInfo {
    std::optional<std::string> userUniId;
    std::optional<std::string> jsUrl;
    std::optional<std::string> appId;
    std::vector<std::string> jsApiList;

    // Sets the three texts from their keys (absent when missing), then
    // appends the names of the "jsApiList" array to the list already held,
    // so that reading a second dictionary adds its names to the first's.
    // Elements that are no text name nothing and are skipped.
    void parseJsonData(const nlohmann::ordered_json& json);
};
