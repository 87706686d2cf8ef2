#pragma once

#include <cstdint>
#include <vector>

#include "TqProtocol/Activity/TqModelActivity.h"
#include "TqProtocol/Base/TqRespDataBase.h"

// 10105: the activities, each read by TqModelActivity's own reading.
class TqRespQueryNewActivity : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryNewActivity, TqRespDataBase);

    // The time to send with the next query.
    std::int64_t lastSynchTime = 0;
    std::vector<TqModelActivity> activitys;
};
