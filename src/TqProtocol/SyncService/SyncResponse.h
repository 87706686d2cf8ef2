#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Util/TqModelDataItem.h"

// The answer of the sync-state request: one status per synchronisation
// item, and the questions the synchronisation service asks of it. An item
// has changed only when its value reads as the integer 1.
class SyncResponse : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(SyncResponse, TqRespDataBase);

    std::int64_t serverSynchTime = 0;
    std::vector<TqModelDataItem> synchStatusList;
    // Item name to value, built from synchStatusList: a later item of the
    // same name wins, an item without value removes the name, one without
    // name is skipped.
    std::map<std::string, std::string, std::less<>> synchStatusDict;

    void parseBody(const nlohmann::ordered_json* body) override;

    // True when the item's value has the integer reading 1.
    bool valForItemName(std::string_view name) const;

    bool shouldSyncSelfcard() const { return valForItemName("SELF_CARD"); }
    bool shouldSyncContact() const { return valForItemName("CONTACT"); }
    bool shouldSyncGroup() const { return valForItemName("QUN"); }
    bool shouldSyncTopDialog() const { return valForItemName("TOP_DIALOG"); }
    bool shouldSyncPermDialog() const { return valForItemName("PERM_DIALOG"); }
    bool shouldSyncBeenReadDialog() const { return valForItemName("BEEN_READ_DIALOG"); }
    bool shouldSyncOrgConfig() const { return valForItemName("ORG_CONFIG"); }
    bool shouldSyncContactInvitation() const { return valForItemName("CONTACT_INVITATION"); }
    bool shouldSyncUpdatePackage() const { return valForItemName("UPDATE_PACKAGE"); }
};
