#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelOrgStruct.h"

// The path bar's elements for a department: the names of its chain from
// the root down to it and the department ids (texts) that belong to them,
// place by place. Plain values; the organisation page keeps one.
struct TqOrgPath {
    std::vector<std::string> titles;
    std::vector<std::string> codes;

    bool operator==(const TqOrgPath&) const = default;

    // The department's own `path` and `code` split at "-"; they disagree in
    // length when a name holds "-" (the chain tells the names then).
    static TqOrgPath ofStruct(const TqModelOrgStruct& node);
    // The chain's names and ids as they come, root first: they pair up
    // whatever the names hold.
    static TqOrgPath ofChain(const std::vector<TqModelOrgStruct>& chain);
    bool isConsistent() const { return titles.size() == codes.size(); }

    // The department id of element `index`, when it reads as one.
    std::optional<std::int64_t> structIdAt(std::size_t index) const;
    // What the bar shows: every title, the last followed by "（count）"
    // unless the count is 0.
    std::vector<QString> elementTitles(std::int32_t memberCount) const;
};
