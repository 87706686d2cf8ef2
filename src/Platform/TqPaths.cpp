/*
 * Works out the user's folders from the environment, with fallbacks below the home folder, and
 * creates folders on request. The application's folders are built on the config, data and cache
 * ones, while the download and documents folders are also looked up in user-dirs.dirs. Nothing is
 * cached, so a changed variable counts from the next call.
 */
#include "Platform/TqPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path fromEnv(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // The rules ignore relative paths.
    if (value && *value == '/') {
        return value;
    }
    return fallback;
}

}  // namespace

fs::path TqPaths::home() {
    // An empty HOME counts as unset; the password database is asked next, and /tmp is the last
    // resort.
    if (const char* value = std::getenv("HOME"); value && *value) {
        return value;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/tmp";
}

fs::path TqPaths::configHome() { return fromEnv("XDG_CONFIG_HOME", home() / ".config"); }

fs::path TqPaths::dataHome() { return fromEnv("XDG_DATA_HOME", home() / ".local" / "share"); }

fs::path TqPaths::cacheHome() { return fromEnv("XDG_CACHE_HOME", home() / ".cache"); }

namespace {

// A folder of user-dirs.dirs (lines such as XDG_DOWNLOAD_DIR="$HOME/Downloads"),
// its variable in the environment first; `fallback` below home otherwise.
fs::path userDirNamed(const std::string& name, const char* fallback) {
    if (const char* value = std::getenv(name.c_str()); value && *value == '/') {
        return value;
    }
    std::ifstream in(TqPaths::configHome() / "user-dirs.dirs");
    std::string line;
    const std::string key = name + "=\"";
    while (std::getline(in, line)) {
        // A line holding just the key ends in its own opening quote; the size test skips it, as
        // the length computed below would wrap around.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            // With home /home/ann, "$HOME/Downloads" loses its first 5 characters and becomes
            // /home/ann/Downloads.
            value = TqPaths::home().string() + value.substr(5);
        }
        // An empty or relative value does not end the search: a later line for the same key may
        // still serve.
        if (!value.empty() && value.front() == '/') {
            return value;
        }
    }
    return TqPaths::home() / fallback;
}

}  // namespace

fs::path TqPaths::downloadDir() { return userDirNamed("XDG_DOWNLOAD_DIR", "Downloads"); }

fs::path TqPaths::documentsDir() { return userDirNamed("XDG_DOCUMENTS_DIR", "Documents"); }

fs::path TqPaths::appConfigDir() { return configHome() / kAppFolder; }

fs::path TqPaths::appDataDir() { return dataHome() / kAppFolder; }

fs::path TqPaths::appCacheDir() { return cacheHome() / kAppFolder; }

bool TqPaths::ensureDirectory(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    // Level by level, so that every folder made here is 0700 (the parents
    // too, which create_directories would make with the umask's mode).
    fs::path level;
    for (const auto& part : folder) {
        level /= part;
        // An existing level is passed over with its mode unchanged. EEXIST also comes back for a
        // plain file, so the result rests on a last look at the folder itself.
        if (!part.empty() && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            return fs::is_directory(folder, error);
        }
    }
    return fs::is_directory(folder, error);
}
