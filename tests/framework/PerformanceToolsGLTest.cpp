// The performance log and the pass times on a real context: the log writes its line into a
// candidate folder with a GPU time read back from its timestamp ring, the pass times print a line
// of eight groups after 30 frames, and with both switches off a frame creates no query at all.
#include "effects/nimbra/Nimbra.h"
#include "framework/PassTimes.h"
#include "framework/PerformanceLog.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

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

}  // namespace
