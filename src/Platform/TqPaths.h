#pragma once

#include <filesystem>

#include "Platform/TqExport.h"

// The folders of the XDG base-directory rules, read from the environment at
// every call so that tests can point them at a temporary folder.
class TQ_EXPORT TqPaths {
public:
    static std::filesystem::path home();
    static std::filesystem::path configHome();  // $XDG_CONFIG_HOME or ~/.config
    static std::filesystem::path dataHome();    // $XDG_DATA_HOME or ~/.local/share
    static std::filesystem::path cacheHome();   // $XDG_CACHE_HOME or ~/.cache
    // The user's download folder from user-dirs.dirs, else ~/Downloads.
    static std::filesystem::path downloadDir();
    // The user's documents folder from user-dirs.dirs, else ~/Documents.
    static std::filesystem::path documentsDir();

    // The application's own folders below those: ".../Tuqora".
    static std::filesystem::path appConfigDir();
    static std::filesystem::path appDataDir();   // stands in for Application Support
    static std::filesystem::path appCacheDir();  // stands in for Caches

    // Creates the folder and its parents with mode 0700 where missing;
    // answers false when it cannot.
    static bool ensureDirectory(const std::filesystem::path& folder);

    static constexpr const char* kAppFolder = "Tuqora";
};
