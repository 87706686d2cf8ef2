/*
 * Turns a login into one open, encrypted database and the table objects that work on it.
 * afterPlatformLogin() drives the work under openMutex_: openDB() settles which file lies at
 * databasePath(), opens it with the key from getDBCryptKey(), and hands back a queue on which the
 * tables are created and upgraded in one transaction. After that succeeds, dbQueue_ and dbMap_ are
 * assigned and opened_ is set last, so dbWithClass() and dbQueue() read them without the mutex. An
 * opening that fails leaves opened_ unset, and a later call starts again from the beginning.
 */
#include "TqDB/TqPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TqDB/Base/TqDBCipherKey.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/TqDBTableMap.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/QrLog.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileSuffix = "_tqhx";
// SQLite's companions of a database file in WAL mode.
constexpr std::array<const char*, 2> kCompanions = {"-shm", "-wal"};
// SQLite's SQLITE_NOTADB, which an encrypted file also gives when it is read under a wrong key.
constexpr int kNotADatabase = 26;

// Appends to the whole string, so "a_tqhx" with "-wal" gives "a_tqhx-wal"; the path operator "/"
// would make a child of the file instead.
fs::path withSuffix(const fs::path& path, const char* suffix) {
    return fs::path(path.string() + suffix);
}

// Looks at the link itself, so a dangling symbolic link counts as present, and reports no error by
// exception.
bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Moves a database file with its -wal and -shm as one: a log beside
// another file than its own would be replayed into that file. When any of
// them cannot be moved, what moved goes back and the answer is false.
bool moveDatabaseFiles(const fs::path& from, const fs::path& to, bool replacing) {
    const auto move = [replacing](const fs::path& source, const fs::path& target) {
        return replacing ? CoreUtils::replaceFile(source, target)
                         : CoreUtils::renameFile(source, target);
    };
    // The main file goes first: when it cannot move, nothing has changed yet and there is nothing
    // to undo.
    if (!move(from, to)) {
        return false;
    }
    std::vector<const char*> moved;
    for (const char* companion : kCompanions) {
        // A missing companion is normal, since SQLite removes both when the last connection closes
        // in order.
        if (!itemExists(withSuffix(from, companion))) {
            continue;
        }
        if (move(withSuffix(from, companion), withSuffix(to, companion))) {
            moved.push_back(companion);
            continue;
        }
        // With -shm moved and -wal refused, -shm goes back first, then the main file, and the
        // answer is false.
        for (const char* back : moved) {
            CoreUtils::renameFile(withSuffix(to, back), withSuffix(from, back));
        }
        if (!CoreUtils::renameFile(to, from)) {
            TQLOG_ERROR("database %s could not be moved back from %s", from.filename().c_str(),
                        to.filename().c_str());
        }
        return false;
    }
    return true;
}

// Moves the file and its companions to "<file>.<yyyyMMdd-HHmmss>" beside
// it: kept for whoever wants it back, out of the store's way.
bool moveAside(const fs::path& file, const char* why) {
    const std::string stamp = CoreUtils::toStringDateTime(
        static_cast<std::uint64_t>(CoreUtils::getLongFormatWithNowDate()), "yyyyMMdd-HHmmss");
    // The stamp counts whole seconds, so two moves within one second would share it; hence the
    // request for a free name.
    const fs::path aside = CoreUtils::getUnExistingFileName(file.string() + "." + stamp);
    if (!moveDatabaseFiles(file, aside, false)) {
        TQLOG_ERROR("database %s (%s) could not be moved aside", file.filename().c_str(), why);
        return false;
    }
    TQLOG_ERROR("database %s %s: moved aside to %s; a new one starts", file.filename().c_str(), why,
                aside.filename().c_str());
    return true;
}

// The database and its companions are the user's alone: a new file is made
// 0600 before the engine opens it (its -wal and -shm take the same mode),
// an existing one is narrowed to 0600.
void makePrivateFile(const fs::path& file) {
    // O_EXCL tells a file made here from one that was already there. SQLite takes the empty file
    // for a new database.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    ::chmod(file.c_str(), 0600);
    // A companion may be missing; chmod then fails and changes nothing, so its result is not read.
    for (const char* companion : kCompanions) {
        ::chmod(withSuffix(file, companion).c_str(), 0600);
    }
}

// Pass 1 gives 20 bytes (SHA-1), pass 2 gives 16 (MD5), and so on. Pass 10 is even, so the result
// has 16 bytes, the length of an AES-128 key. Another count or order would yield other keys and
// leave existing files unreadable.
tq::Bytes tenDigests(std::string_view text) {
    tq::Bytes value(text.begin(), text.end());
    for (int pass = 1; pass <= 10; ++pass) {
        value = pass % 2 == 1 ? EncryptUtils::getDataSha1Data(value)
                              : EncryptUtils::getDataMD5Data(value);
    }
    return value;
}

}  // namespace

TqPlatform::TqPlatform(std::shared_ptr<TqOrganization> org, TqPlatMgr& registry)
    : org_(std::move(org)), registry_(registry) {}

TqPlatform::~TqPlatform() = default;

std::string TqPlatform::createDBCryptKey(std::string_view domain, std::string_view loginMobile,
                                         std::string_view clientNativeId) {
    const auto once = EncryptUtils::encryptDataAES(tenDigests(domain), tenDigests(loginMobile));
    // An empty key is the sign of failure, and openDB() refuses to open with it.
    if (!once) {
        return {};
    }
    const auto twice = EncryptUtils::encryptDataAES(*once, tenDigests(clientNativeId));
    return twice ? EncryptUtils::base64EncodeData(*twice) : std::string();
}

// Reads the mobile from the registry at each call, so the key follows the login of that moment.
std::string TqPlatform::getDBCryptKey() const {
    return createDBCryptKey(org_->domain(), registry_.loginMobile(),
                            CoreUtils::getClientNativeId().value_or(""));
}

fs::path TqPlatform::databasePath() const {
    const auto session = org_->session();
    const std::string name = (session ? session->userUniId.value_or("") : "") + kFileSuffix;
    // Without a session or a user id the name would be the bare suffix, the same for all such
    // users, so it is refused.
    if (name == kFileSuffix || !TqPlatMgr::isSafePathComponent(name)) {
        return {};
    }
    return fs::path(registry_.appMobilePath()) / name;
}

// Null means the store stays closed. A queue that is returned may still carry an open error other
// than 26; the transaction in afterPlatformLogin() then meets it.
std::shared_ptr<TqDBQueue> TqPlatform::openDB() {
    const std::string domain = org_->domain();
    const std::string mobile = registry_.loginMobile();
    if (!mobile.empty() && !TqPlatMgr::isSafePathComponent(mobile)) {
        TQLOG_ERROR("openDB %s: the login mobile is no folder name; the store stays closed",
                    domain.c_str());
        return nullptr;
    }
    const fs::path path = databasePath();
    if (path.empty()) {
        TQLOG_ERROR("openDB %s: the user id is no file name; the store stays closed",
                    domain.c_str());
        return nullptr;
    }

    // Has to be read before open(), which creates the file. It decides whether the schema version
    // is stamped or checked.
    bool isNew = !itemExists(path);
    const std::string olderName = domain + kFileSuffix;
    if (TqPlatMgr::isSafePathComponent(olderName)) {
        const fs::path older = path.parent_path() / olderName;
        // When the user id equals the domain, both names are one file, which must not be moved
        // aside for itself.
        if (older != path && itemExists(older)) {
            // A file already under the new name would be replaced, and its
            // -wal replayed into the older file: it goes aside first, and
            // when it cannot, both stay as they are and the current one
            // opens.
            if (itemExists(path) &&
                !moveAside(path, "is replaced by the file under the older name")) {
                TQLOG_ERROR("openDB %s: the file under the older name stays where it is",
                            domain.c_str());
            } else if (moveDatabaseFiles(older, path, true)) {
                isNew = false;
            } else {
                TQLOG_ERROR("openDB %s: the file under the older name could not be moved",
                            domain.c_str());
            }
        }
    }

    // Not const, because it is wiped on both later ways out, and not earlier, because a second
    // open() may need it.
    std::string key = getDBCryptKey();
    if (key.empty()) {
        TQLOG_ERROR("openDB %s: no database key; the store stays closed", domain.c_str());
        return nullptr;
    }
    const auto open = [&path, &key] {
        makePrivateFile(path);
        return TqDBQueue::databaseQueueWithPath(path, key);
    };
    auto queue = open();
    const int error = queue->getDBError();
    if (error != 0) {
        TQLOG_INFO("databaseQueueWithPath Err %d", error);
    }
    // Other errors, such as a locked or unreadable file, say nothing against the content, so the
    // file stays in place.
    bool replace = error == kNotADatabase;
    const char* why = "does not open under this login's key";
    // A version of 5 sends the file aside; 4 is current, and a lower one is upgraded by
    // afterPlatformLogin().
    if (error == 0 && !isNew) {
        if (const std::int64_t version = queue->dbVersion(); version > kDBVersion) {
            // Rewriting it as version 4 would leave a newer release's file
            // half understood.
            TQLOG_ERROR("openDB %s: schema version %lld was written by a newer release",
                        domain.c_str(), static_cast<long long>(version));
            replace = true;
            why = "has a newer schema";
        }
    }
    if (replace) {
        // Closed before the rename, or the connection would go on writing to the file under its
        // new name.
        queue->closeDBQueue();
        queue.reset();
        if (!moveAside(path, why)) {
            // Never written over: the next start tries again.
            TQLOG_ERROR("openDB %s: the store stays closed", domain.c_str());
            TqDBCipherKey::wipe(key);
            return nullptr;
        }
        queue = open();
        // Stamped before any table exists, so the upgrade steps are skipped; createTable() runs at
        // each opening whatever the version.
        queue->setDBVersion(kDBVersion);
    } else if (error == 0 && isNew) {
        queue->setDBVersion(kDBVersion);
    }
    TqDBCipherKey::wipe(key);
    return queue;
}

void TqPlatform::afterPlatformLogin() {
    std::lock_guard lock(openMutex_);
    // Tested under the lock: a second login that waited here finds the store open and leaves.
    if (opened_.load(std::memory_order_acquire)) {
        return;
    }
    auto queue = openDB();
    if (!queue) {
        return;
    }
    // Built in a local list, so a failed opening is discarded before a reader could see it. The
    // names are views and must outlive this object.
    std::vector<std::pair<std::string_view, std::unique_ptr<TqDBBase>>> tables;
    for (const auto& tableClass : tqDBTableMap()) {
        tables.emplace_back(tableClass.name, tableClass.make(queue));
    }
    const std::int64_t version = queue->dbVersion();
    const bool rolledBack = queue->inTransaction([&](TqDBConnection& db, bool&) {
        for (const auto& [name, table] : tables) {
            table->createTable(db);
            // A file at version 2 has each table created if missing and then upgraded from 2 to 4;
            // a new file, stamped 4, skips the upgrade.
            if (version != kDBVersion) {
                table->updateTable(db, version, kDBVersion);
            }
        }
        if (version != kDBVersion) {
            queue->setDBVersion(kDBVersion);
        }
    });
    if (rolledBack) {
        // Half-made tables would fail every later write one by one: the
        // store stays closed, and the next opening (a login, the next
        // start) tries again.
        TQLOG_ERROR("afterPlatformLogin %s: the tables could not be %s; the store stays closed",
                    org_->domain().c_str(), queue->isUsable() ? "created or upgraded" : "opened");
        tables.clear();
        queue->closeDBQueue();
        return;
    }
    // After the commit, when the settings table is sure to exist.
    for (const auto& [name, table] : tables) {
        if (auto* settings = dynamic_cast<TqDBSettings*>(table.get())) {
            settings->loadPrivateSettings();
        }
    }
    dbQueue_ = std::move(queue);
    dbMap_ = std::move(tables);
    // The release store pairs with the readers' acquire loads: whoever sees true also sees the two
    // members above.
    opened_.store(true, std::memory_order_release);
}

// The pointer belongs to dbMap_ and lives as long as this object.
TqDBBase* TqPlatform::dbWithClass(std::string_view className) const {
    if (!opened_.load(std::memory_order_acquire)) {
        return nullptr;
    }
    for (const auto& [name, table] : dbMap_) {
        if (name == className) {
            return table.get();
        }
    }
    return nullptr;
}

std::shared_ptr<TqDBQueue> TqPlatform::dbQueue() const {
    return opened_.load(std::memory_order_acquire) ? dbQueue_ : nullptr;
}

bool TqPlatform::updateDBVersion() {
    if (auto queue = dbQueue(); queue && queue->dbVersion() <= 3) {
        queue->setDBVersion(kDBVersion);
    }
    return true;
}

// Returns a copy, so the caller holds nothing that setMapUpdateSql() could change; the separate
// mutex keeps this from waiting on an opening.
std::map<std::string, std::string> TqPlatform::mapUpdateSql() const {
    std::lock_guard lock(sqlMutex_);
    return mapUpdateSql_;
}

void TqPlatform::setMapUpdateSql(std::map<std::string, std::string> statements) {
    std::lock_guard lock(sqlMutex_);
    mapUpdateSql_ = std::move(statements);
}
