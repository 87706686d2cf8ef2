#pragma once

struct sqlite3;

// The SQL function "rank(matchinfo(t), offsets(t), w0, w1, …)" that orders
// full-text hits across conversations: the sum, over the query's phrases
// and the table's columns, of (hits in this row / hits in all rows) times the
// column's weight, from FTS4's default "pcx" matchinfo. One weight per
// column; a wrong argument count or a matchinfo shorter than its own header
// says is an SQL error, never a read past the blob.
class TqDBRankFunction {
public:
    static constexpr const char* kName = "rank";

    [[nodiscard]] static bool install(sqlite3* db);
};
