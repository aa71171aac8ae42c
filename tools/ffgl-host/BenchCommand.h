// `ffgl-host bench`: what a plugin's frames cost. Renders like a host (set-time, beat info, process
// into an offscreen framebuffer) without reading back or writing files, waits for the GPU only at
// the end of each timed frame, and reports the median and 90th-percentile frame times next to a
// one-pass copy of the same size measured in the same run. With --passes it also asks the plugin
// for its GPU time per pass (FX_PASS_TIMES=passes, read by the plugin when it is loaded), takes one
// "pass ms:" line per process call from the plugin's log, and reports each pass's GPU median, also
// in copies.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ffgl-host/Progress.h"

namespace ffglhost {

struct BenchJob {
    std::string pluginPath;
    std::string input = "synthetic:dancer";
    int width = 1280;
    int height = 720;
    int frames = 60;
    int warmup = 10;
    double fps = 60.0;
    double startSeconds = 0.0;          // host time of the first (warm-up) frame
    std::vector<std::string> settings;  // "Name=value", applied in order after instantiate
    bool json = false;
    bool passes = false;                          // also the plugin's GPU time per pass
    ProgressStyle progress = ProgressStyle::Off;  // frames done, on `log`
    int progressColumns = 0;                      // the terminal's width for it, 0 when unknown
};

// One pass's time in one frame, as the plugin named it.
struct PassSample {
    std::string name;
    double ms = 0.0;
};

// One pass over the timed frames.
struct PassFigure {
    std::string name;
    double medianMs = 0.0;  // over the frames it ran in
    int frames = 0;         // how many of the timed frames it ran in
};

struct BenchResult {
    double frameMedianMs = 0.0, frameP90Ms = 0.0;  // wall time of a process call until the GPU is done
    double gpuMedianMs = 0.0, gpuP90Ms = 0.0;      // GPU time of the process call (timer query)
    double copyMedianMs = 0.0;                     // one full-screen copy pass, wall time as above
    std::vector<PassFigure> passes;                // with --passes: in frame order
};

bool validateBenchJob(const BenchJob& job, std::string& error);

// The median and the 90th percentile (nearest rank) of the samples; 0 for none.
double percentile(std::vector<double> samples, double fraction);

// Reads a "pass ms: NAME MS, NAME MS, ..." line (anything before "pass ms:" is ignored, as the
// plugin's name a log puts first). False, leaving `out` empty, for any other text.
bool parsePassLine(std::string_view line, std::vector<PassSample>& out);

// Each pass's median over the frames' samples, the passes in frame order: a pass missing from some
// frames goes after the pass it follows where it does run.
std::vector<PassFigure> passFigures(const std::vector<std::vector<PassSample>>& frames);

// Runs the job; progress and the plugin's own lines go to `log`, the figures to `out` (text, or
// one JSON object with --json).
bool runBench(const BenchJob& job, std::ostream& out, std::ostream& log, std::string& error);

std::string formatBenchResult(const BenchJob& job, const BenchResult& result);
std::string formatBenchJson(const BenchJob& job, const BenchResult& result);

}  // namespace ffglhost
