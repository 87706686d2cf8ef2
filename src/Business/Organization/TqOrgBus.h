#pragma once

#include "Business/TqBaseBus.h"

// The business object of the organisation directory: the structure tree,
// cards, pay accounts and member authority. Created fifth by the business
// manager; its operations come with the directory area.
class TqOrgBus final : public TqBaseBus {
public:
    TqOrgBus();
    ~TqOrgBus() override;
};
