#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqExport.h"

namespace tq {

// Writes the whole content to a temporary file beside `path`, flushes it to
// disk and renames it over `path`: readers see the old file or the new one,
// never a half-written one. Answers false (and leaves `path` alone) on error.
TQ_EXPORT bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                                   unsigned mode = 0600);

// Reads a whole file; nothing when it is missing, unreadable or larger than
// `maxSize`.
TQ_EXPORT std::optional<std::string> readSmallFile(const std::filesystem::path& path,
                                                   std::size_t maxSize = 64u << 20);

}  // namespace tq
