#include "framework/PassTimes.h"

#include "platform/Diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace fx {

PassTimesMode passTimesModeFor(const std::optional<std::string>& value) {
    if (!value.has_value()) return PassTimesMode::Off;
    return *value == "passes" ? PassTimesMode::Passes : PassTimesMode::Groups;
}

std::string formatPassLine(const std::vector<PassTime>& times) {
    std::string line = "pass ms:";
    char value[32];
    for (std::size_t i = 0; i < times.size(); ++i) {
        line += i == 0 ? " " : ", ";
        line += describe(times[i].pass).name;
        std::snprintf(value, sizeof(value), " %.3f", times[i].ms);
        line += value;
    }
    return line + "\n";
}

std::string formatPassTimesLine(const std::array<double, kPassGroupCount>& msSum, int frames) {
    std::string line = "passes ms:";
    char value[48];
    for (std::size_t i = 0; i < kPassGroupCount; ++i) {
        std::snprintf(value, sizeof(value), " %s %.3f", passGroupName(static_cast<PassGroup>(i)),
                      msSum[i] / static_cast<double>(frames));
        line += value;
    }
    return line + "\n";
}

std::optional<std::string> PassTimeSums::addFrame(const std::array<double, kPassGroupCount>& frameMs) {
    for (std::size_t i = 0; i < kPassGroupCount; ++i) mMsSum[i] += frameMs[i];
    mFrames += 1;
    if (mFrames < kFramesPerLine) return std::nullopt;
    // Each line is the mean of its own 30 frames, not of everything since the first.
    std::string line = formatPassTimesLine(mMsSum, mFrames);
    mMsSum.fill(0.0);
    mFrames = 0;
    return line;
}

namespace {
void printToStandardError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// A line every frame is for the host's log, where a host (or the bench) collects it; without one
// it goes to the standard error stream.
void printToHostLog(const std::string& line) {
    const std::string text = !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    if (!platform::reportToHostLog(text)) printToStandardError(line);
}
}  // namespace

PassTimes& PassTimes::process() {
    // Read when the plugin is loaded; lives until unload (its queries go with their contexts).
    static PassTimes* times = [] {
        const PassTimesMode mode = passTimesModeFor(platform::environmentVariable("FX_PASS_TIMES"));
        return new PassTimes(mode, mode == PassTimesMode::Passes ? printToHostLog : printToStandardError);
    }();
    return *times;
}

namespace {
// Reads the switch at load, not at the first frame.
[[maybe_unused]] const bool kPassTimesReadAtLoad = PassTimes::process().enabled();
}  // namespace

PassTimes::PassTimes(PassTimesMode mode, std::function<void(const std::string&)> print,
                     std::function<platform::ContextKey()> currentContext)
    : mMode(mode), mPrint(std::move(print)), mCurrentContext(std::move(currentContext)) {}

PassTimes::PassTimes(bool enabled, std::function<void(const std::string&)> print,
                     std::function<platform::ContextKey()> currentContext)
    : PassTimes(enabled ? PassTimesMode::Groups : PassTimesMode::Off, std::move(print), std::move(currentContext)) {}

PassTimes::~PassTimes() = default;

bool PassTimes::namesBelongHere(const ContextTimes& times) {
    // A name is a query object from its first glBeginQuery on; before that GL cannot tell, and the
    // names are taken as the context's own.
    return times.known < 0 || glIsQuery(times.queries[static_cast<std::size_t>(times.known)].id()) == GL_TRUE;
}

void PassTimes::forgetNames(ContextTimes& times) {
    for (gl::Query& query : times.queries) query.abandon();
    times.pending.fill(false);
    times.known = -1;
    times.open = -1;
}

void PassTimes::reconfigure(PassTimesMode mode, std::function<void(const std::string&)> print) {
    mMode = mode;
    mPrint = std::move(print);
}

void PassTimes::reconfigure(bool enabled, std::function<void(const std::string&)> print) {
    reconfigure(enabled ? PassTimesMode::Groups : PassTimesMode::Off, std::move(print));
}

PassTimes::ContextTimes& PassTimes::forCurrentContext() {
    const platform::ContextKey context = mCurrentContext();
    std::lock_guard<std::mutex> lock(mMutex);
    std::unique_ptr<ContextTimes>& times = mContexts[context];
    if (!times) times = std::make_unique<ContextTimes>();
    return *times;
}

void PassTimes::begin(PassGroup group) {
    if (mMode == PassTimesMode::Groups) beginSlot(static_cast<std::size_t>(group));
}

void PassTimes::begin(Pass pass) {
    if (mMode == PassTimesMode::Passes) beginSlot(static_cast<std::size_t>(pass));
}

void PassTimes::beginSlot(std::size_t slot) {
    ContextTimes& times = forCurrentContext();
    if (!times.inFrame) {
        times.inFrame = true;
        if (times.queries[0] && !namesBelongHere(times)) forgetNames(times);
        // Elapsed-time queries cannot nest: a frame whose host is timing it is not timed here.
        GLint hostQuery = 0;
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
        times.skipFrame = hostQuery != 0;
    }
    if (times.skipFrame) return;
    if (!times.queries[0]) {
        for (std::size_t i = 0; i < slots(); ++i) {
            if (times.queries[i].create()) continue;
            for (gl::Query& made : times.queries) made.reset();
            forgetNames(times);
            return;
        }
    }
    if (times.open >= 0) glEndQuery(GL_TIME_ELAPSED);
    glBeginQuery(GL_TIME_ELAPSED, times.queries[slot].id());
    if (times.known < 0) times.known = static_cast<int>(slot);
    times.pending[slot] = true;
    times.open = static_cast<int>(slot);
}

void PassTimes::endFrame() {
    if (mMode == PassTimesMode::Off) return;
    ContextTimes& times = forCurrentContext();
    const bool timed = times.inFrame && !times.skipFrame;
    times.inFrame = false;
    if (!times.queries[0] || !timed) return;
    if (times.open >= 0) glEndQuery(GL_TIME_ELAPSED);
    times.open = -1;
    std::array<double, kMaxSlots> frameMs{};
    for (std::size_t i = 0; i < slots(); ++i) {
        if (!times.pending[i]) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(times.queries[i].id(), GL_QUERY_RESULT, &nanoseconds);
        frameMs[i] = static_cast<double>(nanoseconds) / 1e6;
    }
    if (mMode == PassTimesMode::Passes) {
        // The passes' slots are the records' order, which is the frame's.
        std::vector<PassTime> ran;
        for (std::size_t i = 0; i < kPassCount; ++i)
            if (times.pending[i]) ran.push_back({static_cast<Pass>(i), frameMs[i]});
        times.pending.fill(false);
        mPrint(formatPassLine(ran));
        return;
    }
    times.pending.fill(false);
    std::array<double, kPassGroupCount> groupMs{};
    std::copy_n(frameMs.begin(), kPassGroupCount, groupMs.begin());
    if (const std::optional<std::string> line = times.sums.addFrame(groupMs)) mPrint(*line);
}

void PassTimes::release() {
    const platform::ContextKey context = mCurrentContext();
    std::unique_ptr<ContextTimes> times;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mContexts.find(context);
        if (found == mContexts.end()) return;
        times = std::move(found->second);
        mContexts.erase(found);
    }
    if (!times->queries[0] || !namesBelongHere(*times)) return;  // the entry drops the names unused
    if (times->open >= 0) glEndQuery(GL_TIME_ELAPSED);
    for (gl::Query& query : times->queries) query.reset();
}

}  // namespace fx
