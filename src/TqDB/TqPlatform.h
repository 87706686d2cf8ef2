#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TqDB/Base/TqDBBase.h"

class TqOrganization;
class TqPlatMgr;

// One organisation's store: its encrypted database and the table classes
// that work on it. The login path makes it (TqPlatMgr::createPlatformWithOrg)
// and opens it with afterPlatformLogin(); every business object then reaches
// a table with platformWithDomain(domain)->dbWithClass<TqDBFoo>().
//
// The database file lies in the login mobile's folder, named after the
// user's id ("<userUniId>_tqhx"); a file still named after the domain is
// moved there with its -wal and -shm. Its key is worked out at each opening
// from the domain, the login mobile and the machine's client id and never
// stored, so a file opens only on the machine and for the login that wrote
// it. A file that does not open under the key (26), or that a newer release
// wrote (a schema version above 4), is moved aside with a time stamp, never
// deleted, and a new empty store takes its place: synchronisation fills it
// again. Folders are 0700 and database files 0600.
class TqPlatform {
public:
    static constexpr std::int64_t kDBVersion = 4;

    TqPlatform(std::shared_ptr<TqOrganization> org, TqPlatMgr& registry);
    ~TqPlatform();
    TqPlatform(const TqPlatform&) = delete;
    TqPlatform& operator=(const TqPlatform&) = delete;

    // Opens the database once per process: the file, the table map, the
    // tables created and upgraded to version 4 in one exclusive
    // transaction, the settings' cached times loaded. Later calls (the
    // logins after a reconnection) do nothing. Blocking: call it off the
    // main thread.
    void afterPlatformLogin();

    // The table object of the class; null before the opening and for a
    // class outside the table map.
    template <class Table>
    Table* dbWithClass() const {
        return dynamic_cast<Table*>(dbWithClass(Table::getName()));
    }
    TqDBBase* dbWithClass(std::string_view className) const;

    const std::shared_ptr<TqOrganization>& org() const { return org_; }
    // Null until the first opening.
    std::shared_ptr<TqDBQueue> dbQueue() const;

    // Sets the version to 4 when it is 3 or less; always true.
    bool updateDBVersion();

    std::map<std::string, std::string> mapUpdateSql() const;
    void setMapUpdateSql(std::map<std::string, std::string> statements);

    // The database key of the current login (never stored, never logged).
    std::string getDBCryptKey() const;
    // The derivation: each text's UTF-8 bytes through ten digests (SHA-1 on
    // the odd passes, MD5 on the even), the domain's value AES-128-ECB
    // encrypted under the mobile's, that under the client id's, in base64.
    static std::string createDBCryptKey(std::string_view domain, std::string_view loginMobile,
                                        std::string_view clientNativeId);

    // "<appMobilePath><userUniId>_tqhx"; empty when the id is no file name.
    std::filesystem::path databasePath() const;

private:
    std::shared_ptr<TqDBQueue> openDB();

    const std::shared_ptr<TqOrganization> org_;
    TqPlatMgr& registry_;
    std::mutex openMutex_;
    // Written by the opening before `opened_` is set, then only read.
    std::shared_ptr<TqDBQueue> dbQueue_;
    std::vector<std::pair<std::string_view, std::unique_ptr<TqDBBase>>> dbMap_;
    std::atomic<bool> opened_{false};
    mutable std::mutex sqlMutex_;
    std::map<std::string, std::string> mapUpdateSql_;
};
