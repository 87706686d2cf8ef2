#include <gtest/gtest.h>

#include "support/TqTestMainLoop.h"

// Every test executable runs its tests on a main thread it drives itself.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TqTestMainLoop::shared();
    return RUN_ALL_TESTS();
}
