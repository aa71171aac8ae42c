// The performance log and the pass times on a real context: the log writes its line into a
// candidate folder with a GPU time read back from its timestamp ring, the pass times print a line
// of eight groups after 30 frames, and with both switches off a frame creates no query at all.
// The pass times also in several contexts that share nothing: each keeps its own queries. With the
// passes timed one by one, a line every frame names each planned pass once, in frame order.
#include "effects/nimbra/Nimbra.h"
#include "framework/PassTimes.h"
#include "framework/PerformanceLog.h"
#include "platform/Platform.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "support/TestTempFolder.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/HostGlContext.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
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
    const std::filesystem::path folder = qivtest::freshTempFolder("perf-log");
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
    ffglhost::HostGlContext& first = context();
    std::string error;
    ffglhost::HostFramebuffer firstTarget, secondTarget;
    ASSERT_TRUE(firstTarget.create(64, 48, error)) << error;
    const int firstQueries = qivtest::countLiveGlObjects().queries;
    std::unique_ptr<ffglhost::HostGlContext> second;
    ASSERT_NO_THROW(second = std::make_unique<ffglhost::HostGlContext>());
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
        std::unique_ptr<ffglhost::HostGlContext> gone;
        ASSERT_NO_THROW(gone = std::make_unique<ffglhost::HostGlContext>());
        gone->makeCurrent();
        ffglhost::HostFramebuffer target;
        ASSERT_TRUE(target.create(64, 48, error)) << error;
        for (int frame = 0; frame < 3; ++frame) timedFrame(times, target);
        target.release();
        EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    }
    std::unique_ptr<ffglhost::HostGlContext> next;
    ASSERT_NO_THROW(next = std::make_unique<ffglhost::HostGlContext>());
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

// The process's pass times switched on for one test (the groups unless told), their lines dropped
// or sent to `print`; as they were after.
class ProcessPassTimesOn {
public:
    explicit ProcessPassTimesOn(
        fx::PassTimesMode mode = fx::PassTimesMode::Groups,
        std::function<void(const std::string&)> print = [](const std::string&) {}) {
        fx::PassTimes::process().reconfigure(mode, std::move(print));
    }
    ~ProcessPassTimesOn() {
        fx::PassTimes::process().reconfigure(mWasMode, [](const std::string& line) {
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        });
    }
    ProcessPassTimesOn(const ProcessPassTimesOn&) = delete;
    ProcessPassTimesOn& operator=(const ProcessPassTimesOn&) = delete;

private:
    const fx::PassTimesMode mWasMode = fx::PassTimes::process().mode();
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
    ffglhost::HostGlContext& first = context();
    const int firstQueries = qivtest::countLiveGlObjects().queries;
    HostWindow inFirst, inSecond, inThird;
    inFirst.open();
    std::unique_ptr<ffglhost::HostGlContext> second;
    ASSERT_NO_THROW(second = std::make_unique<ffglhost::HostGlContext>());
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
    std::unique_ptr<ffglhost::HostGlContext> third;
    ASSERT_NO_THROW(third = std::make_unique<ffglhost::HostGlContext>());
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

// ---- The passes timed one by one ----

// "pass ms: NAME MS, NAME MS, ...\n" split into its names; a line of another form gives none.
std::vector<std::string> passNames(const std::string& line) {
    static const std::regex kItem(R"(([a-z][a-z -]*[a-z]) \d+\.\d{3})");
    const std::string prefix = "pass ms: ";
    if (line.rfind(prefix, 0) != 0 || line.empty() || line.back() != '\n') return {};
    std::vector<std::string> names;
    std::size_t at = prefix.size();
    const std::size_t end = line.size() - 1;
    while (at < end) {
        std::size_t comma = line.find(", ", at);
        if (comma == std::string::npos || comma > end) comma = end;
        std::smatch match;
        const std::string item = line.substr(at, comma - at);
        if (!std::regex_match(item, match, kItem)) return {};
        names.push_back(match[1].str());
        at = comma == end ? end : comma + 2;
    }
    return names;
}

void setParameter(fx::FXBase& effect, const char* name, float value) {
    const int index = effect.parameters().indexOf(name);
    ASSERT_GE(index, 0) << name;
    effect.parameters().setFromHost(static_cast<std::uint32_t>(index), value);
}

// A frame with debris and a frame without, and debris on again: each frame sends one line, which
// names every pass the frame's plan ran once, in frame order (the debris passes only when debris
// runs). Each pass's query is reused from frame to frame: the context holds one query object for
// every pass timed so far (GL counts a name as a query once it has been begun), none per frame.
TEST_F(PerformanceToolsGLTest, PassTimesNameEveryPlannedPassOnceInOrder) {
    std::vector<std::string> lines;
    ProcessPassTimesOn passTimes(fx::PassTimesMode::Passes,
                                 [&lines](const std::string& line) { lines.push_back(line); });
    const int queriesBefore = qivtest::countLiveGlObjects().queries;
    HostWindow window;
    window.open();
    struct Case {
        const char* name;
        float material;
        float debris;
        bool debrisRuns;
    };
    const Case cases[] = {
        {"Solid at Debris 1", 3.f, 1.f, true},
        {"Material None", 0.f, 1.f, false},
        {"Solid at Debris 0.5, on again", 3.f, 0.5f, true},
        {"Material None again", 0.f, 0.5f, false},
    };
    const std::vector<std::string> debrisPasses = {"debris simulation", "debris atlas", "debris render"};
    std::set<fx::Pass> timedSoFar;
    for (const Case& c : cases) {
        setParameter(window.effect, "Material", c.material);
        setParameter(window.effect, "Debris", c.debris);
        lines.clear();
        window.frame();
        EXPECT_EQ(ffglhost::takeGlErrorText(), "") << c.name;
        ASSERT_EQ(lines.size(), 1u) << c.name << ": one line a frame";
        std::vector<std::string> planned;
        for (fx::Pass pass : window.effect.passesRunLastFrame()) {
            planned.push_back(fx::describe(pass).name);
            timedSoFar.insert(pass);
        }
        EXPECT_EQ(passNames(lines[0]), planned) << c.name << ": " << lines[0];
        for (const std::string& debris : debrisPasses) {
            const bool named = std::find(planned.begin(), planned.end(), debris) != planned.end();
            EXPECT_EQ(named, c.debrisRuns) << c.name << ": " << debris;
        }
        EXPECT_NE(std::find(planned.begin(), planned.end(), "main"), planned.end()) << c.name;
        EXPECT_EQ(qivtest::countLiveGlObjects().queries - queriesBefore, static_cast<int>(timedSoFar.size()))
            << c.name << ": one query per pass timed so far";
    }
    window.close();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, queriesBefore) << "the instance's Clean deletes them";
}

// The two modes keep apart: in the passes mode a group's start times nothing, in the groups mode a
// pass's start times nothing, and a frame in which nothing began sends no line.
TEST_F(PerformanceToolsGLTest, PassTimesTimeOnlyWhatTheirModeNames) {
    ffglhost::HostFramebuffer target;
    std::string error;
    ASSERT_TRUE(target.create(64, 48, error)) << error;
    const int queriesBefore = qivtest::countLiveGlObjects().queries;
    std::vector<std::string> lines;
    fx::PassTimes passes(fx::PassTimesMode::Passes, [&lines](const std::string& line) { lines.push_back(line); });
    for (std::size_t g = 0; g < fx::kPassGroupCount; ++g) passes.begin(static_cast<fx::PassGroup>(g));
    passes.endFrame();
    EXPECT_TRUE(lines.empty()) << "groups in the passes mode: " << lines.front();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, queriesBefore) << "no query made for them";
    for (int frame = 0; frame < 3; ++frame) {
        passes.begin(fx::Pass::Mask);
        drawSomething(target);
        passes.begin(fx::Pass::Main);
        drawSomething(target);
        passes.begin(fx::Pass::Blit);
        passes.endFrame();
    }
    ASSERT_EQ(lines.size(), 3u) << "a line every frame";
    for (const std::string& line : lines)
        EXPECT_EQ(passNames(line), (std::vector<std::string>{"mask field", "main", "blit"})) << line;
    EXPECT_EQ(qivtest::countLiveGlObjects().queries - queriesBefore, 3) << "the three passes' queries, reused";
    passes.release();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, queriesBefore);

    std::vector<std::string> groupLines;
    fx::PassTimes groups(fx::PassTimesMode::Groups,
                         [&groupLines](const std::string& line) { groupLines.push_back(line); });
    for (int frame = 0; frame < 30; ++frame) {
        groups.begin(fx::Pass::Main);
        groups.endFrame();
    }
    EXPECT_TRUE(groupLines.empty()) << "passes in the groups mode: " << groupLines.front();
    EXPECT_EQ(qivtest::countLiveGlObjects().queries, queriesBefore) << "no query made for them";
    groups.release();
    target.release();
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
}

}  // namespace
