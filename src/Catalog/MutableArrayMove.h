#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "TqProtocol/Util/QrLog.h"

// Moving a run of elements inside a list, as the table models do before they
// move the matching rows. The caller owns the list; no locking.
namespace tq {

// True when from, to and count are not negative and both runs, [from,
// from + count) and [to, to + count), lie inside the list.
template <typename T>
bool canMoveObjectFrom(const std::vector<T>& list, std::int32_t from, std::int32_t to,
                       std::int32_t count) {
    const auto size = static_cast<std::int64_t>(list.size());
    return from >= 0 && to >= 0 && count >= 0 && std::int64_t{from} + count <= size &&
           std::int64_t{to} + count <= size;
}

// Moves the `count` elements starting at `from` so that they start at `to`;
// the elements between close the gap and every order is kept. False, with
// the list unchanged, for a move onto itself, of nothing, or out of range
// (logged).
template <typename T>
bool moveObjectFrom(std::vector<T>& list, std::int32_t from, std::int32_t to, std::int32_t count) {
    if (from == to || count == 0) {
        return false;
    }
    if (!canMoveObjectFrom(list, from, to, count)) {
        TQLOG_ERROR("moveModelFrom out of range:%d, %d, %d", from, to, count);
        return false;
    }
    const auto begin = list.begin();
    if (to < from) {
        std::rotate(begin + to, begin + from, begin + from + count);
    } else {
        std::rotate(begin + from, begin + from + count, begin + to + count);
    }
    return true;
}

}  // namespace tq
