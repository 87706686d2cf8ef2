#include "Business/Group/TqGroupBus.h"

TqGroupBus::TqGroupBus() = default;

TqGroupBus::~TqGroupBus() = default;
