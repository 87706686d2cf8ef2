#include "Business/UserMessage/TqUserMessageBus.h"

TqUserMessageBus::TqUserMessageBus() = default;

TqUserMessageBus::~TqUserMessageBus() = default;
