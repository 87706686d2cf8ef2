#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/SyncService/LocalSyncTime.h"

// 4108, the sync-state request: the time of each synchronisation item, so
// that the server answers which of them changed since. Body:
// {"lastSynchTimeList": [{"itemName", "itemValue": decimal text} × 22]}
// and the base fields.
class SyncRequestPkg : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(SyncRequestPkg, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 4108; }
    SyncRequestPkg() : TqRequestPackage(protocolType()) {}

    LocalSyncTime localSyncTime;

    nlohmann::ordered_json genBody() override;
    // {"itemName": name, "itemValue": value}
    static nlohmann::ordered_json buildDictionary(std::string_view name, std::string value);
};
