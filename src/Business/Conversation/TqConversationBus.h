#pragma once

#include "Business/TqBaseBus.h"

// The business object of the conversation list: the stored conversations,
// pins, and names fetched for dialogs met without one. Created third by the
// business manager; its operations come with the conversation area.
class TqConversationBus final : public TqBaseBus {
public:
    TqConversationBus();
    ~TqConversationBus() override;
};
