/*
 * Picks the acknowledgement for a notification by deriving a class name and asking the registry
 * for it.
 */
#include "TqProtocol/Base/TqPtclNotifyDataBase.h"

#include <string>

#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclNotifyDataBase);

std::string TqPtclNotifyDataBase::acknowledgementClassName(std::string_view notifyClassName) {
    std::string name(notifyClassName);
    // Replaces characters 2 to 5 whatever they are: TqPtclNotifyBatchSync gives
    // TqRespNotifyBatchSync. A name under six characters stays unchanged.
    if (name.size() >= 6) {
        name.replace(2, 4, "Resp");
    }
    return name;
}

std::shared_ptr<TqRespNotifyPackage> TqPtclNotifyDataBase::respondProtocol(
    const TqResponseRegistry& registry) const {
    if (auto ack = registry.createAcknowledgement(acknowledgementClassName(className()))) {
        return ack;
    }
    return std::make_shared<TqRespNotifyPackage>();
}
