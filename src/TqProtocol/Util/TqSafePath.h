#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tq {

// A file or folder name that came from outside (a server, a peer, a web page)
// made into exactly one harmless path component: separators, control
// characters and invalid UTF-8 become "_", "", "." and ".." become "_", and
// the name is cut to 255 bytes keeping its extension.
std::string sanitizedPathComponent(std::string_view name);

// `folder` joined with the sanitised `name`; nothing when the result would
// still lead outside `folder` (through a symbolic link already there).
std::optional<std::filesystem::path> pathInsideFolder(const std::filesystem::path& folder,
                                                      std::string_view name);

}  // namespace tq
