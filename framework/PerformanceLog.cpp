#include "framework/PerformanceLog.h"

#include "ffgl/PluginRegistry.h"
#include "gl/GlObject.h"
#include "platform/Diagnostics.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

namespace fx {
namespace {

constexpr double kCheckInterval = 3.0;
constexpr double kWindowSeconds = 5.0;

std::string registeredName() {
    const ffgl::RegisteredPlugin* plugin = ffgl::registeredPlugin();
    if (plugin == nullptr) return std::string();
    const char* name = plugin->info.PluginName;
    return std::string(name, std::find(name, name + sizeof(plugin->info.PluginName), '\0'));
}

// The process's candidate list, built on the first call that finds it empty.
std::vector<std::string> systemCandidates() {
    static std::mutex mutex;
    static std::vector<std::string> candidates;
    std::lock_guard<std::mutex> lock(mutex);
    if (candidates.empty()) {
#if defined(_WIN32)
        candidates = perfFolderCandidates(
            platform::documentsFolder(),
            {platform::environmentVariable("OneDrive"), platform::environmentVariable("USERPROFILE"),
             platform::environmentVariable("PUBLIC")},
            '\\');
#else
        const std::string home = platform::homeFolder();
        candidates = perfFolderCandidates(platform::documentsFolder(),
                                          {home.empty() ? std::nullopt : std::optional<std::string>(home)}, '/');
#endif
    }
    return candidates;
}

class GlFrameGpuTimer final : public FrameGpuTimer {
public:
    ~GlFrameGpuTimer() override = default;

    void collect(const std::function<void(double)>& frameMs) override {
        if (!mCreated) return;
        for (std::size_t i = 0; i < kPairs; ++i) {
            if (!mPending[i]) continue;
            GLint available = GL_FALSE;
            glGetQueryObjectiv(mQueries[2 * i + 1].id(), GL_QUERY_RESULT_AVAILABLE, &available);
            if (available != GL_TRUE) continue;
            GLuint64 start = 0, end = 0;
            glGetQueryObjectui64v(mQueries[2 * i].id(), GL_QUERY_RESULT, &start);
            glGetQueryObjectui64v(mQueries[2 * i + 1].id(), GL_QUERY_RESULT, &end);
            mPending[i] = false;
            if (start < end) frameMs(static_cast<double>(end - start) / 1e6);
        }
    }

    bool start() override {
        if (!mCreated) {
            for (gl::Query& query : mQueries) {
                if (!query.create()) {
                    release();
                    return false;
                }
            }
            mCreated = true;
            mPending.fill(false);
            mRing = 0;
        }
        if (mPending[mRing]) return false;
        glQueryCounter(mQueries[2 * mRing].id(), GL_TIMESTAMP);
        return true;
    }

    void end() override {
        glQueryCounter(mQueries[2 * mRing + 1].id(), GL_TIMESTAMP);
        mPending[mRing] = true;
        mRing = (mRing + 1) % kPairs;
    }

    void release() override {
        for (gl::Query& query : mQueries) query.reset();
        mCreated = false;
        mPending.fill(false);
    }

private:
    static constexpr std::size_t kPairs = 4;
    std::array<gl::Query, 2 * kPairs> mQueries;
    std::array<bool, kPairs> mPending{};
    std::size_t mRing = 0;
    bool mCreated = false;
};

}  // namespace

PerfEnvironment systemPerfEnvironment() {
    PerfEnvironment environment;
    environment.now = [] { return static_cast<double>(platform::monotonicNanoseconds()) / 1e9; };
    environment.perfVariableSet = [] { return platform::environmentVariable("FX_PERF").has_value(); };
    environment.candidates = systemCandidates;
    environment.exists = platform::pathExists;
    environment.append = [](const std::string& path, const std::string& text) {
        return platform::appendToFile(path, text);
    };
    environment.makeFolder = platform::makeFolder;
    environment.report = [](const std::string& line) { platform::reportDiagnostic(line); };
    environment.timeStamp = platform::localTimeStamp;
    environment.pluginName = registeredName();
    return environment;
}

std::vector<std::string> perfFolderCandidates(const std::string& documents,
                                              const std::vector<std::optional<std::string>>& roots, char separator) {
    std::vector<std::string> candidates;
    const std::string tail = std::string("QivFX") + separator;
    if (!documents.empty()) candidates.push_back(documents + separator + tail);
    for (const std::optional<std::string>& root : roots) {
        if (root.has_value() && !root->empty())
            candidates.push_back(*root + separator + "Documents" + separator + tail);
    }
    return candidates;
}

std::string formatPerfLine(const std::string& timeStamp, const std::string& name, int width, int height,
                           float renderFactor, double framesPerSecond, double gpuMeanMs, double gpuMaxMs,
                           double cpuMeanMs, double cpuMaxMs) {
    char line[512];
    const int length = std::snprintf(
        line, sizeof(line),
        "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
        timeStamp.c_str(), name.substr(0, 16).c_str(), width, height, static_cast<double>(renderFactor) * 100.0,
        framesPerSecond, gpuMeanMs, gpuMaxMs, cpuMeanMs, cpuMaxMs);
    return length > 0 ? std::string(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof(line) - 1))
                      : std::string();
}

PerfSwitch& processPerfSwitch() {
    static PerfSwitch* processSwitch = new PerfSwitch();  // lives until unload, like the instances
    return *processSwitch;
}

PerfMonitor::PerfMonitor(PerfEnvironment environment, PerfSwitch& processSwitch, std::unique_ptr<FrameGpuTimer> gpu)
    : mEnvironment(std::move(environment)), mSwitch(processSwitch), mGpu(std::move(gpu)) {}

PerfMonitor::~PerfMonitor() = default;

void PerfMonitor::startWindow(double now) {
    mNextWrite = now + kWindowSeconds;
    mWindowStart = now;
    mCpuFrames = mGpuSamples = 0;
    mCpuTotalMs = mCpuMaxMs = mGpuTotalMs = mGpuMaxMs = 0.0;
}

void PerfMonitor::rescan(double now) {
    // The process-wide part, at most every 3 s (or at once when the clock went far back).
    if (now >= mSwitch.nextScan || mSwitch.nextScan > now + 10.0) {
        mSwitch.nextScan = now + kCheckInterval;
        mSwitch.perfFolder.clear();
        mSwitch.perfOn = mEnvironment.perfVariableSet();
        const std::vector<std::string> candidates = mEnvironment.candidates();
        for (const std::string& folder : candidates) {
            if (mEnvironment.exists(folder + "perf_on")) {
                mSwitch.perfOn = true;
                mSwitch.perfFolder = folder;
                break;
            }
        }
        if (mSwitch.perfOn && mSwitch.perfFolder.empty() && !candidates.empty()) {
            // Switched on by the variable alone: nobody has made the folder, so the log makes it
            // (again on every scan, in case it was removed while the host runs).
            mSwitch.perfFolder = candidates.front();
            if (!mEnvironment.makeFolder(mSwitch.perfFolder)) {
                reportFailure("performance log: cannot make the folder " + mSwitch.perfFolder +
                              ", so no perf.log is written");
            }
        }
    }
    mLogFolder = mSwitch.perfFolder;
    if (!mSwitch.perfOn) {
        mActive = false;
        return;
    }
    if (!mActive) startWindow(now);
    mActive = true;
}

void PerfMonitor::beginFrame() {
    const double now = mEnvironment.now();
    if (now >= mNextCheck) {
        mNextCheck = now + kCheckInterval;
        rescan(now);
    }
    if (!mActive) return;
    mFrameStart = now;
    mGpu->collect([this](double ms) {
        mGpuTotalMs += ms;
        mGpuSamples += 1;
        mGpuMaxMs = std::max(mGpuMaxMs, ms);
    });
    mFrameTimed = mGpu->start();
}

void PerfMonitor::endFrame(int width, int height, float renderFactor) {
    if (!mActive) return;
    const double now = mEnvironment.now();
    if (mFrameTimed) mGpu->end();
    mFrameTimed = false;
    const double ms = (now - mFrameStart) * 1000.0;
    mCpuTotalMs += ms;
    mCpuFrames += 1;
    mCpuMaxMs = std::max(mCpuMaxMs, ms);
    if (now < mNextWrite) return;

    const double window = std::max(now - mWindowStart, 0.001);
    const std::string line =
        formatPerfLine(mEnvironment.timeStamp(), mEnvironment.pluginName, width, height, renderFactor,
                       mCpuFrames / window, mGpuSamples > 0 ? mGpuTotalMs / mGpuSamples : -1.0, mGpuMaxMs,
                       mCpuTotalMs / std::max(mCpuFrames, 1), mCpuMaxMs);
    // A file that cannot be opened loses this window's line; the next window starts all the same.
    const std::string path = mLogFolder + "perf.log";
    if (!mEnvironment.append(path, line)) reportFailure("performance log: cannot open " + path + " for writing");
    startWindow(now);
}

void PerfMonitor::reportFailure(const std::string& line) {
    if (mSwitch.failureReported) return;
    mSwitch.failureReported = true;
    mEnvironment.report(line);
}

void PerfMonitor::releaseGL() {
    mGpu->release();
    mFrameTimed = false;
}

std::unique_ptr<FrameGpuTimer> makeGlFrameGpuTimer() { return std::make_unique<GlFrameGpuTimer>(); }

}  // namespace fx
