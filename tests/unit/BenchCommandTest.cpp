// The bench's arithmetic and output without GL: percentiles by nearest rank, the text and JSON.
#include "tools/ffgl-host/BenchCommand.h"

#include <gtest/gtest.h>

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

}  // namespace
