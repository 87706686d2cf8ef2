#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TqProtocol/Base/TqRequestPackage.h"

// 20101: the spokespersons the user subscribes to, or finds by keyword.
class TqPtclQuerySubscribeSpokesPersons : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQuerySubscribeSpokesPersons, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 20101; }
    TqPtclQuerySubscribeSpokesPersons() : TqRequestPackage(protocolType()) {}

    // The kind of query, as the caller passes it.
    std::int64_t operationType = 0;
    std::optional<std::string> keyWord;
    std::int64_t limit = 0;
};
