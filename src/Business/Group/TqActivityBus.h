#pragma once

#include "Business/TqBaseBus.h"

// The business object of group activities. Created ninth by the business
// manager; its operations come with the activity area.
class TqActivityBus final : public TqBaseBus {
public:
    TqActivityBus();
    ~TqActivityBus() override;
};
