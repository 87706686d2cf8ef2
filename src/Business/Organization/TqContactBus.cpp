#include "Business/Organization/TqContactBus.h"

TqContactBus::TqContactBus() = default;

TqContactBus::~TqContactBus() = default;
