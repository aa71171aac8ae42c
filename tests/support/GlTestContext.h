// One headless GL context shared by every GL test in the process, and a fixture that makes it
// current and holds each test to "no GL error left behind".
#pragma once

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "tools/ffgl-host/HostGlContext.h"

namespace qivtest {

// The process-wide context, created on first use (EGL surfaceless, OpenGL 4.1 core or newer) and
// kept until exit: creating a context per test would cost more than most tests. Null when no
// context can be made; `error` then says why (the same reason on every call).
ffglhost::HostGlContext* sharedGlContext(std::string* error = nullptr);

// Fixture for tests that need GL: SetUp fails the test when there is no context, makes the shared
// context current and drops errors left by earlier tests; TearDown fails the test when a GL error
// is pending, so a test cannot leave an error for the next one to trip over.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ffglhost::HostGlContext& context() { return *mContext; }

private:
    ffglhost::HostGlContext* mContext = nullptr;
};

}  // namespace qivtest
