// The optional performance log of an effect instance. Off unless switched on from outside the host:
// by the environment variable FX_PERF, or by a file or folder named "perf_on" in one of the
// candidate folders (re-checked every 3 s, so it can be switched while the host runs). While on,
// the instance appends one line every 5 s to "perf.log" in the folder where the marker was found
// (switched on by FX_PERF alone: the first candidate folder, made when it is missing): output size,
// render factor, frame rate, and the GPU and CPU time of its frames. The GPU time comes from a ring
// of four timestamp pairs read back without waiting, so it never stalls a frame. A log that cannot
// be written (its folder cannot be made, its file cannot be opened) is reported once per process
// through the plugin's diagnostics, so the host's log says why no file appears.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fx {

// The outside world of the log, replaceable in tests.
struct PerfEnvironment {
    std::function<double()> now;                                         // monotonic seconds
    std::function<bool()> perfVariableSet;                               // FX_PERF exists, whatever its value
    std::function<std::vector<std::string>()> candidates;                // folders ending with a separator
    std::function<bool(const std::string&)> exists;                      // a file or folder is there
    std::function<bool(const std::string&, const std::string&)> append;  // (path, text); false: not opened
    std::function<bool(const std::string&)> makeFolder;                  // one level; true: a folder is there
    std::function<void(const std::string&)> report;                      // one diagnostic line
    std::function<std::string()> timeStamp;                              // local "%Y-%m-%d %H:%M:%S"
    std::string pluginName;                                              // the registered name, at most 16 characters
};

// The process's real environment.
PerfEnvironment systemPerfEnvironment();

// The candidate folders, in order, each ending with `separator`: the Documents folder + "QivFX",
// then "Documents/QivFX" under each of the other roots that are set (on Windows the OneDrive,
// USERPROFILE and PUBLIC variables; elsewhere the home folder). Roots that are missing or empty are
// left out; duplicates stay.
std::vector<std::string> perfFolderCandidates(const std::string& documents,
                                              const std::vector<std::optional<std::string>>& roots, char separator);

// One line of "perf.log", with its line break.
std::string formatPerfLine(const std::string& timeStamp, const std::string& name, int width, int height,
                           float renderFactor, double framesPerSecond, double gpuMeanMs, double gpuMaxMs,
                           double cpuMeanMs, double cpuMaxMs);

// The switch as the whole process sees it: rescanned at most every 3 s by whichever instance is
// due, and taken over by the others in between.
struct PerfSwitch {
    bool perfOn = false;
    std::string perfFolder;
    double nextScan = 0.0;
    // Set by the first report of a log that cannot be written; every later failure, of any
    // instance, stays quiet.
    bool failureReported = false;
};
PerfSwitch& processPerfSwitch();

// GPU time of whole frames: a ring of four (start, end) timestamp pairs.
class FrameGpuTimer {
public:
    virtual ~FrameGpuTimer() = default;
    // Reads every pair whose result is there, without waiting; passes each frame's milliseconds on.
    virtual void collect(const std::function<void(double)>& frameMs) = 0;
    // Marks the start of a frame when the ring has a free pair; false when all four are in flight.
    virtual bool start() = 0;
    // Marks the end of the frame started last.
    virtual void end() = 0;
    // Deletes the GL objects (the context must be current).
    virtual void release() = 0;
};
// The GL implementation: timestamp queries, created on first use.
std::unique_ptr<FrameGpuTimer> makeGlFrameGpuTimer();

class PerfMonitor {
public:
    explicit PerfMonitor(PerfEnvironment environment = systemPerfEnvironment(),
                         PerfSwitch& processSwitch = processPerfSwitch(),
                         std::unique_ptr<FrameGpuTimer> gpu = makeGlFrameGpuTimer());
    ~PerfMonitor();

    // At the start of a frame: the switch check when due, then the frame's start marks.
    void beginFrame();
    // At the end of a completed frame, with the host viewport size and the render factor.
    void endFrame(int width, int height, float renderFactor);
    // Deletes the GPU timer's queries; the log starts over when it is next on.
    void releaseGL();

    bool active() const { return mActive; }

private:
    void rescan(double now);
    // Reports the first failure of the process; the rest are dropped.
    void reportFailure(const std::string& line);
    void startWindow(double now);

    PerfEnvironment mEnvironment;
    PerfSwitch& mSwitch;
    std::unique_ptr<FrameGpuTimer> mGpu;
    bool mActive = false;
    bool mFrameTimed = false;
    double mNextCheck = 0.0, mNextWrite = 0.0, mWindowStart = 0.0, mFrameStart = 0.0;
    double mCpuTotalMs = 0.0, mCpuMaxMs = 0.0, mGpuTotalMs = 0.0, mGpuMaxMs = 0.0;
    int mCpuFrames = 0, mGpuSamples = 0;
    std::string mLogFolder;
};

}  // namespace fx
