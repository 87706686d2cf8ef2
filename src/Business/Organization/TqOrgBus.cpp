#include "Business/Organization/TqOrgBus.h"

TqOrgBus::TqOrgBus() = default;

TqOrgBus::~TqOrgBus() = default;
