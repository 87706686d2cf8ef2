#pragma once

#include <array>
#include <cstddef>

#include "TqDB/Base/TqDBResultSet.h"

// The indexes of a row reader's columns, looked up by name once per query
// instead of once per value: a reader of many rows takes them from the
// first and reads every row by index. A name the query lacks is -1, which
// reads as 0 or nothing. From `firstColumn` on, for the part of a joined
// row that one table's columns make.
template <std::size_t N>
std::array<int, N> tqDBColumnIndexes(const TqDBResultSet& rows,
                                     const std::array<const char*, N>& names, int firstColumn = 0) {
    std::array<int, N> indexes{};
    for (std::size_t i = 0; i < N; ++i) {
        indexes[i] = firstColumn > 0 ? rows.columnIndexForName(names[i], firstColumn)
                                     : rows.columnIndexForName(names[i]);
    }
    return indexes;
}
