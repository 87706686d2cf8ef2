/*
 * Reads outside text into JSON through two gates, nesting depth and then syntax; a refusal gives
 * no value and one issue.
 */
#include "TqDevJson.h"

#include "TqProtocol/Util/JsonText.h"

const char* toString(TqDevJsonIssue issue) {
    switch (issue) {
        case TqDevJsonIssue::none:
            return "none";
        case TqDevJsonIssue::notJson:
            return "not JSON";
        case TqDevJsonIssue::tooDeep:
            return "nests too deep";
    }
    return "?";
}

std::optional<nlohmann::ordered_json> tqDevParseJson(std::string_view text, TqDevJsonIssue* issue) {
    TqDevJsonIssue found = TqDevJsonIssue::none;
    std::optional<nlohmann::ordered_json> value;
    // Measured on the raw text, before a nested value exists.
    if (tq::jsonNestingDepth(text) > tq::kMaxJsonNesting) {
        found = TqDevJsonIssue::tooDeep;
    } else {
        // The false turns exceptions off: bad text yields a discarded value, tested below.
        auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
        if (parsed.is_discarded()) {
            found = TqDevJsonIssue::notJson;
        } else {
            value = std::move(parsed);
        }
    }
    if (issue) {
        *issue = found;
    }
    return value;
}
