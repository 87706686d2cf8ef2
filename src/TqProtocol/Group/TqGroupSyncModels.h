#pragma once

// The records of the group synchronisation and of a group message's
// readers.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/TqJsonModel.h"

// One change of the user's groups in a synchronisation batch.
struct TqModelSyncGroupCmd {
    TQ_JSON_MODEL(TqModelSyncGroupCmd);

    // kAdded and kChanged carry the group in `qun`; kRemoved names it by
    // serverRecId and recordDomain; other values are ignored.
    enum Action : std::int32_t { kAdded = 0, kRemoved = 1, kChanged = 2 };

    std::int32_t action = kAdded;
    // The group concerned.
    std::uint64_t serverRecId = 0;
    std::optional<std::string> recordDomain;
    // Always there, empty until a "qun" is read into it.
    TqModelGroup qun;

    // {"action", "serverRecId", "qun"}: the domain is not written.
    nlohmann::ordered_json packJsonData() const;
    // Reads those three keys and "recordDomain", nothing else.
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One reader of a group message: {"itemName": reader, "itemValue": time}.
struct TqModelMessageReadStatusDetail {
    TQ_JSON_MODEL(TqModelMessageReadStatusDetail);

    std::optional<std::string> userUniId;
    // When the reader read the message.
    std::int64_t readTimeInterval = 0;

    // An empty record leaves both unset.
    void parseJsonData(const nlohmann::ordered_json& json);
};
