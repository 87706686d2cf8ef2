/*
 * Checks moving a run of elements within a vector, and the range test that goes with it. The list
 * starts with each value equal to its index, so an expected list shows directly where every
 * element came from. Moves that fit are compared as whole lists, while refused moves and moves
 * without effect must return false and leave the list as it was.
 */
#include "Catalog/MutableArrayMove.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<int> tenNumbers() {
    std::vector<int> list(10);
    std::iota(list.begin(), list.end(), 0);
    return list;
}

TEST(MutableArrayMoveTest, MovesARunAndClosesTheGap) {
    struct Case {
        // The target is where the run starts in the finished list: {1, 6, 3} takes out 1, 2, 3,
        // lets 4 to 8 close up, and puts the run at indices 6 to 8.
        int from, to, count;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {5, 2, 1, {0, 1, 5, 2, 3, 4, 6, 7, 8, 9}},
        {2, 5, 1, {0, 1, 3, 4, 5, 2, 6, 7, 8, 9}},
        {1, 6, 3, {0, 4, 5, 6, 7, 8, 1, 2, 3, 9}},
        {6, 1, 3, {0, 6, 7, 8, 1, 2, 3, 4, 5, 9}},
        {0, 8, 2, {2, 3, 4, 5, 6, 7, 8, 9, 0, 1}},
        {3, 4, 4, {0, 1, 2, 7, 3, 4, 5, 6, 8, 9}},  // overlapping runs
    };
    for (const Case& c : cases) {
        std::vector<int> list = tenNumbers();
        EXPECT_TRUE(tq::moveObjectFrom(list, c.from, c.to, c.count));
        EXPECT_EQ(list, c.expected) << c.from << " " << c.to << " " << c.count;
    }
}

TEST(MutableArrayMoveTest, RefusesMovesOutsideTheList) {
    const std::vector<int> original = tenNumbers();
    struct Case {
        int from, to, count;
        bool possible;
    };
    // A run may end exactly at the end of the list: 8 + 2 is 10, the size. INT32_MAX + 1 does not
    // fit an int, so that row must be refused without relying on a wrapped sum.
    const Case cases[] = {
        {8, 9, 2, false},  // to + count is 11
        {9, 0, 2, false},  // from + count is 11
        {-1, 2, 1, false},        {2, -1, 1, false}, {1, 2, -1, false},
        {INT32_MAX, 0, 1, false}, {8, 0, 2, true},
    };
    for (const Case& c : cases) {
        std::vector<int> list = original;
        EXPECT_EQ(tq::canMoveObjectFrom(list, c.from, c.to, c.count), c.possible);
        if (!c.possible) {
            EXPECT_FALSE(tq::moveObjectFrom(list, c.from, c.to, c.count));
            EXPECT_EQ(list, original);
        }
    }
}

TEST(MutableArrayMoveTest, MovesOntoItselfOrOfNothingChangeNothing) {
    std::vector<int> list = tenNumbers();
    EXPECT_FALSE(tq::moveObjectFrom(list, 4, 4, 1));
    EXPECT_FALSE(tq::moveObjectFrom(list, 40, 40, 3));  // outside, yet no complaint
    EXPECT_FALSE(tq::moveObjectFrom(list, 2, 5, 0));
    EXPECT_EQ(list, tenNumbers());
}

}  // namespace
