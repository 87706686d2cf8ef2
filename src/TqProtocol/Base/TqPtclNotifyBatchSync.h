#pragma once

#include <cstdint>

#include "TqProtocol/Base/TqPtclNotifyDataBase.h"

// Server notification 4201: the server asks for a synchronisation of the
// kind in synchType.
class TqPtclNotifyBatchSync : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyBatchSync, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 4201;

    std::int32_t synchType = 0;
};
