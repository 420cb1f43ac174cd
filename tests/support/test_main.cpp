#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The window tests draw with Mesa's software renderer, and ctest runs
    // many of them at once: its render threads then only add the cost of
    // handing each frame's work over and waiting for it. Drawn on the
    // calling thread, the same frames take a good part less CPU. A run
    // that sets its own thread count keeps it.
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
