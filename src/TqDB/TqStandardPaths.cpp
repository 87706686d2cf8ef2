/*
 * Gives the application's data folder as a string, from TqPaths::appDataDir() or, when that is
 * empty, from macLocation().
 */
#include "TqDB/TqStandardPaths.h"

#include "Platform/TqPaths.h"

std::string TqStandardPaths::writableLocation(std::int32_t locationKind) {
    if (locationKind != kApplicationSupport) {
        return {};
    }
    std::string folder = TqPaths::appDataDir().string();
    if (folder.empty()) {
        folder = macLocation(locationKind, kUserDomain);
    }
    // The size test keeps the root: "/" stays "/", while "/a//" becomes "/a".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string TqStandardPaths::macLocation(std::int32_t, std::int16_t folderDomain) {
    if (folderDomain != kUserDomain) {
        return {};
    }
    std::string folder = (TqPaths::dataHome() / TqPaths::kAppFolder).string();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}
