#pragma once

// Inside the store only: the prepared statement behind a result set.

#include <sqlcipher/sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>

struct TqDBStatement {
    sqlite3_stmt* stmt = nullptr;
    // A cached statement is reset and kept when its result set is done; an
    // uncached one is finalised.
    bool cached = false;
    bool inUse = false;
    // Lower-cased column names to indexes, made on the first lookup by name
    // and kept with the cached statement.
    std::unique_ptr<std::unordered_map<std::string, int>> columns;

    ~TqDBStatement() { sqlite3_finalize(stmt); }
};
