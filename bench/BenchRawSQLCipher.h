#pragma once

// The bare SQLCipher connection of the benchmarks' floors: keyed, and with
// the page cache the store gives both of its connections, so that no floor
// reads with a smaller cache than ours does.

#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBQueue.h"

namespace tqbench {

// Opens `path` with `flags` under `key`; `wal` sets the journal mode the
// store's files use (a read-only reader leaves the file's mode as it is).
inline sqlite3* openRawSQLCipher(const std::filesystem::path& path, std::string_view key, int flags,
                                 bool wal = true) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    if (wal) {
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    }
    const std::string cache = "PRAGMA cache_size = -" + std::to_string(TqDBQueue::kReadCacheKiB);
    sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr);
    return db;
}

// A row read into plain values, as a careful caller keeps it.
struct RawRow {
    std::vector<std::optional<std::string>> texts;
    std::vector<sqlite3_int64> numbers;
};

inline RawRow readRawRow(sqlite3_stmt* stmt, int columns) {
    RawRow row;
    for (int c = 0; c < columns; ++c) {
        const int type = sqlite3_column_type(stmt, c);
        if (type == SQLITE_INTEGER) {
            row.numbers.push_back(sqlite3_column_int64(stmt, c));
        } else if (type == SQLITE_NULL) {
            row.texts.emplace_back();
        } else {
            row.texts.emplace_back(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
    }
    return row;
}

}  // namespace tqbench
