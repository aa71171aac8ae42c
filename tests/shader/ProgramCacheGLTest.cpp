// The process-wide program cache on a real driver: sharing, reference counting, recovery from a
// program deleted behind its back, and failures that log where they are and leave no GL object.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/LogCallback.h"
#include "framework/EffectPreamble.h"
#include "framework/ShaderAssembly.h"
#include "framework/ShaderErrorLocator.h"
#include "gl/ProgramCache.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"

namespace {

using gl::ProgramSources;
using gl::SharedProgram;

// The cache lives for the whole process and is keyed by text, so every test makes texts no other
// test (or earlier repetition) has compiled.
std::string uniqueTag() {
    // The atomic counter never repeats a value within the process, so repeated runs of a test
    // still get new texts.
    static std::atomic<int> next{0};
    return "program_cache_test_" + std::to_string(next++);
}

// Both stages carry the same new tag, so every call gives a pair the cache has not seen. The
// fragment stage declares level so the program has a uniform to query.
ProgramSources trivialSources() {
    const std::string tag = uniqueTag();
    ProgramSources s;
    s.vertex =
        "#version 410 core\n"
        "layout(location = 0) in vec4 vPosition;\n"
        "void main() { gl_Position = vPosition; }\n"
        "// " +
        tag + "\n";
    s.fragment =
        "#version 410 core\n"
        "out vec4 colour;\n"
        "uniform float level;\n"
        "void main() { colour = vec4(level); }\n"
        "// " +
        tag + "\n";
    return s;
}

// Name 0 is never a program, so it is rejected before the driver is asked.
bool isProgram(GLuint name) { return name != 0 && glIsProgram(name) == GL_TRUE; }

// Only meaningful for a name that is a program; it reads GL_LINK_STATUS without checking that
// first.
bool linked(GLuint name) {
    GLint status = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

// Every program and shader name in use among the first 4096: enough to cover everything this test
// process creates.
struct LiveNames {
    // Comparing snapshots taken before and after a compile shows any program or shader object that
    // the compile left behind.
    std::set<GLuint> programs, shaders;
    bool operator==(const LiveNames& o) const { return programs == o.programs && shaders == o.shaders; }
};

// Probes every name from 1 to 4096 in the current context, one by one with glIsProgram and
// glIsShader.
LiveNames liveNames() {
    LiveNames live;
    for (GLuint name = 1; name <= 4096; ++name) {
        if (glIsProgram(name) == GL_TRUE) live.programs.insert(name);
        if (glIsShader(name) == GL_TRUE) live.shaders.insert(name);
    }
    return live;
}

// Space-separated list of names, used only in failure messages.
std::string describe(const std::set<GLuint>& names) {
    std::ostringstream out;
    for (GLuint n : names) out << n << ' ';
    return out.str();
}

// std::getline also yields a final line with no newline, so no report at the end of the captured
// text is lost.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ProgramCacheGLTest : public qivtest::GlTest {};

TEST_F(ProgramCacheGLTest, SameSourcesInOneContextCompileOnceAndShareAName) {
    const ProgramSources sources = trivialSources();
    SharedProgram first, second;
    const unsigned long before = gl::programsCompiled();
    ASSERT_TRUE(first.compile(sources));
    EXPECT_EQ(gl::programsCompiled(), before + 1) << "the first compile of new sources must compile";
    ASSERT_TRUE(second.compile(sources));
    EXPECT_EQ(gl::programsCompiled(), before + 1) << "the second compile of the same sources must not";
    // Sharing means both references hold the same GL name, not two programs with equal text.
    EXPECT_EQ(second.id(), first.id());
    EXPECT_TRUE(isProgram(first.id()));

    // Different text is a different program.
    SharedProgram other;
    // A new tag gives a different key, so this compiles and gets its own name.
    ASSERT_TRUE(other.compile(trivialSources()));
    EXPECT_EQ(gl::programsCompiled(), before + 2);
    EXPECT_NE(other.id(), first.id());

    first.release();
    second.release();
    other.release();
}

TEST_F(ProgramCacheGLTest, TheProgramLivesUntilItsLastReferenceIsReleased) {
    struct Order {
        const char* name;
        bool firstGoesFirst;
    };
    // The program must survive whichever reference goes first, so both orders are checked.
    const Order orders[] = {{"first reference released first", true}, {"second reference released first", false}};
    for (const Order& order : orders) {
        const ProgramSources sources = trivialSources();
        SharedProgram first, second;
        ASSERT_TRUE(first.compile(sources)) << order.name;
        ASSERT_TRUE(second.compile(sources)) << order.name;
        const GLuint name = first.id();
        // early and late are references to first and second, so releasing them releases the
        // originals.
        SharedProgram& early = order.firstGoesFirst ? first : second;
        SharedProgram& late = order.firstGoesFirst ? second : first;

        early.release();
        // A released SharedProgram tests false and reports id 0, while the other reference keeps
        // the name.
        EXPECT_FALSE(early) << order.name;
        EXPECT_EQ(early.id(), 0u) << order.name;
        EXPECT_EQ(late.id(), name) << order.name;
        EXPECT_TRUE(isProgram(name)) << order.name << ": deleted while still referenced";
        EXPECT_TRUE(linked(name)) << order.name;
        // glUseProgram raises no GL error only for a valid linked program, so an empty error text
        // shows the remaining reference can still be used.
        glUseProgram(name);
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << order.name << ": the remaining reference is not usable";
        glUseProgram(0);

        // The last release must delete the program. The later second release must then raise no GL
        // error.
        late.release();
        EXPECT_FALSE(isProgram(name)) << order.name << ": not deleted after the last release";
        late.release();  // a second release is harmless
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << order.name;
    }
}

TEST_F(ProgramCacheGLTest, AProgramDeletedBehindTheCachesBackIsPassedOverAndCompiledAgain) {
    const ProgramSources sources = trivialSources();
    SharedProgram stale;
    ASSERT_TRUE(stale.compile(sources));
    const GLuint deleted = stale.id();
    // The cache still holds an entry for these sources whose name is now dead.
    glDeleteProgram(deleted);
    ASSERT_FALSE(isProgram(deleted));

    const unsigned long before = gl::programsCompiled();
    SharedProgram fresh;
    ASSERT_TRUE(fresh.compile(sources));
    // An exact +1 shows the cache checked the stored name and compiled again, instead of returning
    // the deleted one.
    EXPECT_EQ(gl::programsCompiled(), before + 1) << "the dead program was handed out again";
    const GLuint recompiled = fresh.id();
    EXPECT_TRUE(isProgram(recompiled));
    EXPECT_TRUE(linked(recompiled));

    // Giving back the stale reference must not touch the new program, even when the driver has
    // reused the deleted name for it.
    stale.release();
    EXPECT_TRUE(isProgram(recompiled)) << "releasing the stale reference deleted the recompiled program (name "
                                       << recompiled << ", deleted name " << deleted << ")";

    // Later users share the recompiled program.
    SharedProgram later;
    ASSERT_TRUE(later.compile(sources));
    EXPECT_EQ(later.id(), recompiled);
    // Still before + 1: the recompiled program is shared, not compiled a second time.
    EXPECT_EQ(gl::programsCompiled(), before + 1);

    fresh.release();
    later.release();
    // Only fresh and later held the recompiled program, so releasing both deletes it even though
    // stale also held this name number.
    EXPECT_FALSE(isProgram(recompiled));
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
}

// A body with an undeclared name on its third line, assembled as an effect's main source.
constexpr const char* kBrokenBody =
    "void main() {\n"
    "  fragColor = vec4(1.0);\n"
    "  fragColor.r = notDeclaredAnywhere;\n"
    "}\n";

TEST_F(ProgramCacheGLTest, FailuresLogWhereTheyAreAndLeaveNoObjectBehind) {
    // An empty parameter set gives the preamble with no parameter uniforms, and its line count
    // feeds the locator.
    const ffgl::ParameterSet noParameters;  // the preamble without parameter uniforms
    const fx::AssembledSource assembled = fx::assembleSources(kBrokenBody, fx::AssemblyOptions{}).main;
    const int prefixLines = fx::fragmentPrefixLines(noParameters);
    const gl::ErrorLocator locator = [&](std::string_view log) {
        return fx::annotateShaderLog(assembled.fragments, prefixLines, log);
    };
    const ProgramSources good = trivialSources();

    struct Case {
        const char* name;
        ProgramSources sources;
        const char* prefix;
        const char* mustMention;  // empty: nothing to place
    };
    ProgramSources brokenFragment = good;
    // Built the same way an effect's fragment stage is: the assembled body completed with the
    // preamble.
    brokenFragment.fragment = fx::completeFragmentSource(assembled.text, noParameters);
    // A fragment stage without main compiles (another shader of the stage could supply it) and fails
    // only when linking.
    ProgramSources brokenLink = good;
    brokenLink.fragment =
        "#version 410 core\n"
        "out vec4 colour;\n"
        "void notMain() { colour = vec4(1.0); }\n"
        "// " +
        uniqueTag() + "\n";
    ProgramSources brokenVertex = good;
    // This vertex text has no tag, but the pair stays new because the fragment stage keeps good's
    // tag.
    brokenVertex.vertex = "#version 410 core\nvoid main() { gl_Position = undefinedPosition; }\n";
    const Case cases[] = {
        {"fragment compile error", brokenFragment, "Fragment Shader error: ", "[fragment 'body' line 3]"},
        {"link error", brokenLink, "Fragment Shader error: ", ""},
        {"vertex compile error", brokenVertex, "Vertex Shader error: ", ""},
    };

    // Each case takes a snapshot of live names and the counter, then captures stderr around the
    // compile so the report lines can be checked.
    for (const Case& c : cases) {
        const LiveNames before = liveNames();
        const unsigned long compiled = gl::programsCompiled();
        SharedProgram program;
        testing::internal::CaptureStderr();
        const bool ok = program.compile(c.sources, locator);
        const std::string errorOutput = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(program) << c.name;
        // A failed compile must leave the compile counter unchanged.
        EXPECT_EQ(gl::programsCompiled(), compiled) << c.name;
        std::vector<std::string> reports;
        // rfind with position 0 is a starts-with test. Exactly one line per failure must carry the
        // stage prefix.
        for (const std::string& line : linesOf(errorOutput))
            if (line.rfind(c.prefix, 0) == 0) reports.push_back(line);
        ASSERT_EQ(reports.size(), 1u) << c.name << ": expected one line starting \"" << c.prefix << "\" in:\n"
                                      << errorOutput;
        // An empty mustMention skips the placement check for cases where the locator has nothing
        // to place.
        if (*c.mustMention != '\0') {
            EXPECT_NE(reports[0].find(c.mustMention), std::string::npos)
                << c.name << ": the report does not place the error: " << reports[0];
        }
        // Equal snapshots mean the failed compile deleted every shader and program it created.
        const LiveNames after = liveNames();
        EXPECT_EQ(after.programs, before.programs)
            << c.name << ": programs before " << describe(before.programs) << "after " << describe(after.programs);
        EXPECT_EQ(after.shaders, before.shaders)
            << c.name << ": shaders before " << describe(before.shaders) << "after " << describe(after.shaders);
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << c.name;
    }
}

// The list is a function-local static, so it outlives each test and can be reached from a plain
// function pointer. collectHostLogLine appends each line it is given.
std::vector<std::string>& hostLogLines() {
    static std::vector<std::string> lines;
    return lines;
}
void collectHostLogLine(const char* line) { hostLogLines().push_back(line); }

// A host that handed over a log function sees the same failure line, with the plugin's name.
TEST_F(ProgramCacheGLTest, FailuresReachTheHostLogWhenTheHostGaveOne) {
    // Cleared first because the static list keeps lines from any earlier run.
    hostLogLines().clear();
    ProgramSources broken = trivialSources();
    broken.fragment =
        "#version 410 core\nout vec4 colour;\nvoid main() { colour = undefinedColour; }\n// " + uniqueTag() + "\n";
    // The callback is stored only around this compile and cleared after it, so other tests never
    // log into the list.
    ffgl::storeLogCallback(collectHostLogLine);
    SharedProgram program;
    testing::internal::CaptureStderr();
    // An empty locator: the report carries the driver's log without placement.
    EXPECT_FALSE(program.compile(broken, {}));
    const std::string errorOutput = testing::internal::GetCapturedStderr();
    ffgl::storeLogCallback(nullptr);
    ASSERT_EQ(hostLogLines().size(), 1u) << errorOutput;
    // The line must start with the plugin name followed by the same stage prefix that stderr gets.
    EXPECT_EQ(hostLogLines()[0].rfind("Qiv Nimbra: Fragment Shader error: ", 0), 0u) << hostLogLines()[0];
    EXPECT_NE(hostLogLines()[0].find("undefinedColour"), std::string::npos) << hostLogLines()[0];

    // Without a log function nothing is sent.
    SharedProgram again;
    // Appending changes the text, so this is a separate compile attempt rather than a repeat of
    // the first.
    broken.fragment += "// again\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(again.compile(broken, {}));
    // The captured output is discarded; only whether the host list grew matters here.
    testing::internal::GetCapturedStderr();
    // The callback was cleared, so the list must still hold only the first line.
    EXPECT_EQ(hostLogLines().size(), 1u);
}

TEST_F(ProgramCacheGLTest, MissingStageTextsFailAtOnce) {
    struct Case {
        const char* name;
        bool emptyVertex;
        bool emptyFragment;
    };
    const Case cases[] = {
        {"empty vertex text", true, false},
        {"empty fragment text without captured varyings", false, true},
    };
    // Each case empties one stage of otherwise valid sources.
    for (const Case& c : cases) {
        ProgramSources sources = trivialSources();
        if (c.emptyVertex) sources.vertex.clear();
        if (c.emptyFragment) sources.fragment.clear();
        const LiveNames before = liveNames();
        const unsigned long compiled = gl::programsCompiled();
        SharedProgram program;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(program.compile(sources)) << c.name;
        // Empty stderr shows the failure came before any driver compile that could produce a log.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "")
            << c.name << ": nothing was compiled, so nothing to report";
        EXPECT_FALSE(program) << c.name;
        EXPECT_EQ(gl::programsCompiled(), compiled) << c.name;
        // Uses LiveNames::operator==, which compares programs and shaders at once.
        EXPECT_TRUE(liveNames() == before) << c.name << ": GL objects were created";
    }
}

}  // namespace
