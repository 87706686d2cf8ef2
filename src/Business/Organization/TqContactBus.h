#pragma once

#include "Business/TqBaseBus.h"

// The business object of personal contacts and contact invitations.
// Created tenth by the business manager; its operations come with the
// contact area.
class TqContactBus final : public TqBaseBus {
public:
    TqContactBus();
    ~TqContactBus() override;
};
