// The program cache with two GL contexts that share nothing, as two host windows (or two hosts in
// one process) have: the same texts compiled in each must give each context its own program, and
// releasing one context's program must leave the other's alone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "gl/ProgramCache.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostGlContext.h"

namespace {

using gl::ProgramSources;
using gl::SharedProgram;

// Each call appends a new counter value as a trailing comment to both stages, so the pair of texts
// is new to the process and the first compile of it cannot find anything already cached.
ProgramSources uniqueSources() {
    static std::atomic<int> next{0};
    const std::string tag = "// program_cache_contexts_test_" + std::to_string(next++) + "\n";
    ProgramSources s;
    s.vertex =
        "#version 410 core\nlayout(location = 0) in vec4 vPosition;\nvoid main() { gl_Position = vPosition; }\n" + tag;
    s.fragment =
        "#version 410 core\nout vec4 colour;\nuniform float level;\nvoid main() { colour = vec4(level); }\n" + tag;
    return s;
}

// The name is a linked program in the current context, with the uniform the sources declare.
bool usableHere(GLuint name) {
    // Name 0, and names that are not program objects in the current context, fail here, so the
    // link and uniform queries only ever run on a real program.
    if (name == 0 || glIsProgram(name) != GL_TRUE) return false;
    GLint status = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &status);
    // The fragment shader uses level, so it stays active and gets a location. A program under this
    // name that lacks it fails the check.
    return status == GL_TRUE && glGetUniformLocation(name, "level") >= 0;
}

class ProgramCacheContextsGLTest : public qivtest::GlTest {};

TEST_F(ProgramCacheContextsGLTest, EachContextGetsItsOwnProgramAndReleasesOnlyThat) {
    struct Order {
        const char* name;
        bool firstContextReleasesFirst;
    };
    // The whole scenario runs once per release order, each time with a new second context and new
    // sources.
    const Order orders[] = {{"first context released first", true}, {"second context released first", false}};
    for (const Order& order : orders) {
        ffglhost::HostGlContext& first = context();
        std::unique_ptr<ffglhost::HostGlContext> second;
        // If a second context cannot be created, the test stops here instead of running on without
        // one.
        ASSERT_NO_THROW(second = std::make_unique<ffglhost::HostGlContext>());
        const ProgramSources sources = uniqueSources();

        first.makeCurrent();
        SharedProgram inFirst;
        // The compile counter covers the whole process, so the test reads it before the first
        // compile and checks the differences after.
        const unsigned long before = gl::programsCompiled();
        ASSERT_TRUE(inFirst.compile(sources)) << order.name;
        const GLuint firstName = inFirst.id();

        second->makeCurrent();
        SharedProgram inSecond, againInSecond;
        ASSERT_TRUE(inSecond.compile(sources)) << order.name;
        // One compile for the first context plus one here. Handing the second context the first
        // context's program would leave the count at before + 1.
        EXPECT_EQ(gl::programsCompiled(), before + 2) << order.name << ": the second context must compile its own";
        EXPECT_TRUE(usableHere(inSecond.id())) << order.name << ": the program is not a program of the second context";
        // A second reference in the same context must reuse the program and leave the count
        // unchanged.
        ASSERT_TRUE(againInSecond.compile(sources)) << order.name;
        EXPECT_EQ(againInSecond.id(), inSecond.id()) << order.name << ": shared within the second context";
        EXPECT_EQ(gl::programsCompiled(), before + 2) << order.name;
        const GLuint secondName = inSecond.id();

        // Each release runs with its own context current, so the deletion and the glIsProgram
        // checks act on that context's names.
        auto releaseFirst = [&] {
            first.makeCurrent();
            EXPECT_TRUE(usableHere(firstName)) << order.name << ": the first context's program must still be there";
            inFirst.release();
            EXPECT_FALSE(glIsProgram(firstName) == GL_TRUE) << order.name << ": released for good";
            EXPECT_EQ(ffglhost::takeGlErrorText(), "") << order.name;
        };
        auto releaseSecond = [&] {
            second->makeCurrent();
            EXPECT_TRUE(usableHere(secondName)) << order.name << ": the second context's program must still be there";
            inSecond.release();
            // Two references were taken in the second context, so releasing one must keep the
            // program alive.
            EXPECT_TRUE(usableHere(secondName)) << order.name << ": one reference is left";
            againInSecond.release();
            EXPECT_FALSE(glIsProgram(secondName) == GL_TRUE) << order.name << ": released for good";
            EXPECT_EQ(ffglhost::takeGlErrorText(), "") << order.name;
        };
        if (order.firstContextReleasesFirst) {
            releaseFirst();
            releaseSecond();
        } else {
            releaseSecond();
            releaseFirst();
        }

        // New references after both are gone compile again in each context.
        first.makeCurrent();
        // With every reference in both contexts released, a new reference must compile again,
        // which makes the total before + 3.
        SharedProgram fresh;
        ASSERT_TRUE(fresh.compile(sources)) << order.name;
        EXPECT_EQ(gl::programsCompiled(), before + 3) << order.name;
        EXPECT_TRUE(usableHere(fresh.id())) << order.name;
        fresh.release();

        second->makeCurrent();
        second.reset();
        // The fixture's context is current again for the next iteration and for teardown.
        first.makeCurrent();
    }
}

}  // namespace
