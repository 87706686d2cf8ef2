#pragma once

// Texts that the models of people (contacts, group members, organisation
// members) derive alike from their fields.

#include <optional>
#include <string>
#include <vector>

namespace tq {

// The compact JSON text of a name's pinyin readings, what the stores keep;
// nothing without readings.
std::optional<std::string> pinyinJsonText(
    const std::optional<std::vector<std::vector<std::string>>>& readings);

// "<branch path>  <position>" when both are there, else whichever is
// (the position when neither is).
std::optional<std::string> departmentAndPosition(const std::optional<std::string>& branchPath,
                                                 const std::optional<std::string>& position);

}  // namespace tq
