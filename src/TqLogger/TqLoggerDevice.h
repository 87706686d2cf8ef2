#pragma once

#include <string>

#include "Platform/TqExport.h"

// The operating system's version as the uploads send it: major, minor and
// patch number of the running kernel, each two digits ("06.01.00").
TQ_EXPORT std::string tqOsVersion();
