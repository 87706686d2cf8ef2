#include "Business/Group/TqActivityBus.h"

TqActivityBus::TqActivityBus() = default;

TqActivityBus::~TqActivityBus() = default;
