/*
 * Creates one OpenGL context on first use and shares it across all tests: SetUp makes it current
 * and drains old GL errors, and TearDown fails the test if GL errors remain.
 */
#include "support/GlTestContext.h"

#include <memory>
#include <stdexcept>

#include "tools/ffgl-host/GlErrors.h"

namespace qivtest {

ffglhost::HostGlContext* sharedGlContext(std::string* error) {
    static std::unique_ptr<ffglhost::HostGlContext> context;
    static std::string failure;
    static bool attempted = false;
    // Construction is tried only once; if it fails, the message is kept and every later call
    // returns null with that message.
    if (!attempted) {
        attempted = true;
        try {
            context = std::make_unique<ffglhost::HostGlContext>();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!context && error != nullptr) *error = failure;
    return context.get();
}

void GlTest::SetUp() {
    std::string error;
    mContext = sharedGlContext(&error);
    ASSERT_NE(mContext, nullptr) << "no OpenGL context: " << error;
    mContext->makeCurrent();
    // Clears errors left by earlier tests so TearDown blames only this test.
    ffglhost::takeGlErrors();
}

void GlTest::TearDown() {
    // Null when SetUp found no context.
    if (mContext == nullptr) return;
    EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "the test left GL errors pending";
}

}  // namespace qivtest
