// Entry point of the GL test programs. They run headless on Mesa's surfaceless EGL platform, and on
// the host's clock (the demo clock), so that every picture the plugin draws depends only on the
// host time the test sends and repeats exactly.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("FX_DEMO_CLOCK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
