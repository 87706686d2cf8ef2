/*
 * Keeps a map from file paths to bookmarks, each the bytes of a file URL, and mirrors it in the
 * user defaults. The constructor loads the map and then starts a repeating check, which drops
 * entries whose bookmark does not resolve or whose file is gone. Saving and checking change the
 * map under one lock and rewrite the stored copy whole. Starting and stopping access grant or
 * release nothing: they only report whether a bookmark resolves.
 */
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "Platform/TqClock.h"
#include "Platform/TqExecutor.h"
#include "Platform/TqUserDefaults.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "TqProtocol/Util/URLHelper.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileScheme = "file://";

// A bookmark: the file URL of the path, made only for something that exists.
std::optional<tq::Bytes> createBookmark(const std::string& filePath) {
    std::error_code error;
    const fs::path absolute = fs::absolute(filePath, error);
    // A relative path is made absolute only inside the bookmark; the map key stays the text the
    // caller gave.
    if (filePath.empty() || error || !fs::exists(absolute, error)) {
        return std::nullopt;
    }
    const std::string url = tq::fileUri(absolute.lexically_normal());
    return tq::Bytes(url.begin(), url.end());
}

// The path a bookmark leads to; nothing when it is not a file URL.
std::optional<fs::path> resolveBookmark(const tq::Bytes& bookmark) {
    const std::string_view url(reinterpret_cast<const char*>(bookmark.data()), bookmark.size());
    if (!url.starts_with(kFileScheme)) {
        return std::nullopt;
    }
    const auto path = URLHelper::StringDecode(url.substr(kFileScheme.size()));
    if (!path || path->empty() || path->front() != '/') {
        return std::nullopt;
    }
    return fs::path(*path);
}

}  // namespace

// Held by a shared_ptr so that timer callbacks can keep a weak reference to it. `mutex` guards the
// bookmarks and `timerMutex` the timer handle. `mutex` is recursive because use() calls resolves()
// while holding it, and a callback run by use() may call the keeper again on the same thread.
struct TqSecurityScopedBookmarks::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(TqUserDefaults& defaults) : defaults(defaults) {}

    TqUserDefaults& defaults;
    mutable std::recursive_mutex mutex;
    std::map<std::string, tq::Bytes> bookmarks;
    // The checks run here, away from every caller's thread.
    std::shared_ptr<TqSerialQueue> checkQueue = std::make_shared<TqSerialQueue>("TqBookmarks");
    std::mutex timerMutex;
    TqTimerHandle retryTimer;

    // Takes no lock, so it must run before the first check is scheduled. Entries that are not
    // binary are skipped.
    void load() {
        const nlohmann::json stored = defaults.objectForKey(kStoreKey);
        if (!stored.is_object()) {
            return;
        }
        for (const auto& [path, value] : stored.items()) {
            if (value.is_binary()) {
                bookmarks[path] = tq::Bytes(value.get_binary().begin(), value.get_binary().end());
            }
        }
    }

    // The whole list, written at once. The caller holds the lock.
    void store() {
        nlohmann::json dictionary = nlohmann::json::object();
        for (const auto& [path, bookmark] : bookmarks) {
            dictionary[path] = nlohmann::json::binary(bookmark);
        }
        defaults.setObject(kStoreKey, std::move(dictionary));
        // A failed write is only logged. The map in memory stays as it is, and the next store
        // writes it whole again.
        if (!defaults.synchronize()) {
            TQLOG_WARN("bookmarks not written to the settings");
        }
    }

    // Access starts on a bookmark that resolves; there is nothing to grant.
    bool resolves(const std::string& filePath) {
        std::lock_guard lock(mutex);
        const auto it = bookmarks.find(filePath);
        // Looks only at the map and the form of the URL; whether the file still exists is not
        // asked.
        return it != bookmarks.end() && resolveBookmark(it->second).has_value();
    }

    void use(const std::string& filePath, const std::function<void(bool)>& cb) {
        std::lock_guard lock(mutex);
        const bool started = resolves(filePath);
        if (cb) {
            // Runs under the lock, so other threads wait for the keeper until the callback
            // returns, and the callback must not itself wait for one of them.
            cb(started);
        }
    }

    // Drops the bookmarks whose files are gone; writes only when one went.
    void check() {
        // The paths are copied first, so the lock is released between files during the disk checks
        // and nothing is erased from a map being walked.
        std::vector<std::string> paths;
        {
            std::lock_guard lock(mutex);
            for (const auto& [path, bookmark] : bookmarks) {
                paths.push_back(path);
            }
        }
        std::vector<std::string> stale;
        for (const std::string& path : paths) {
            use(path, [&](bool started) {
                std::error_code error;
                if (!started || !fs::exists(path, error)) {
                    stale.push_back(path);
                }
            });
        }
        if (stale.empty()) {
            return;
        }
        // Held through store(), which needs the lock, so the list written is the one just pruned.
        std::lock_guard lock(mutex);
        for (const std::string& path : stale) {
            bookmarks.erase(path);
        }
        store();
    }

    // Each firing schedules the next from its own due time, so the checks
    // do not drift.
    void scheduleCheck(TqClock::TimePoint due) {
        std::lock_guard lock(timerMutex);
        // The weak reference keeps a pending timer from prolonging the state's life.
        // weak_from_this works only once a shared_ptr owns the object, so this cannot be called
        // from Impl's constructor.
        retryTimer = TqClock::shared().scheduleAt(due, checkQueue, [weak = weak_from_this(), due] {
            if (auto self = weak.lock()) {
                // Scheduled before the check, and from `due` instead of the current time: a firing
                // 3 seconds late still leaves the next one at due + kCheckInterval.
                self->scheduleCheck(due + kCheckInterval);
                self->check();
            }
        });
    }
};

TqSecurityScopedBookmarks& TqSecurityScopedBookmarks::instance() {
    // Never destroyed: the check goes on for the life of the process.
    static auto* keeper = new TqSecurityScopedBookmarks(TqUserDefaults::standard());
    return *keeper;
}

TqSecurityScopedBookmarks::TqSecurityScopedBookmarks(TqUserDefaults& defaults)
    : impl_(std::make_shared<Impl>(defaults)) {
    impl_->load();
    // The first check comes one full interval after construction, not at once.
    impl_->scheduleCheck(TqClock::shared().now() + kCheckInterval);
}

TqSecurityScopedBookmarks::~TqSecurityScopedBookmarks() {
    {
        std::lock_guard lock(impl_->timerMutex);
        impl_->retryTimer.cancel();
    }
    // A check under way finishes before the keeper's state goes.
    auto queue = std::move(impl_->checkQueue);
    queue.reset();
}

bool TqSecurityScopedBookmarks::saveOpenFileToBookmarkWithFilePath(const std::string& filePath) {
    std::lock_guard lock(impl_->mutex);
    // A known path answers true without touching the disk, even if its file has gone since the
    // last check.
    if (impl_->bookmarks.contains(filePath)) {
        return true;
    }
    auto bookmark = createBookmark(filePath);
    if (!bookmark) {
        TQLOG_WARN("bookmark not created, nothing at the path");
        return false;
    }
    // Lookup, creation and storing happen under one lock, so two callers saving the same path make
    // one entry.
    impl_->bookmarks.emplace(filePath, std::move(*bookmark));
    impl_->store();
    return true;
}

void TqSecurityScopedBookmarks::useAccessingSecurityScopedResourceWithFilePath(
    const std::string& filePath, const std::function<void(bool)>& cb) {
    impl_->use(filePath, cb);
}

bool TqSecurityScopedBookmarks::BookmarkStartAccessingSecurityScopedResourceWithFilePath(
    const std::string& filePath) {
    return impl_->resolves(filePath);
}

bool TqSecurityScopedBookmarks::BookmarkStopAccessingSecurityScopedResourceWithFilePath(
    const std::string& filePath) {
    // Start keeps no state that stop would have to undo, so stop answers the same question again
    // and the calls need not be paired.
    return impl_->resolves(filePath);
}

std::map<std::string, tq::Bytes> TqSecurityScopedBookmarks::dictBookmarks() const {
    std::lock_guard lock(impl_->mutex);
    // A copy made under the lock; later changes do not show in it.
    return impl_->bookmarks;
}
