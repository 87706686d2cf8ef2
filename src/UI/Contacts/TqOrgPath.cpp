/*
 * Builds the titles and ids of a department path, either by splitting the department's own texts
 * or from a chain of departments, and reads single elements back as an id or as display text.
 */
#include "UI/Contacts/TqOrgPath.h"

#include <charconv>

#include "Controls/TqKit.h"

namespace {

std::vector<std::string> splitOrgPath(const std::optional<std::string>& text) {
    std::vector<std::string> parts;
    const std::string whole = text.value_or(std::string());
    std::size_t start = 0;
    while (true) {
        // On the last part dash is npos and substr stops at the end of the text. Empty parts are
        // kept so that places still match: "a--b" gives three parts, and a missing or empty text
        // gives one empty part.
        const std::size_t dash = whole.find('-', start);
        parts.push_back(whole.substr(start, dash - start));
        if (dash == std::string::npos) {
            return parts;
        }
        start = dash + 1;
    }
}

}  // namespace

TqOrgPath TqOrgPath::ofStruct(const TqModelOrgStruct& node) {
    return {splitOrgPath(node.path), splitOrgPath(node.code)};
}

TqOrgPath TqOrgPath::ofChain(const std::vector<TqModelOrgStruct>& chain) {
    TqOrgPath path;
    for (const auto& node : chain) {
        path.titles.push_back(node.name.value_or(std::string()));
        path.codes.push_back(std::to_string(node.structId));
    }
    return path;
}

std::optional<std::int64_t> TqOrgPath::structIdAt(std::size_t index) const {
    if (index >= codes.size()) {
        return std::nullopt;
    }
    const std::string& code = codes[index];
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), id);
    // The whole text must be a number: "12a" stops early, while an empty text or one too large for
    // 64 bits reports an error.
    if (error != std::errc() || end != code.data() + code.size()) {
        return std::nullopt;
    }
    return id;
}

std::vector<QString> TqOrgPath::elementTitles(std::int32_t memberCount) const {
    std::vector<QString> shown;
    shown.reserve(titles.size());
    for (const auto& title : titles) {
        shown.push_back(QString::fromStdString(title));
    }
    // back() needs at least one title. With a count of 12 the last title "Sales" becomes
    // "Sales（12）".
    if (!shown.empty() && memberCount != 0) {
        shown.back() +=
            tq::uiText("（%d）").replace(QStringLiteral("%d"), QString::number(memberCount));
    }
    return shown;
}
