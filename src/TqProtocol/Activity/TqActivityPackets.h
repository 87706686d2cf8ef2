#pragma once

#include <cstdint>

#include "TqProtocol/Base/TqRequestPackage.h"

// 10105: a group's activities changed since a time; `recordDomain` (a base
// field) names the group's organisation.
class TqPtclQueryNewActivity : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryNewActivity, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 10105; }
    TqPtclQueryNewActivity() : TqRequestPackage(protocolType()) {}

    std::int64_t lastSynchTime = 0;
    std::int64_t count = 0;
    std::int64_t qunId = 0;
    std::int64_t category = 0;
};
