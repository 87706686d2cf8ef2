#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"

TqSecurityScopedBookmarks& TqSecurityScopedBookmarks::instance() {
    static TqSecurityScopedBookmarks keeper;
    return keeper;
}

bool TqSecurityScopedBookmarks::saveOpenFileToBookmarkWithFilePath(const std::string&) {
    return true;
}

void TqSecurityScopedBookmarks::useAccessingSecurityScopedResourceWithFilePath(
    const std::string&, const std::function<void(bool)>& cb) {
    if (cb) {
        cb(true);
    }
}

bool TqSecurityScopedBookmarks::BookmarkStartAccessingSecurityScopedResourceWithFilePath(
    const std::string&) {
    return true;
}

bool TqSecurityScopedBookmarks::BookmarkStopAccessingSecurityScopedResourceWithFilePath(
    const std::string&) {
    return true;
}
