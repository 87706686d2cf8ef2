#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// Why a JSON text from outside was not read.
enum class TqDevJsonIssue {
    none,
    notJson,  // not a JSON text
    tooDeep,  // arrays and objects nest deeper than the bound
};

const char* toString(TqDevJsonIssue issue);

// The value of a JSON text from outside the server (a frame's body, a
// control API body, the fixtures, a client configuration), refused when it
// nests deeper than the client's own readers accept: the frame log, the
// answers and the control API walk values recursively, so a deeper text
// would exhaust the stack.
std::optional<nlohmann::ordered_json> tqDevParseJson(std::string_view text,
                                                     TqDevJsonIssue* issue = nullptr);
