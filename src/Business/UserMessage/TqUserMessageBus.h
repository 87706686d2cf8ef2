#pragma once

#include "Business/TqBaseBus.h"

// The business object of messages: incoming, sent, changed and removed
// messages, read marks and local user notifications. Created sixth by the
// business manager; its operations come with the message area.
class TqUserMessageBus final : public TqBaseBus {
public:
    TqUserMessageBus();
    ~TqUserMessageBus() override;
};
