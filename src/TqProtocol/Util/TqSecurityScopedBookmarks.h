#pragma once

#include <functional>
#include <string>

// The keeper of access grants for files the user picked. A sandboxed build
// must hold such a grant to reach a picked file again; this desktop build
// runs unconfined, so the keeper is a no-op with the same interface: nothing
// is stored and access is always open. Callers keep using it so that file
// work stays bracketed the same way everywhere.
class TqSecurityScopedBookmarks {
public:
    static TqSecurityScopedBookmarks& instance();

    // True: the file stays reachable by its path.
    bool saveOpenFileToBookmarkWithFilePath(const std::string& filePath);
    // Calls `cb` once, synchronously, with true (access is open).
    void useAccessingSecurityScopedResourceWithFilePath(const std::string& filePath,
                                                        const std::function<void(bool)>& cb);
    bool BookmarkStartAccessingSecurityScopedResourceWithFilePath(const std::string& filePath);
    bool BookmarkStopAccessingSecurityScopedResourceWithFilePath(const std::string& filePath);

private:
    TqSecurityScopedBookmarks() = default;
};
