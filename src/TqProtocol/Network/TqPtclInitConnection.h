#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TqProtocol/Account/TqRequestClientInfoPackage.h"

// The connection handshake: hands the server the packet key's seed,
// sealed with the server certificate. Sent first, unencrypted, on a socket
// of an organisation whose packets are encrypted.
class TqPtclInitConnection : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclInitConnection, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 7108; }

    TqPtclInitConnection() : TqRequestClientInfoPackage(protocolType()) {}

    // Sent as "initSeq".
    std::optional<std::string> connectInitSeq;
};
