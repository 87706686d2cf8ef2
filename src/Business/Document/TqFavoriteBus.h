#pragma once

#include "Business/TqBaseBus.h"

// The business object of favourites. Created eleventh by the business
// manager; its operations come with the favourite area.
class TqFavoriteBus final : public TqBaseBus {
public:
    TqFavoriteBus();
    ~TqFavoriteBus() override;
};
