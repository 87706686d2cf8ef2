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

fs::path TqPaths::downloadDir() {
    if (const char* value = std::getenv("XDG_DOWNLOAD_DIR"); value && *value == '/') {
        return value;
    }
    // user-dirs.dirs holds lines such as XDG_DOWNLOAD_DIR="$HOME/Downloads".
    std::ifstream in(configHome() / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            value = home().string() + value.substr(5);
        }
        if (!value.empty() && value.front() == '/') {
            return value;
        }
    }
    return home() / "Downloads";
}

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
        if (!part.empty() && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            return fs::is_directory(folder, error);
        }
    }
    return fs::is_directory(folder, error);
}
