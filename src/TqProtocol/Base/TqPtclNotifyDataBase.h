#pragma once

#include <memory>

#include "TqProtocol/Base/TqReceiveData.h"

class TqResponseRegistry;
class TqRespNotifyPackage;

// The base of every server notification (a frame the server sends on its
// own, action 1). Each notification class is registered under its command
// code with TqResponseRegistry.
class TqPtclNotifyDataBase : public TqReceiveData {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyDataBase, TqReceiveData);

    // The acknowledgement to send for this notification: an object of the
    // class named like this one with "Ptcl" (the four characters after the
    // two-letter prefix) replaced by "Resp" when the registry knows it,
    // otherwise a plain TqRespNotifyPackage.
    std::shared_ptr<TqRespNotifyPackage> respondProtocol(const TqResponseRegistry& registry) const;

    // The acknowledgement class name for a notification class name.
    static std::string acknowledgementClassName(std::string_view notifyClassName);

    // Set by a handler that could not keep what the notification brought
    // (a batch of messages that was not stored): the dispatcher then leaves
    // it unacknowledged, so that the server sends it again. Not on the wire.
    bool withholdAcknowledgement = false;
};
