#pragma once

#include "Business/TqBaseBus.h"

// The business object of resources: attachment uploads and downloads and
// the stored resource records. Created seventh by the business manager; its
// operations come with the resource area.
class TqResourceBus final : public TqBaseBus {
public:
    TqResourceBus();
    ~TqResourceBus() override;
};
