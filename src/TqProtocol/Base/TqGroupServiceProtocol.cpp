/*
 * Reads one group batch's answer: the four synchronisation fields through the field table, and
 * from the body only how many commands it holds.
 */
#include "TqProtocol/Base/TqGroupServiceProtocol.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespSyncGroupBase, serverSynchTime, lastSynchTimeServer, serverBatchSize,
               synchComplete);

void TqRespSyncGroupBase::parseBody(const nlohmann::ordered_json* body) {
    TqRespDataBase::parseBody(body);
    // Cleared first, so a missing "synchQunCmds" array counts as 0.
    bodyCommandCount_ = 0;
    if (body != nullptr && body->is_object()) {
        const auto commands = body->find("synchQunCmds");
        if (commands != body->end() && commands->is_array()) {
            bodyCommandCount_ = commands->size();
        }
    }
}
