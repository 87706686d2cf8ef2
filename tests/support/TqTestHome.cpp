/*
 * Builds the file surroundings of one test: a uniquely named temporary folder becomes the home,
 * the environment is pointed into it, and the settings store is opened there, with teardown
 * undoing the folder.
 */
#include "support/TqTestHome.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/TqUserDefaults.h"

namespace fs = std::filesystem;

fs::path tqMakeTempDir(const char* prefix) {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return fs::temp_directory_path();
    }
    return pattern;
}

std::string tqReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> tqFileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void TqTestHome::SetUp() {
    home_ = tqMakeTempDir("tq-home-");
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
    ::unsetenv("XDG_DOWNLOAD_DIR");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    TqUserDefaults::standard().reopen(home_ / ".config/Tuqora/settings.json");
}

void TqTestHome::TearDown() {
    // Comes before the removal, while the folder behind the settings file still exists.
    TqUserDefaults::standard().synchronize();
    std::error_code error;
    fs::remove_all(home_, error);
}
