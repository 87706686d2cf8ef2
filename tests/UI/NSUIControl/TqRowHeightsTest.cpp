/*
 * Checks the row height table against a plain vector that receives the same edits. After each
 * random edit the helper walks all rows, adds up the heights itself and compares count, tops,
 * heights, total and the row found at a point. A second test covers the empty table and negative
 * heights with fixed numbers.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "UI/NSUIControl/TqRowHeights.h"

namespace {

// Compares every top and every point against sums of a plain vector.
void expectSameAs(const TqRowHeights& heights, const std::vector<int>& plain) {
    // The ASSERT macros leave only this helper, so the caller goes on with its next step after a
    // failure.
    ASSERT_EQ(heights.count(), static_cast<int>(plain.size()));
    int top = 0;
    for (int row = 0; row < heights.count(); ++row) {
        ASSERT_EQ(heights.top(row), top) << "row " << row;
        ASSERT_EQ(heights.height(row), plain[static_cast<std::size_t>(row)]);
        const int height = plain[static_cast<std::size_t>(row)];
        // A row of height 0 covers no point, so only the others are looked up, at their first and
        // last pixel. For {10, 0, 20} the tops are 0, 10, 10; point 9 is row 0 and point 10 is row
        // 2.
        if (height > 0) {
            ASSERT_EQ(heights.rowAt(top), row);
            ASSERT_EQ(heights.rowAt(top + height - 1), row);
        }
        top += height;
    }
    ASSERT_EQ(heights.total(), top);
    // The total is one past the last pixel, so it already belongs to no row.
    ASSERT_EQ(heights.rowAt(top), -1);
    ASSERT_EQ(heights.rowAt(-1), -1);
}

TEST(TqRowHeightsTest, RandomEditsKeepEveryTopAndEveryPointRight) {
    // The fixed seed repeats the same edits on each run with the same standard library.
    std::mt19937 random(44);
    std::uniform_int_distribution<int> height(0, 90);  // zero-height rows too
    TqRowHeights heights;
    std::vector<int> plain;
    for (int step = 0; step < 600; ++step) {
        const int count = static_cast<int>(plain.size());
        // The range includes count itself, since inserting there is an append.
        const int where = std::uniform_int_distribution<int>(0, count)(random);
        // Values 3 and 4 both fall to the default, so a height change comes up twice as often as
        // each other edit.
        switch (std::uniform_int_distribution<int>(0, 4)(random)) {
            case 0: {  // append a block
                std::vector<int> block(std::uniform_int_distribution<std::size_t>(1, 9)(random));
                for (int& h : block) {
                    h = height(random);
                }
                heights.insert(count, block);
                plain.insert(plain.end(), block.begin(), block.end());
                break;
            }
            case 1: {  // insert a block anywhere
                std::vector<int> block(std::uniform_int_distribution<std::size_t>(1, 5)(random));
                for (int& h : block) {
                    h = height(random);
                }
                heights.insert(where, block);
                plain.insert(plain.begin() + where, block.begin(), block.end());
                break;
            }
            case 2:  // remove a block, sometimes the last rows
                if (count > 0) {
                    // count is no valid row, so it is pulled back to the last one; n then stops at
                    // the end and is 1 to 3.
                    const int first = std::min(where, count - 1);
                    const int n = std::min(count - first, 3);
                    heights.erase(first, n);
                    plain.erase(plain.begin() + first, plain.begin() + first + n);
                }
                break;
            default:  // change a height
                if (count > 0) {
                    const int row = std::min(where, count - 1);
                    const int h = height(random);
                    heights.set(row, h);
                    plain[static_cast<std::size_t>(row)] = h;
                }
                break;
        }
        expectSameAs(heights, plain);
    }
}

TEST(TqRowHeightsTest, NegativeHeightsCountAsZeroAndEmptyHoldsNoPoint) {
    TqRowHeights heights;
    EXPECT_EQ(heights.total(), 0);
    EXPECT_EQ(heights.rowAt(0), -1);
    heights.assign({10, -5, 20});
    expectSameAs(heights, {10, 0, 20});
    heights.set(0, -1);
    heights.insert(3, {-7});
    expectSameAs(heights, {0, 0, 20, 0});
    // Rows 0 and 1 start at point 0 too but have no height, so the point goes to row 2.
    EXPECT_EQ(heights.rowAt(0), 2);
}

}  // namespace
