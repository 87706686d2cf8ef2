#pragma once

// Inside the group area only (its .cpp files): the reading steps its
// hand-written parsers share.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace tq::group {

// The key's value into `target` when the dictionary has the key.
template <class T>
void readKey(T& target, const nlohmann::ordered_json& json, const char* key) {
    if (const auto found = json.find(key); found != json.end()) {
        tq::fromJson(target, *found);
    }
}

// Gives a member that came without dialog id the dialog id of its group
// (from the group id and domain of the enclosing record), with the error
// line "<what> dialogId:<id>, member:<name>".
void fillDialogId(TqModelGroupMember& member, std::uint64_t qunId,
                  const std::optional<std::string>& domain, const char* what);
void fillDialogIds(std::optional<std::vector<TqModelGroupMember>>& members, std::uint64_t qunId,
                   const std::optional<std::string>& domain, const char* what);

}  // namespace tq::group
