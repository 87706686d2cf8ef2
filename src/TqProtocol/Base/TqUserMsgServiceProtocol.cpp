/*
 * Reads one batch answer for the protocol layer: its times as fields, its commands only as a
 * count.
 */
#include "TqProtocol/Base/TqUserMsgServiceProtocol.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRespSyncUserMessageBase, serverSynchTime, lastSynchTimeServer);

void TqRespSyncUserMessageBase::parseBody(const nlohmann::ordered_json* body) {
    TqRespDataBase::parseBody(body);
    // Reset first, so a null body or a missing array counts as 0.
    bodyCommandCount_ = 0;
    if (body != nullptr && body->is_object()) {
        const auto commands = body->find("synchUserMessageCmds");
        if (commands != body->end() && commands->is_array()) {
            bodyCommandCount_ = commands->size();
        }
    }
}
