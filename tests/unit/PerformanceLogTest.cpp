// The performance log and pass-times logic without GL: candidate folders, the switch and its
// timing on an injected clock and file system, the window arithmetic and the line formats, and the
// log on a real temporary folder (the folder it makes, the one line it reports when it cannot write).
#include "framework/PassTimes.h"
#include "framework/PerformanceLog.h"
#include "platform/Diagnostics.h"
#include "platform/Platform.h"
#include "support/TestTempFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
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

// A little world: a clock, a file system of marker paths and the lines written per file, with the
// times of every scan and every line.
struct World {
    double now = 100.0;
    bool perfVariable = false;
    std::vector<std::string> candidates = {"/docs/QivFX/", "/home/Documents/QivFX/"};
    std::set<std::string> files;
    std::map<std::string, std::vector<std::string>> written;
    int scans = 0;
    std::vector<double> scanTimes, lineTimes;
    std::set<std::string> foldersMade;
    std::vector<std::string> reports;
    std::deque<double> gpuSamples;
    fx::PerfSwitch processSwitch;

    fx::PerfEnvironment environment() {
        fx::PerfEnvironment e;
        e.now = [this] { return now; };
        e.perfVariableSet = [this] { return perfVariable; };
        e.candidates = [this] {
            ++scans;
            scanTimes.push_back(now);
            return candidates;
        };
        e.exists = [this](const std::string& path) { return files.count(path) > 0; };
        e.append = [this](const std::string& path, const std::string& text) {
            written[path].push_back(text);
            lineTimes.push_back(now);
            return true;
        };
        e.makeFolder = [this](const std::string& path) {
            foldersMade.insert(path);
            return true;
        };
        e.report = [this](const std::string& line) { reports.push_back(line); };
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
    EXPECT_TRUE(world.foldersMade.empty()) << "the log off makes no folder";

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
    EXPECT_TRUE(world.foldersMade.empty()) << "a marker's folder is there already";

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
        // The folder nobody made for a marker is made; with no candidate there is none to make.
        EXPECT_EQ(world.foldersMade, withCandidates ? std::set<std::string>{"/docs/QivFX/"} : std::set<std::string>{})
            << withCandidates;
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

TEST(PerformanceLog, LinesEveryFiveSecondsScansEveryThree) {
    // Frames at 60 fps: each event comes at the first frame at or after its due time, so the gaps
    // between events are the period, give or take one frame.
    struct Case {
        const char* name;
        std::vector<double> World::*times;
        double firstAfter;  // seconds from the first frame
        double period;
        std::size_t count;  // in 20.5 s
    };
    const Case cases[] = {
        {"a log line every 5 s, the first 5 s after switching on", &World::lineTimes, 5.0, 5.0, 4},
        {"a scan for the switch every 3 s, the first at the first frame", &World::scanTimes, 0.0, 3.0, 7},
    };
    const double frame = 1.0 / 60.0, slack = 1e-6;
    for (const Case& c : cases) {
        World world;
        world.perfVariable = true;
        const double start = world.now;
        auto monitor = world.monitor();
        world.run(*monitor, 20.5);
        const std::vector<double>& times = world.*c.times;
        EXPECT_EQ(times.size(), c.count) << c.name;
        if (times.empty()) continue;
        EXPECT_GE(times[0] - start, c.firstAfter - slack) << c.name;
        EXPECT_LE(times[0] - start, c.firstAfter + frame + slack) << c.name;
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], c.period - slack) << c.name << ", event " << i;
            EXPECT_LE(times[i] - times[i - 1], c.period + frame + slack) << c.name << ", event " << i;
        }
    }
}

// Lines the plugin's diagnostics sent to the host's log during a test.
std::vector<std::string>& diagnostics() {
    static std::vector<std::string> lines;
    return lines;
}
void collectDiagnostic(const char* line) { diagnostics().emplace_back(line); }

// A folder of its own under the system's temporary folder for a home folder, removed at the end.
struct TemporaryHome {
    std::filesystem::path path;
    TemporaryHome() {
        static int count = 0;
        path = qivtest::freshTempFolder("perf-home-" + std::to_string(++count));
    }
    ~TemporaryHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// FX_PERF on a real file system whose Documents folder has no QivFX folder: the log makes the
// folder and writes there, or, when it cannot write, says so once per process in the host's log.
TEST(PerformanceLog, TheVariableAloneMakesTheFolderOrSaysOnceWhyThereIsNoLog) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& documents)> prepare;
        std::size_t lines;     // in perf.log after 12 s of two instances
        const char* reported;  // what the one diagnostic line says; null: no line at all
    };
    const Case cases[] = {
        {"Documents without QivFX", [](const auto& documents) { std::filesystem::create_directories(documents); }, 4,
         nullptr},
        {"Documents is a file, so QivFX cannot be made",
         [](const auto& documents) { std::ofstream(documents).put('\n'); }, 0, "cannot make the folder"},
        {"perf.log is a folder, so it cannot be opened",
         [](const auto& documents) { std::filesystem::create_directories(documents / "QivFX" / "perf.log"); }, 0,
         "cannot open"},
    };
    for (const Case& c : cases) {
        TemporaryHome home;
        const std::filesystem::path documents = home.path / "Documents";
        c.prepare(documents);
        World world;
        fx::PerfEnvironment environment = fx::systemPerfEnvironment();
        environment.now = [&world] { return world.now; };
        environment.perfVariableSet = [] { return true; };
        // The folders the process would look in with this home folder.
        environment.candidates = [&] {
            return fx::perfFolderCandidates(documents.string(), {home.path.string()}, platform::folderSeparator());
        };
        fx::PerfMonitor first(environment, world.processSwitch, std::make_unique<ScriptedGpuTimer>(&world.gpuSamples));
        fx::PerfMonitor second(environment, world.processSwitch, std::make_unique<ScriptedGpuTimer>(&world.gpuSamples));

        diagnostics().clear();
        platform::setDiagnosticSink(collectDiagnostic);
        for (int i = 0; i < 12 * 60; ++i) {
            first.beginFrame();
            second.beginFrame();
            world.now += 0.002;
            first.endFrame(64, 48, 1.f);
            second.endFrame(64, 48, 1.f);
            world.now += 1.0 / 60.0 - 0.002;
        }
        platform::setDiagnosticSink(nullptr);

        const std::filesystem::path log = documents / "QivFX" / "perf.log";
        std::size_t lines = 0;
        if (std::filesystem::is_regular_file(log)) {
            std::ifstream file(log);
            for (std::string line; std::getline(file, line);) ++lines;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        if (c.reported == nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(documents / "QivFX")) << c.name;
            EXPECT_TRUE(diagnostics().empty()) << c.name << ": " << diagnostics().front();
            continue;
        }
        ASSERT_EQ(diagnostics().size(), 1u) << c.name << ": once for the process, not per instance or window";
        EXPECT_NE(diagnostics()[0].find(c.reported), std::string::npos) << c.name << ": " << diagnostics()[0];
        EXPECT_NE(diagnostics()[0].find((documents / "QivFX").string()), std::string::npos)
            << c.name << ": the line names where the log was to go: " << diagnostics()[0];
    }
}

TEST(PassTimes, LineFormat) {
    std::array<double, fx::kPassGroupCount> sums{};
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] = 30.0 * static_cast<double>(i + 1) / 1000.0;
    EXPECT_EQ(
        fx::formatPassTimesLine(sums, 30),
        "passes ms: stab 0.001 fields 0.002 hist 0.003 pre 0.004 state 0.005 main 0.006 blit 0.007 debris 0.008\n");
}

// Each line is the mean of its own 30 frames: the sums start from zero after every line.
TEST(PassTimes, EachLineIsTheMeanOfItsOwnThirtyFrames) {
    fx::PassTimeSums sums;
    std::vector<std::string> lines;
    for (int frame = 0; frame < 90; ++frame) {
        // 1 ms in each group in the first 30 frames, 2 ms in the next 30, 4 ms in the last 30.
        std::array<double, fx::kPassGroupCount> ms{};
        ms.fill(static_cast<double>(1 << (frame / 30)));
        if (std::optional<std::string> line = sums.addFrame(ms)) {
            EXPECT_EQ(frame % 30, 29) << "a line after every 30th frame only";
            lines.push_back(*line);
        }
    }
    const std::vector<std::string> expected = {
        "passes ms: stab 1.000 fields 1.000 hist 1.000 pre 1.000 state 1.000 main 1.000 blit 1.000 debris 1.000\n",
        "passes ms: stab 2.000 fields 2.000 hist 2.000 pre 2.000 state 2.000 main 2.000 blit 2.000 debris 2.000\n",
        "passes ms: stab 4.000 fields 4.000 hist 4.000 pre 4.000 state 4.000 main 4.000 blit 4.000 debris 4.000\n",
    };
    EXPECT_EQ(lines, expected);
}

// FX_PASS_TIMES's value picks the mode: unset nothing, "passes" each pass, anything else the groups
// (as any value did before the passes could be timed).
TEST(PassTimes, TheSwitchPicksTheMode) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        fx::PassTimesMode mode;
    };
    const Case cases[] = {
        {"unset", std::nullopt, fx::PassTimesMode::Off},
        {"1", std::string("1"), fx::PassTimesMode::Groups},
        {"empty", std::string(""), fx::PassTimesMode::Groups},
        {"groups", std::string("groups"), fx::PassTimesMode::Groups},
        {"passes", std::string("passes"), fx::PassTimesMode::Passes},
        {"Passes, not the exact word", std::string("Passes"), fx::PassTimesMode::Groups},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::passTimesModeFor(c.value), c.mode) << c.name;
}

TEST(PassTimes, PassLineFormat) {
    struct Case {
        const char* name;
        std::vector<fx::PassTime> times;
        const char* line;
    };
    const Case cases[] = {
        {"none", {}, "pass ms:\n"},
        {"one", {{fx::Pass::Main, 1.5}}, "pass ms: main 1.500\n"},
        {"names with spaces and hyphens, rounded to microseconds",
         {{fx::Pass::Stabilise, 0.0004}, {fx::Pass::InertiaLowPass, 12.3456}, {fx::Pass::DebrisRender, 250.0}},
         "pass ms: input stabilisation 0.000, inertia low-pass 12.346, debris render 250.000\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::formatPassLine(c.times), c.line) << c.name;
}

// No record name holds the comma that separates the passes of a line.
TEST(PassTimes, NoPassNameHoldsTheSeparator) {
    for (const fx::PassRecord& record : fx::passRecords())
        EXPECT_EQ(std::string(record.name).find(','), std::string::npos) << record.name;
}

}  // namespace
