// The performance log and the pass times on a real context: the log writes its line into a
// candidate folder with a GPU time read back from its timestamp ring, the pass times print a line
// of eight groups after 30 frames, and with both switches off a frame creates no query at all.
// The pass times also in several contexts that share nothing: each keeps its own queries.
#include "effects/nimbra/Nimbra.h"
#include "framework/PassTimes.h"
#include "framework/PerformanceLog.h"
#include "platform/Platform.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/EglContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class PerformanceToolsGLTest : public qivtest::GlTest {};

// Some GPU work to time.
void drawSomething(ffglhost::HostFramebuffer& target) {
    target.clear(0.2f, 0.3f, 0.4f, 1.f);
    glFinish();
}

TEST_F(PerformanceToolsGLTest, TheLogWritesItsLineWithAGpuTimeIntoTheMarkedFolder) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qiv-perf-log-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "perf_on").put('\n');

    double now = 50.0;
    fx::PerfSwitch processSwitch;
    fx::PerfEnvironment environment = fx::systemPerfEnvironment();
    environment.now = [&now] { return now; };
    environment.perfVariableSet = [] { return false; };
    const std::string candidate = folder.string() + "/";
    environment.candidates = [candidate] { return std::vector<std::string>{"/nonexistent/QivFX/", candidate}; };
    fx::PerfMonitor monitor(environment, processSwitch);

    ffglhost::HostFramebuffer target;
    std::string error;
    ASSERT_TRUE(target.create(64, 48, error)) << error;
    for (int frame = 0; frame < 60 * 6; ++frame) {
        monitor.beginFrame();
        drawSomething(target);
        now += 0.004;
        monitor.endFrame(64, 48, 1.f);
        now += 1.0 / 60.0 - 0.004;
    }
    monitor.releaseGL();
    target.release();

    std::ifstream log(folder / "perf.log");
    ASSERT_TRUE(log.good()) << "no perf.log in the marked folder";
    std::string line;
    std::getline(log, line);
    const std::regex format(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Qiv Nimbra {11}64x48    scale 100%   (\d\d\.\d) fps  gpu +(\d+\.\d\d) ms \(max +\d+\.\d\d\)  cpu  4\.00 ms \(max  4\.00\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, format)) << line;
    EXPECT_NEAR(std::stod(match[1].str()), 60.0, 0.5) << "frames per second of the window: " << line;
    EXPECT_GE(std::stod(match[2].str()), 0.0) << "a GPU time was read back: " << line;
    std::string second;
    EXPECT_FALSE(std::getline(log, second)) << "one line per 5 s window";
    std::filesystem::remove_all(folder);
}

TEST_F(PerformanceToolsGLTest, PassTimesPrintEightGroupsEveryThirtyFrames) {
    std::vector<std::string> lines;
    fx::PassTimes times(true, [&lines](const std::string& line) { lines.push_back(line); });
    ffglhost::HostFramebuffer target;
    std::string error;
    ASSERT_TRUE(target.create(64, 48, error)) << error;
    for (int frame = 0; frame < 61; ++frame) {
        for (std::size_t g = 0; g < fx::kPassGroupCount; ++g) {
            times.begin(static_cast<fx::PassGroup>(g));
            if (g == 5) drawSomething(target);
        }
        times.endFrame();
        if (frame == 28) {
            EXPECT_TRUE(lines.empty()) << "not before 30 frames";
        }
    }
    times.release();
    target.release();
    ASSERT_EQ(lines.size(), 2u) << "after frames 30 and 60";
    const std::regex format(
        R"(passes ms: stab \d+\.\d{3} fields \d+\.\d{3} hist \d+\.\d{3} pre \d+\.\d{3} state \d+\.\d{3} main \d+\.\d{3} blit \d+\.\d{3} debris \d+\.\d{3}\n)");
    EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
}

// A host that times its own call with an elapsed-time query: the pass times stay out of its way
// (such queries cannot nest) instead of raising a GL error.
TEST_F(PerformanceToolsGLTest, PassTimesSkipAFrameTheHostIsTiming) {
    std::vector<std::string> lines;
    fx::PassTimes times(true, [&lines](const std::string& line) { lines.push_back(line); });
    GLuint hostQuery = 0;
    glGenQueries(1, &hostQuery);
    for (int frame = 0; frame < 30; ++frame) {
        glBeginQuery(GL_TIME_ELAPSED, hostQuery);
        for (std::size_t g = 0; g < fx::kPassGroupCount; ++g) times.begin(static_cast<fx::PassGroup>(g));
        times.endFrame();
        glEndQuery(GL_TIME_ELAPSED);
    }
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    EXPECT_TRUE(lines.empty()) << "no frame was timed";
    times.release();
    glDeleteQueries(1, &hostQuery);
}

TEST_F(PerformanceToolsGLTest, WithBothSwitchesOffAFrameMakesNoQuery) {
    if (fx::PassTimes::process().enabled()) GTEST_SKIP() << "FX_PASS_TIMES is set for this process";
    nimbra::Nimbra effect;
    ffglhost::HostFramebuffer target;
    ffglhost::InputTexture input;
    std::string error;
    ASSERT_TRUE(target.create(64, 48, error)) << error;
    ASSERT_TRUE(input.upload(ffglhost::renderDancer(64, 48, 3, 30.0), 0, error)) << error;
    ASSERT_EQ(effect.InitGL({0, 0, 64, 48}), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, 64, 48);
    ffgl::FFGLTextureStruct record = input.record();
    ffgl::FFGLTextureStruct* inputs[] = {&record};
    ffgl::ProcessOpenGLStruct frame{1, inputs, target.framebuffer()};
    const int before = qivtest::countLiveGlObjects().queries;
    for (int i = 0; i < 3; ++i) {
        effect.setHostTime(i / 30.0);
        ASSERT_EQ(effect.ProcessOpenGL(frame), ffgl::kSuccess);
    }
    // (A "perf_on" marker in this machine's own Documents/QivFX folder would switch the log on.)
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, before);
    effect.DeInitGL();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    input.release();
    target.release();
}

// ---- Pass times with contexts that share nothing, as two host windows (or two hosts) have ----

const std::regex kPassTimesLine(
    R"(passes ms: stab \d+\.\d{3} fields \d+\.\d{3} hist \d+\.\d{3} pre \d+\.\d{3} state \d+\.\d{3} main \d+\.\d{3} blit \d+\.\d{3} debris \d+\.\d{3}\n)");

// Every group of one frame, with some GPU work in the main group.
void timedFrame(fx::PassTimes& times, ffglhost::HostFramebuffer& target) {
    for (std::size_t g = 0; g < fx::kPassGroupCount; ++g) {
        times.begin(static_cast<fx::PassGroup>(g));
        if (static_cast<fx::PassGroup>(g) == fx::PassGroup::Main) drawSomething(target);
    }
    times.endFrame();
}

TEST_F(PerformanceToolsGLTest, PassTimesKeepTheirQueriesPerContext) {
    std::vector<std::string> lines;
    fx::PassTimes times(true, [&lines](const std::string& line) { lines.push_back(line); });
    ffglhost::EglContext& first = context();
    std::string error;
    ffglhost::HostFramebuffer firstTarget, secondTarget;
    ASSERT_TRUE(firstTarget.create(64, 48, error)) << error;
    const int firstQueries = qivtest::countLiveGlObjects().queries;
    std::unique_ptr<ffglhost::EglContext> second;
    ASSERT_NO_THROW(second = std::make_unique<ffglhost::EglContext>());
    second->makeCurrent();
    ASSERT_TRUE(secondTarget.create(64, 48, error)) << error;

    // Frames alternate between the contexts: neither may see the other's query names.
    for (int frame = 0; frame < 30; ++frame) {
        first.makeCurrent();
        timedFrame(times, firstTarget);
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "first context, frame " << frame;
        second->makeCurrent();
        timedFrame(times, secondTarget);
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "second context, frame " << frame;
    }
    ASSERT_EQ(lines.size(), 2u) << "a line from each context after its 30th frame";
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kPassTimesLine)) << line;

    // Releasing in the second context deletes its queries only; then that context goes away.
    times.release();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, 0) << "the second context's queries are deleted";
    secondTarget.release();
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    second.reset();

    first.makeCurrent();
    for (int frame = 0; frame < 30; ++frame) timedFrame(times, firstTarget);
    EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "the first context after the second is gone";
    ASSERT_EQ(lines.size(), 3u) << "the first context's next 30 frames";
    EXPECT_TRUE(std::regex_match(lines[2], kPassTimesLine)) << lines[2];
    times.release();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, firstQueries) << "the first context's queries are deleted";
    firstTarget.release();
}

// A host that destroys a context without de-instantiating first, then makes another that comes
// back under the same handle (forced here): the gone context's names are neither used nor deleted
// in the new one, which times with names of its own.
TEST_F(PerformanceToolsGLTest, PassTimesForgetTheNamesOfAContextGoneUnreleased) {
    std::vector<std::string> lines;
    fx::PassTimes times(
        true, [&lines](const std::string& line) { lines.push_back(line); }, [] { return platform::ContextKey{1}; });
    std::string error;
    {
        std::unique_ptr<ffglhost::EglContext> gone;
        ASSERT_NO_THROW(gone = std::make_unique<ffglhost::EglContext>());
        gone->makeCurrent();
        ffglhost::HostFramebuffer target;
        ASSERT_TRUE(target.create(64, 48, error)) << error;
        for (int frame = 0; frame < 3; ++frame) timedFrame(times, target);
        target.release();
        EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    }
    std::unique_ptr<ffglhost::EglContext> next;
    ASSERT_NO_THROW(next = std::make_unique<ffglhost::EglContext>());
    next->makeCurrent();
    ffglhost::HostFramebuffer target;
    ASSERT_TRUE(target.create(64, 48, error)) << error;
    for (int frame = 0; frame < 30; ++frame) {
        timedFrame(times, target);
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "frame " << frame << " in the new context";
    }
    EXPECT_EQ(lines.size(), 1u);
    times.release();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, 0) << "the new context's own names are deleted";
    target.release();
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    next.reset();
    context().makeCurrent();
}

// The process's pass times switched on for one test, their lines dropped; as they were after.
class ProcessPassTimesOn {
public:
    ProcessPassTimesOn() {
        fx::PassTimes::process().reconfigure(true, [](const std::string&) {});
    }
    ~ProcessPassTimesOn() {
        fx::PassTimes::process().reconfigure(mWasOn, [](const std::string& line) {
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        });
    }
    ProcessPassTimesOn(const ProcessPassTimesOn&) = delete;
    ProcessPassTimesOn& operator=(const ProcessPassTimesOn&) = delete;

private:
    const bool mWasOn = fx::PassTimes::process().enabled();
};

// What a host window holds in its own context: a target, an input and one effect instance.
struct HostWindow {
    ffglhost::HostFramebuffer target;
    ffglhost::InputTexture input;
    nimbra::Nimbra effect;
    int frames = 0;

    void open() {
        std::string error;
        ASSERT_TRUE(target.create(64, 48, error)) << error;
        ASSERT_TRUE(input.upload(ffglhost::renderDancer(64, 48, 3, 30.0), 0, error)) << error;
        ASSERT_EQ(effect.InitGL({0, 0, 64, 48}), ffgl::kSuccess);
    }
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, 64, 48);
        ffgl::FFGLTextureStruct record = input.record();
        ffgl::FFGLTextureStruct* inputs[] = {&record};
        ffgl::ProcessOpenGLStruct process{1, inputs, target.framebuffer()};
        effect.setHostTime(frames++ / 30.0);
        EXPECT_EQ(effect.ProcessOpenGL(process), ffgl::kSuccess);
    }
    void close() {
        effect.DeInitGL();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        input.release();
        target.release();
    }
};

// Instances of the effect in contexts that share nothing, one of them made after another is gone,
// with the pass times on: no GL error in any of them, each context times its frames with queries of
// its own, and each instance's DeInitGL takes them with it. (A frame of the effect costs a quarter
// of a second here, so the lines of 30 frames are left to the test above.)
TEST_F(PerformanceToolsGLTest, EffectsInContextsThatShareNothingTimeTheirPassesApart) {
    ProcessPassTimesOn passTimes;
    const int passQueries = static_cast<int>(fx::kPassGroupCount);
    ffglhost::EglContext& first = context();
    const int firstQueries = qivtest::countLiveGlObjects().queries;
    HostWindow inFirst, inSecond, inThird;
    inFirst.open();
    std::unique_ptr<ffglhost::EglContext> second;
    ASSERT_NO_THROW(second = std::make_unique<ffglhost::EglContext>());
    second->makeCurrent();
    inSecond.open();
    for (int frame = 0; frame < 2; ++frame) {
        first.makeCurrent();
        inFirst.frame();
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "first context, frame " << frame;
        second->makeCurrent();
        inSecond.frame();
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "second context, frame " << frame;
    }
    EXPECT_GE(qivtest::countLiveGlObjects().queries, passQueries) << "the second context times with its own queries";
    inSecond.close();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, 0) << "the second context keeps no query";
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    second.reset();

    // A context made after the second is gone (it may well come back under the same handle).
    std::unique_ptr<ffglhost::EglContext> third;
    ASSERT_NO_THROW(third = std::make_unique<ffglhost::EglContext>());
    third->makeCurrent();
    inThird.open();
    for (int frame = 0; frame < 2; ++frame) inThird.frame();
    EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "the context made after the second is gone";
    EXPECT_GE(qivtest::countLiveGlObjects().queries, passQueries) << "the third context times with its own queries";
    inThird.close();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, 0) << "the third context keeps no query";
    third.reset();

    first.makeCurrent();
    inFirst.frame();
    EXPECT_EQ(ffglhost::takeGlErrorText(), "") << "the first context after the others are gone";
    inFirst.close();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, firstQueries) << "the first context keeps no query";
}

}  // namespace
