#pragma once

#include <array>
#include <cstddef>

#include "TqDB/Base/TqDBResultSet.h"

// The indexes of a row reader's columns, looked up by name once per query
// instead of once per value: a reader of many rows takes them from the
// first and reads every row by index. A name the query lacks is -1, which
// reads as 0 or nothing.
template <std::size_t N>
std::array<int, N> tqDBColumnIndexes(const TqDBResultSet& rows,
                                     const std::array<const char*, N>& names) {
    std::array<int, N> indexes{};
    for (std::size_t i = 0; i < N; ++i) {
        indexes[i] = rows.columnIndexForName(names[i]);
    }
    return indexes;
}
