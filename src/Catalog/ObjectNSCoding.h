#pragma once

#include <optional>

#include "TqProtocol/Util/ObjectFastJson.h"

// Archiving a model by its properties, for records that are kept in files
// (the status of a partial download). The archive is a JSON object holding
// every member that has a value under its own name, from the object's class
// up through its bases; nested models are archived the same way. Nothing is
// ever made of a type the archive names: the caller says what it reads.
namespace tq {

// The archive of a reflected model (`encodeWithCoder:`): member names as
// keys (no output renames), read-only and computed members included, nil left
// out, data as base64.
template <json_detail::Reflected T>
nlohmann::ordered_json encodeWithCoder(const T& object) {
    nlohmann::ordered_json archive;
    const auto ref = json_detail::objectRef(object);
    ref.cls->pack(ref.object, {}, json_detail::Mode::archive, archive);
    return archive;
}

// A new object (`initWithCoder:`): its defaults, then every member the archive
// holds a value for; an archive that is not a JSON object gives nothing.
template <json_detail::Reflected T>
std::optional<T> initWithCoder(const nlohmann::ordered_json& archive) {
    if (!archive.is_object()) {
        return std::nullopt;
    }
    T object{};
    const auto ref = json_detail::objectRef(object);
    ref.cls->parse(ref.object, json_detail::Mode::archive, archive);
    return object;
}

}  // namespace tq
