// `ffgl-host bench`: what a plugin's frames cost. Renders like a host (set-time, beat info, process
// into an offscreen framebuffer) without reading back or writing files, waits for the GPU only at
// the end of each timed frame, and reports the median and 90th-percentile frame times next to a
// one-pass copy of the same size measured in the same run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ffglhost {

struct BenchJob {
    std::string pluginPath;
    std::string input = "synthetic:dancer";
    int width = 1280;
    int height = 720;
    int frames = 60;
    int warmup = 10;
    double fps = 60.0;
    std::vector<std::string> settings;  // "Name=value", applied in order after instantiate
    bool json = false;
};

struct BenchResult {
    double frameMedianMs = 0.0, frameP90Ms = 0.0;  // wall time of a process call until the GPU is done
    double gpuMedianMs = 0.0, gpuP90Ms = 0.0;      // GPU time of the process call (timer query)
    double copyMedianMs = 0.0;                     // one full-screen copy pass, wall time as above
};

bool validateBenchJob(const BenchJob& job, std::string& error);

// The median and the 90th percentile (nearest rank) of the samples; 0 for none.
double percentile(std::vector<double> samples, double fraction);

// Runs the job; progress and the plugin's own lines go to `log`, the figures to `out` (text, or
// one JSON object with --json).
bool runBench(const BenchJob& job, std::ostream& out, std::ostream& log, std::string& error);

std::string formatBenchResult(const BenchJob& job, const BenchResult& result);
std::string formatBenchJson(const BenchJob& job, const BenchResult& result);

}  // namespace ffglhost
