#pragma once

#include <cstdint>

#include "TqProtocol/Account/TqModelClientInfo.h"
#include "TqProtocol/Base/TqRequestPackage.h"

// The base of the packets that carry the client information record (the
// account requests and the connection handshake): every packet gets a new
// record, sent as "clientInfo".
class TqRequestClientInfoPackage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRequestClientInfoPackage, TqRequestPackage);

    explicit TqRequestClientInfoPackage(std::int32_t commandCode);

    TqModelClientInfo clientInfo;
};
