// The performance log and pass-times logic without GL: candidate folders, the switch and its
// timing on an injected clock and file system, the window arithmetic and the line formats.
#include "framework/PassTimes.h"
#include "framework/PerformanceLog.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using fx::PerfMonitor;

// A GPU timer whose frame times the test hands in.
class ScriptedGpuTimer : public fx::FrameGpuTimer {
public:
    explicit ScriptedGpuTimer(std::deque<double>* samples) : mSamples(samples) {}
    void collect(const std::function<void(double)>& frameMs) override {
        while (!mSamples->empty()) {
            frameMs(mSamples->front());
            mSamples->pop_front();
        }
    }
    bool start() override { return true; }
    void end() override {}
    void release() override {}

private:
    std::deque<double>* mSamples;
};

// A little world: a clock, a file system of marker paths and the lines written per file.
struct World {
    double now = 100.0;
    bool perfVariable = false;
    std::vector<std::string> candidates = {"/docs/QivFX/", "/home/Documents/QivFX/"};
    std::set<std::string> files;
    std::map<std::string, std::vector<std::string>> written;
    int scans = 0;
    std::deque<double> gpuSamples;
    fx::PerfSwitch processSwitch;

    fx::PerfEnvironment environment() {
        fx::PerfEnvironment e;
        e.now = [this] { return now; };
        e.perfVariableSet = [this] { return perfVariable; };
        e.candidates = [this] {
            ++scans;
            return candidates;
        };
        e.exists = [this](const std::string& path) { return files.count(path) > 0; };
        e.append = [this](const std::string& path, const std::string& text) {
            written[path].push_back(text);
            return true;
        };
        e.timeStamp = [] { return std::string("2026-12-13 21:00:00"); };
        e.pluginName = "Qiv Nimbra";
        return e;
    }
    std::unique_ptr<PerfMonitor> monitor() {
        return std::make_unique<PerfMonitor>(environment(), processSwitch,
                                             std::make_unique<ScriptedGpuTimer>(&gpuSamples));
    }
    // Frames at 60 fps for `seconds`, each taking 2 ms on the CPU.
    void run(PerfMonitor& m, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
            m.beginFrame();
            now += 0.002;
            m.endFrame(1920, 1080, 0.75f);
            now += 1.0 / 60.0 - 0.002;
        }
    }
};

TEST(PerformanceLog, LineFormat) {
    EXPECT_EQ(fx::formatPerfLine("2026-12-13 21:00:00", "Qiv Nimbra", 1920, 1080, 0.75f, 59.94, 3.456, 7.0, 1.5, 2.25),
              "2026-12-13 21:00:00  Qiv Nimbra         1920x1080  scale  75%   59.9 fps  gpu   3.46 ms (max   7.00)"
              "  cpu  1.50 ms (max  2.25)\n");
    EXPECT_EQ(fx::formatPerfLine("t", "", 64, 48, 1.f, 0.0, -1.0, 0.0, 0.0, 0.0),
              "t                       64x48    scale 100%    0.0 fps  gpu  -1.00 ms (max   0.00)  cpu  0.00 ms (max  "
              "0.00)\n");
    EXPECT_EQ(fx::formatPerfLine("t", "AVeryLongPluginNameIndeed", 1, 1, 1.f, 0, 0, 0, 0, 0).substr(3, 16),
              "AVeryLongPluginN")
        << "at most 16 characters";
}

TEST(PerformanceLog, CandidateFolders) {
    struct Case {
        const char* name;
        std::string documents;
        std::vector<std::optional<std::string>> roots;
        char separator;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Windows, all sources, duplicates kept",
         "C:\\Users\\a\\Documents",
         {std::string("D:\\OneDrive"), std::string("C:\\Users\\a"), std::string("C:\\Users\\Public")},
         '\\',
         {"C:\\Users\\a\\Documents\\QivFX\\", "D:\\OneDrive\\Documents\\QivFX\\", "C:\\Users\\a\\Documents\\QivFX\\",
          "C:\\Users\\Public\\Documents\\QivFX\\"}},
        {"missing and empty sources left out",
         "",
         {std::nullopt, std::string(""), std::string("C:\\P")},
         '\\',
         {"C:\\P\\Documents\\QivFX\\"}},
        {"POSIX: Documents, then the home folder",
         "/home/a/Documents",
         {std::string("/home/a")},
         '/',
         {"/home/a/Documents/QivFX/", "/home/a/Documents/QivFX/"}},
        {"nothing at all", "", {}, '/', {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fx::perfFolderCandidates(c.documents, c.roots, c.separator), c.expected) << c.name;
}

TEST(PerformanceLog, AMarkerSwitchesTheLogOnAndOffWithinSixSeconds) {
    World world;
    auto monitor = world.monitor();
    world.run(*monitor, 2.0);
    EXPECT_FALSE(monitor->active());
    EXPECT_TRUE(world.written.empty());

    // A marker in the second candidate; later one in the first too, which then wins.
    world.files.insert("/home/Documents/QivFX/perf_on");
    const double markedAt = world.now;
    while (!monitor->active() && world.now < markedAt + 10.0) world.run(*monitor, 0.1);
    EXPECT_LE(world.now - markedAt, 6.0 + 0.1) << "on within 6 s";
    world.run(*monitor, 5.5);
    ASSERT_EQ(world.written.count("/home/Documents/QivFX/perf.log"), 1u) << "the first line 5 s after switching on";
    world.files.insert("/docs/QivFX/perf_on");
    world.run(*monitor, 12.0);
    EXPECT_TRUE(world.written.count("/docs/QivFX/perf.log")) << "the first candidate with a marker gets the log";

    // Removing the markers stops it; the unfinished window is never written.
    world.files.clear();
    const double removedAt = world.now;
    while (monitor->active() && world.now < removedAt + 10.0) world.run(*monitor, 0.1);
    EXPECT_LE(world.now - removedAt, 6.0 + 0.1) << "off within 6 s";
    std::size_t lines = 0;
    for (const auto& entry : world.written) lines += entry.second.size();
    world.run(*monitor, 20.0);
    std::size_t after = 0;
    for (const auto& entry : world.written) after += entry.second.size();
    EXPECT_EQ(after, lines);
}

TEST(PerformanceLog, TheVariableAloneLogsIntoTheFirstCandidateOrTheCurrentFolder) {
    for (const bool withCandidates : {true, false}) {
        World world;
        world.perfVariable = true;  // FX_PERF with any value, 0 included
        if (!withCandidates) world.candidates.clear();
        auto monitor = world.monitor();
        world.run(*monitor, 5.5);
        const std::string expected = withCandidates ? "/docs/QivFX/perf.log" : "perf.log";
        ASSERT_EQ(world.written.size(), 1u) << withCandidates;
        EXPECT_EQ(world.written.begin()->first, expected);
    }
}

TEST(PerformanceLog, OneWindowLine) {
    World world;
    world.perfVariable = true;
    auto monitor = world.monitor();
    monitor->beginFrame();  // switches on: the window starts here, this frame counts
    world.gpuSamples = {4.0, 6.0};
    world.now += 0.003;
    monitor->endFrame(1920, 1080, 0.75f);
    // One more frame that begins but never ends (an abandoned frame) does not count.
    world.now += 1.0;
    monitor->beginFrame();
    world.now = 100.0 + 5.0;
    monitor->beginFrame();
    world.now += 0.001;
    monitor->endFrame(1920, 1080, 0.75f);
    ASSERT_EQ(world.written["/docs/QivFX/perf.log"].size(), 1u);
    // Two frames in 5.001 s; GPU 4 and 6 ms; CPU 3 and 1 ms.
    EXPECT_EQ(
        world.written["/docs/QivFX/perf.log"][0],
        fx::formatPerfLine("2026-12-13 21:00:00", "Qiv Nimbra", 1920, 1080, 0.75f, 2.0 / 5.001, 5.0, 6.0, 2.0, 3.0));
    // The next window with no GPU time read back shows -1.00 and a maximum of 0.00.
    world.now += 5.0;
    monitor->beginFrame();
    world.now += 0.002;
    monitor->endFrame(64, 48, 1.f);
    ASSERT_EQ(world.written["/docs/QivFX/perf.log"].size(), 2u);
    EXPECT_NE(world.written["/docs/QivFX/perf.log"][1].find("gpu  -1.00 ms (max   0.00)"), std::string::npos)
        << world.written["/docs/QivFX/perf.log"][1];
}

TEST(PerformanceLog, InstancesShareOneScanEveryThreeSeconds) {
    World world;
    auto first = world.monitor();
    auto second = world.monitor();
    for (int i = 0; i < 60 * 9; ++i) {
        first->beginFrame();
        second->beginFrame();
        first->endFrame(64, 48, 1.f);
        second->endFrame(64, 48, 1.f);
        world.now += 1.0 / 60.0;
    }
    EXPECT_LE(world.scans, 4) << "9 s of two instances: one scan per 3 s for the process";
}

TEST(PassTimes, LineFormat) {
    std::array<double, fx::kPassGroupCount> sums{};
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] = 30.0 * static_cast<double>(i + 1) / 1000.0;
    EXPECT_EQ(
        fx::formatPassTimesLine(sums, 30),
        "passes ms: stab 0.001 fields 0.002 hist 0.003 pre 0.004 state 0.005 main 0.006 blit 0.007 debris 0.008\n");
}

}  // namespace
