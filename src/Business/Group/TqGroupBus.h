#pragma once

#include "Business/TqBaseBus.h"

// The business object of groups: group data into the store, the group
// requests and the group pushes. Created eighth by the business manager;
// its operations come with the group area.
class TqGroupBus final : public TqBaseBus {
public:
    TqGroupBus();
    ~TqGroupBus() override;
};
