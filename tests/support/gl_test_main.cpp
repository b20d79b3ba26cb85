// main() of every *_gl_tests executable: one OpenGL context for all tests in the binary.
#include <gtest/gtest.h>

#include "support/GlTestEnvironment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qvtest::openGlTestWindow(256, 256)) return 1;
    int rc = RUN_ALL_TESTS();
    qvtest::closeGlTestWindow();
    return rc;
}
