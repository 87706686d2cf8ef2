#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TqProtocol/Account/TqRequestClientInfoPackage.h"

// Binds a short-session socket to the logged-in session: proves the
// session key without sending it ("authToken" over a fresh random and the
// time). The session id travels in the base field "sessionId".
class TqPtclBindSession : public TqRequestClientInfoPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclBindSession, TqRequestClientInfoPackage);
    static constexpr std::int32_t protocolType() { return 3105; }

    TqPtclBindSession() : TqRequestClientInfoPackage(protocolType()) {}

    std::optional<std::string> random;
    std::uint64_t timestamp = 0;
    std::optional<std::string> authToken;
};
