#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqTypes.h"

class TqDBConnection;
struct TqDBStatement;

// The rows of one query, read one at a time with next(). It holds its
// statement until it is closed or destroyed, which resets the statement for
// the connection's cache; keep it inside the block that made it. A column
// that the row does not have (an unknown name, an index out of range) reads
// as 0 or nothing. Names are matched without regard to case.
class TqDBResultSet {
public:
    TqDBResultSet() = default;
    ~TqDBResultSet() { close(); }
    TqDBResultSet(TqDBResultSet&& other) noexcept;
    TqDBResultSet& operator=(TqDBResultSet&& other) noexcept;
    TqDBResultSet(const TqDBResultSet&) = delete;
    TqDBResultSet& operator=(const TqDBResultSet&) = delete;

    // Steps to the next row; false at the end, on an error (recorded on the
    // connection) and for a query that failed to prepare.
    bool next();
    void close();

    int columnCount() const;
    // The index of a column by name, or -1.
    int columnIndexForName(std::string_view name) const;
    // The first column of that name at or after `from`, or -1: for a joined
    // row whose tables share column names, each read from its own part.
    int columnIndexForName(std::string_view name, int from) const;

    std::int32_t intForColumn(std::string_view name) const;
    std::int32_t intForColumnIndex(int index) const;
    std::int64_t longLongIntForColumn(std::string_view name) const;
    std::int64_t longLongIntForColumnIndex(int index) const;
    double doubleForColumnIndex(int index) const;
    // The stored 64-bit integer read back bit for bit.
    std::uint64_t unsignedLongLongIntForColumn(std::string_view name) const;
    std::uint64_t unsignedLongLongIntForColumnIndex(int index) const;
    // Nothing for NULL.
    std::optional<std::string> stringForColumn(std::string_view name) const;
    std::optional<std::string> stringForColumnIndex(int index) const;
    std::optional<tq::Bytes> dataForColumn(std::string_view name) const;
    std::optional<tq::Bytes> dataForColumnIndex(int index) const;
    bool columnIsNull(std::string_view name) const;
    bool columnIndexIsNull(int index) const;

private:
    friend class TqDBConnection;
    TqDBResultSet(TqDBConnection* connection, TqDBStatement* statement);
    bool hasColumn(int index) const;

    TqDBConnection* connection_ = nullptr;
    TqDBStatement* statement_ = nullptr;
};
