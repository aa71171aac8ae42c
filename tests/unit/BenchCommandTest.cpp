// The bench's arithmetic and output without GL: percentiles by nearest rank, the text and JSON,
// and the plugin's per-pass lines read back and gathered into a table.
#include "tools/ffgl-host/BenchCommand.h"

#include "framework/PassTimes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BenchCommand, PercentilesByNearestRank) {
    struct Case {
        const char* name;
        std::vector<double> samples;
        double fraction;
        double expected;
    };
    const Case cases[] = {
        {"none", {}, 0.5, 0.0},
        {"one", {7.0}, 0.9, 7.0},
        {"median of an odd count, unsorted", {5.0, 1.0, 3.0}, 0.5, 3.0},
        {"median of an even count is the lower middle", {4.0, 1.0, 3.0, 2.0}, 0.5, 2.0},
        {"p90 of ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.9, 9.0},
        {"p90 of eleven", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0.9, 10.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ffglhost::percentile(c.samples, c.fraction), c.expected) << c.name;
}

TEST(BenchCommand, ReportsAgainstTheCopy) {
    ffglhost::BenchJob job;
    job.width = 1280;
    job.height = 720;
    ffglhost::BenchResult result;
    result.frameMedianMs = 12.0;
    result.frameP90Ms = 14.0;
    result.gpuMedianMs = 11.0;
    result.gpuP90Ms = 13.5;
    result.copyMedianMs = 0.5;
    const std::string text = ffglhost::formatBenchResult(job, result);
    EXPECT_NE(text.find("frame  median   12.000 ms  p90   14.000 ms"), std::string::npos) << text;
    EXPECT_NE(text.find("frame / copy  24.0"), std::string::npos) << text;
    const std::string json = ffglhost::formatBenchJson(job, result);
    EXPECT_NE(json.find("\"frame_ms\": {\"median\": 12.0000, \"p90\": 14.0000}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"frame_to_copy\": 24.000"), std::string::npos) << json;
    std::string error;
    job.pluginPath = "x.so";
    job.frames = 0;
    EXPECT_FALSE(ffglhost::validateBenchJob(job, error));
}

std::string describe(const std::vector<ffglhost::PassSample>& samples) {
    std::string text;
    for (const ffglhost::PassSample& sample : samples)
        text += "[" + sample.name + "=" + std::to_string(sample.ms) + "]";
    return text;
}

TEST(BenchCommand, ReadsPassLines) {
    using Samples = std::vector<ffglhost::PassSample>;
    struct Case {
        const char* name;
        const char* line;
        bool read;
        Samples samples;
    };
    const Case cases[] = {
        {"one pass", "pass ms: main 1.500\n", true, {{"main", 1.5}}},
        {"names with spaces, no line break",
         "pass ms: input stabilisation 0.041, inertia low-pass 32.181",
         true,
         {{"input stabilisation", 0.041}, {"inertia low-pass", 32.181}}},
        {"after the plugin's name, as a host log has it",
         "Qiv Nimbra: pass ms: mask field 1.929, main 0.233",
         true,
         {{"mask field", 1.929}, {"main", 0.233}}},
        {"no pass", "pass ms:\n", true, {}},
        {"the groups' line", "passes ms: stab 0.001 fields 0.002\n", false, {}},
        {"another log line", "Qiv Nimbra: no input texture", false, {}},
        {"a pass without a time", "pass ms: main, blit 0.100", false, {}},
        {"a time that is not a number", "pass ms: main 1.5x", false, {}},
        {"a negative time", "pass ms: main -1.000", false, {}},
        {"a time without a name", "pass ms:  1.000", false, {}},
        {"an empty item", "pass ms: main 1.000,, blit 0.100", false, {}},
    };
    for (const Case& c : cases) {
        Samples samples = {{"left over", 9.0}};
        EXPECT_EQ(ffglhost::parsePassLine(c.line, samples), c.read) << c.name;
        ASSERT_EQ(samples.size(), c.samples.size()) << c.name << ": " << describe(samples);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].name, c.samples[i].name) << c.name;
            EXPECT_DOUBLE_EQ(samples[i].ms, c.samples[i].ms) << c.name;
        }
    }
}

// What the plugin writes, the bench reads: every pass's name and its time to the microsecond.
TEST(BenchCommand, ReadsWhatThePluginWrites) {
    std::vector<fx::PassTime> times;
    for (const fx::PassRecord& record : fx::passRecords())
        times.push_back({record.pass, 0.25 * static_cast<int>(record.pass) + 0.001});
    std::vector<ffglhost::PassSample> samples;
    ASSERT_TRUE(ffglhost::parsePassLine("Qiv Nimbra: " + fx::formatPassLine(times), samples));
    ASSERT_EQ(samples.size(), times.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].name, fx::describe(times[i].pass).name);
        EXPECT_NEAR(samples[i].ms, times[i].ms, 5e-4) << samples[i].name;
    }
}

// Each pass's median over the frames it ran in, in frame order also when a pass runs in some frames
// only (it goes after the pass it follows where it runs).
TEST(BenchCommand, GathersEachPassInFrameOrder) {
    const std::vector<std::vector<ffglhost::PassSample>> frames = {
        {{"mask field", 3.0}, {"main", 10.0}},
        {{"mask field", 1.0}, {"main", 30.0}, {"debris render", 5.0}},
        {{"input stabilisation", 0.5}, {"mask field", 2.0}, {"pre", 4.0}, {"main", 20.0}},
    };
    struct Expected {
        const char* name;
        double medianMs;
        int frames;
    };
    const Expected expected[] = {
        {"input stabilisation", 0.5, 1}, {"mask field", 2.0, 3}, {"pre", 4.0, 1}, {"main", 20.0, 3},
        {"debris render", 5.0, 1},
    };
    const std::vector<ffglhost::PassFigure> figures = ffglhost::passFigures(frames);
    ASSERT_EQ(figures.size(), std::size(expected));
    for (std::size_t i = 0; i < figures.size(); ++i) {
        EXPECT_EQ(figures[i].name, expected[i].name) << i;
        EXPECT_DOUBLE_EQ(figures[i].medianMs, expected[i].medianMs) << expected[i].name;
        EXPECT_EQ(figures[i].frames, expected[i].frames) << expected[i].name;
    }
    EXPECT_TRUE(ffglhost::passFigures({}).empty());
}

// --passes adds the table (text) or the "passes" array (JSON); without it both are as they were.
TEST(BenchCommand, ReportsEachPassInCopies) {
    ffglhost::BenchJob job;
    job.frames = 4;
    ffglhost::BenchResult result;
    result.frameMedianMs = 12.0;
    result.gpuMedianMs = 11.0;
    result.copyMedianMs = 0.25;
    result.passes = {{"mask field", 1.0, 4}, {"debris render", 0.5, 2}};

    const std::string plain = ffglhost::formatBenchResult(job, result);
    EXPECT_EQ(plain.find("gpu median"), std::string::npos) << plain;
    const std::string plainJson = ffglhost::formatBenchJson(job, result);
    EXPECT_EQ(plainJson.find("\"passes\""), std::string::npos) << plainJson;
    EXPECT_EQ(plainJson,
              "{\"width\": 1280, \"height\": 720, \"frames\": 4, \"warmup\": 10, \"frame_ms\": {\"median\": "
              "12.0000, \"p90\": 0.0000}, \"gpu_ms\": {\"median\": 11.0000, \"p90\": 0.0000}, \"copy_ms\": "
              "{\"median\": 0.2500}, \"frame_to_copy\": 48.000}\n");

    job.passes = true;
    const std::string text = ffglhost::formatBenchResult(job, result);
    const char* const rows[] = {
        "mask field               1.000 ms      4.00\n",
        "debris render            0.500 ms      2.00  (in 2 of 4 frames)\n",
        "sum of the passes        1.500 ms      6.00\n",
        "frame (gpu)             11.000 ms     44.00\n",
    };
    std::size_t at = text.find("gpu median");
    ASSERT_NE(at, std::string::npos) << text;
    for (const char* row : rows) {
        const std::size_t found = text.find(row, at);
        EXPECT_NE(found, std::string::npos) << "in order: " << row << "\n" << text;
        if (found != std::string::npos) at = found;
    }
    const std::string json = ffglhost::formatBenchJson(job, result);
    EXPECT_NE(json.find("\"passes\": [{\"name\": \"mask field\", \"median_ms\": 1.0000, \"copies\": 4.000, "
                        "\"frames\": 4}, {\"name\": \"debris render\", \"median_ms\": 0.5000, \"copies\": 2.000, "
                        "\"frames\": 2}]}\n"),
              std::string::npos)
        << json;
}

}  // namespace
