#include "Platform/TqMainBundle.h"

#ifndef TQ_VERSION
#error "TQ_VERSION comes from the project version"
#endif

std::string TqMainBundle::bundleIdentifier() { return "com.tuqora.Tuqora"; }

std::string TqMainBundle::shortVersionString() { return TQ_VERSION; }

std::string TqMainBundle::bundleVersion() { return "601441"; }
