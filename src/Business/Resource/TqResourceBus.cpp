#include "Business/Resource/TqResourceBus.h"

TqResourceBus::TqResourceBus() = default;

TqResourceBus::~TqResourceBus() = default;
