#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/TqTypes.h"

class TqUserDefaults;

// The keeper of the files the user picked, so that they can be reached
// again, after a restart too: one bookmark per path, kept in the settings
// under "sandboxSecureBookmarks" (path → bookmark data), and every two hours
// the bookmarks whose files are gone are dropped. This desktop build runs
// unconfined, so starting and stopping access grants nothing: a bookmark is
// the file's URL, and access counts as started while it resolves. Every
// operation holds the keeper's lock, the work handed to
// useAccessingSecurityScopedResourceWithFilePath() too (which may call the
// keeper again). Any thread.
class TqSecurityScopedBookmarks {
public:
    // The shared keeper over the standard settings, created on first use.
    static TqSecurityScopedBookmarks& instance();

    // Loads the kept bookmarks and starts the periodic check on the shared
    // clock; destroying the keeper stops it.
    explicit TqSecurityScopedBookmarks(TqUserDefaults& defaults);
    ~TqSecurityScopedBookmarks();
    TqSecurityScopedBookmarks(const TqSecurityScopedBookmarks&) = delete;
    TqSecurityScopedBookmarks& operator=(const TqSecurityScopedBookmarks&) = delete;

    // True when the path has a bookmark already (nothing is written then) or
    // one was made and the whole list written; false when nothing exists at
    // the path to make one of.
    bool saveOpenFileToBookmarkWithFilePath(const std::string& filePath);
    // Calls `cb` once, synchronously and under the keeper's lock, with
    // whether the path's bookmark resolved and access started; stops the
    // access again afterwards.
    void useAccessingSecurityScopedResourceWithFilePath(const std::string& filePath,
                                                        const std::function<void(bool)>& cb);
    // Whether the path's bookmark resolved and access started (stop:
    // resolved). Each start is matched by a stop.
    bool BookmarkStartAccessingSecurityScopedResourceWithFilePath(const std::string& filePath);
    bool BookmarkStopAccessingSecurityScopedResourceWithFilePath(const std::string& filePath);

    // The bookmarks kept now: path → bookmark data.
    std::map<std::string, tq::Bytes> dictBookmarks() const;

    static constexpr const char* kStoreKey = "sandboxSecureBookmarks";
    static constexpr std::chrono::seconds kCheckInterval{7200};

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
