/*
 * Walks the rows of a prepared SQLite statement and turns their columns into C++ values. A set
 * made by the connection enters its own address in that connection's resultSets_ list, so moving
 * it rewrites the entry and close() removes it before giving the statement back. Reads by name
 * resolve to an index first and then use the reads by index, where hasColumn() stops an index
 * outside the row before SQLite sees it. A default, moved-from or closed set holds null pointers
 * and reads as empty.
 */
#include "TqDB/Base/TqDBResultSet.h"

#include <algorithm>
#include <cctype>

#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Base/TqDBStatement.h"

namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can give for the bytes of a non-ASCII name.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

TqDBResultSet::TqDBResultSet(TqDBConnection* connection, TqDBStatement* statement)
    : connection_(connection), statement_(statement) {
    connection_->resultSets_.push_back(this);
}

TqDBResultSet::TqDBResultSet(TqDBResultSet&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)) {
    if (connection_) {
        // The entry is rewritten in place, so the list does not allocate, which suits noexcept,
        // and no entry is left pointing at the emptied source.
        std::replace(connection_->resultSets_.begin(), connection_->resultSets_.end(), &other,
                     this);
    }
}

TqDBResultSet& TqDBResultSet::operator=(TqDBResultSet&& other) noexcept {
    if (this != &other) {
        // The statement held so far goes back first. Without the self check above, a
        // self-assignment would release the very statement it is meant to keep.
        close();
        connection_ = std::exchange(other.connection_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        if (connection_) {
            std::replace(connection_->resultSets_.begin(), connection_->resultSets_.end(), &other,
                         this);
        }
    }
    return *this;
}

void TqDBResultSet::close() {
    // A null connection marks a set with nothing to release, so a second close(), or the
    // destructor after one, does nothing.
    if (!connection_) {
        return;
    }
    auto& open = connection_->resultSets_;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    connection_->release(statement_);
    connection_ = nullptr;
    statement_ = nullptr;
}

bool TqDBResultSet::next() {
    if (!connection_) {
        return false;
    }
    const int rc = sqlite3_step(statement_->stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    // Reaching the end is no error; other codes are recorded with the SQL text. Either way the
    // statement stays held until close().
    if (rc != SQLITE_DONE) {
        connection_->recordEngineError(sqlite3_sql(statement_->stmt));
    }
    return false;
}

int TqDBResultSet::columnCount() const {
    return statement_ ? sqlite3_column_count(statement_->stmt) : 0;
}

int TqDBResultSet::columnIndexForName(std::string_view name) const {
    if (!statement_) {
        return -1;
    }
    // The map belongs to the statement, so a cached statement builds it once for many result sets.
    // For columns id, name, ID it holds id at 0 and name at 1, and a lookup of "Id" gives 0.
    if (!statement_->columns) {
        auto columns = std::make_unique<std::unordered_map<std::string, int>>();
        const int count = sqlite3_column_count(statement_->stmt);
        for (int i = 0; i < count; ++i) {
            if (const char* column = sqlite3_column_name(statement_->stmt, i)) {
                // The first of two equal names wins, as a reader expects.
                columns->emplace(lowerAscii(column), i);
            }
        }
        statement_->columns = std::move(columns);
    }
    const auto found = statement_->columns->find(lowerAscii(name));
    return found == statement_->columns->end() ? -1 : found->second;
}

// Scans the names directly, because the map keeps just the first of equal names. With columns id,
// name, id a start of 1 finds id at 2; a negative start counts as 0.
int TqDBResultSet::columnIndexForName(std::string_view name, int from) const {
    const std::string wanted = lowerAscii(name);
    for (int i = std::max(from, 0); i < columnCount(); ++i) {
        const char* column = sqlite3_column_name(statement_->stmt, i);
        if (column && lowerAscii(column) == wanted) {
            return i;
        }
    }
    return -1;
}

bool TqDBResultSet::hasColumn(int index) const {
    return statement_ && index >= 0 && index < sqlite3_column_count(statement_->stmt);
}

std::int32_t TqDBResultSet::intForColumnIndex(int index) const {
    // SQLite keeps the low 32 bits of a larger integer, so 4294967297 reads as 1.
    return hasColumn(index) ? sqlite3_column_int(statement_->stmt, index) : 0;
}

std::int64_t TqDBResultSet::longLongIntForColumnIndex(int index) const {
    return hasColumn(index) ? sqlite3_column_int64(statement_->stmt, index) : 0;
}

double TqDBResultSet::doubleForColumnIndex(int index) const {
    return hasColumn(index) ? sqlite3_column_double(statement_->stmt, index) : 0;
}

std::uint64_t TqDBResultSet::unsignedLongLongIntForColumnIndex(int index) const {
    return static_cast<std::uint64_t>(longLongIntForColumnIndex(index));
}

std::optional<std::string> TqDBResultSet::stringForColumnIndex(int index) const {
    // The type is asked before the text is fetched, since fetching may convert the value and leave
    // its type undefined.
    if (!hasColumn(index) || sqlite3_column_type(statement_->stmt, index) == SQLITE_NULL) {
        return std::nullopt;
    }
    const auto* text = sqlite3_column_text(statement_->stmt, index);
    // Taken after the text, so that it counts the UTF-8 bytes just produced; zero bytes inside the
    // text are kept.
    const int size = sqlite3_column_bytes(statement_->stmt, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

std::optional<tq::Bytes> TqDBResultSet::dataForColumnIndex(int index) const {
    if (!hasColumn(index) || sqlite3_column_type(statement_->stmt, index) == SQLITE_NULL) {
        return std::nullopt;
    }
    const auto* data =
        static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_->stmt, index));
    const int size = sqlite3_column_bytes(statement_->stmt, index);
    // SQLite gives a null pointer for a blob of length zero. That becomes empty bytes, distinct
    // from the nothing returned for NULL.
    return data ? tq::Bytes(data, data + size) : tq::Bytes();
}

bool TqDBResultSet::columnIndexIsNull(int index) const {
    return !hasColumn(index) || sqlite3_column_type(statement_->stmt, index) == SQLITE_NULL;
}

std::int32_t TqDBResultSet::intForColumn(std::string_view name) const {
    return intForColumnIndex(columnIndexForName(name));
}

std::int64_t TqDBResultSet::longLongIntForColumn(std::string_view name) const {
    return longLongIntForColumnIndex(columnIndexForName(name));
}

std::uint64_t TqDBResultSet::unsignedLongLongIntForColumn(std::string_view name) const {
    return unsignedLongLongIntForColumnIndex(columnIndexForName(name));
}

std::optional<std::string> TqDBResultSet::stringForColumn(std::string_view name) const {
    return stringForColumnIndex(columnIndexForName(name));
}

std::optional<tq::Bytes> TqDBResultSet::dataForColumn(std::string_view name) const {
    return dataForColumnIndex(columnIndexForName(name));
}

bool TqDBResultSet::columnIsNull(std::string_view name) const {
    return columnIndexIsNull(columnIndexForName(name));
}
