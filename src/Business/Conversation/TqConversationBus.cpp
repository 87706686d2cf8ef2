#include "Business/Conversation/TqConversationBus.h"

TqConversationBus::TqConversationBus() = default;

TqConversationBus::~TqConversationBus() = default;
