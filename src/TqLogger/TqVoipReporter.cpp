/*
 * Collects the paths of non-empty ".txt" files below a folder, with file-system errors taken as
 * codes.
 */
#include "TqLogger/TqVoipReporter.h"

#include <filesystem>
#include <system_error>

#include "TqLogger/TqLoggerUtils.h"

namespace fs = std::filesystem;

std::vector<std::string> TqVoipReporter::loadVoipLogs() {
    return loadVoipLogs(TqLoggerUtils::getCacheLogPath() + "Voip");
}

std::vector<std::string> TqVoipReporter::loadVoipLogs(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return paths;
    }
    // An error on opening or advancing ends the walk; the paths found so far are still returned.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        const std::string name = it->path().filename().string();
        // A failed size query yields the largest value, which passes "> 0", hence the sizeError
        // test. Names under 4 characters would make the compare position wrap.
        if (it->is_regular_file(sizeError) && it->file_size(sizeError) > 0 && !sizeError &&
            name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
            paths.push_back(it->path().string());
        }
    }
    return paths;
}
