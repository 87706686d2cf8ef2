#pragma once

#include <string_view>

#include "Platform/TqExport.h"

namespace tq {

// Names the calling thread (cut to the 15 bytes Linux keeps) so that
// debuggers and crash reports show which queue it serves.
TQ_EXPORT void setCurrentThreadName(std::string_view name);

}  // namespace tq
