#include "framework/PassTimes.h"

#include <cstdio>

namespace fx {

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

PassTimes& PassTimes::process() {
    // Read when the plugin is loaded; lives until unload (its queries go with their contexts).
    static PassTimes* times =
        new PassTimes(platform::environmentVariable("FX_PASS_TIMES").has_value(), [](const std::string& line) {
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        });
    return *times;
}

namespace {
// Reads the switch at load, not at the first frame.
[[maybe_unused]] const bool kPassTimesReadAtLoad = PassTimes::process().enabled();
}  // namespace

PassTimes::PassTimes(bool enabled, std::function<void(const std::string&)> print,
                     std::function<platform::ContextKey()> currentContext)
    : mEnabled(enabled), mPrint(std::move(print)), mCurrentContext(std::move(currentContext)) {}

PassTimes::~PassTimes() = default;

bool PassTimes::namesBelongHere(const ContextTimes& times) {
    // A name is a query object from its first glBeginQuery on; before that GL cannot tell, and the
    // names are taken as the context's own.
    return !times.firstBegun || glIsQuery(times.queries[0].id()) == GL_TRUE;
}

void PassTimes::forgetNames(ContextTimes& times) {
    for (gl::Query& query : times.queries) query.abandon();
    times.pending.fill(false);
    times.firstBegun = false;
    times.open = -1;
}

void PassTimes::reconfigure(bool enabled, std::function<void(const std::string&)> print) {
    mEnabled = enabled;
    mPrint = std::move(print);
}

PassTimes::ContextTimes& PassTimes::forCurrentContext() {
    const platform::ContextKey context = mCurrentContext();
    std::lock_guard<std::mutex> lock(mMutex);
    std::unique_ptr<ContextTimes>& times = mContexts[context];
    if (!times) times = std::make_unique<ContextTimes>();
    return *times;
}

void PassTimes::begin(PassGroup group) {
    if (!mEnabled) return;
    ContextTimes& times = forCurrentContext();
    if (group == PassGroup::Stab) {
        if (times.queries[0] && !namesBelongHere(times)) forgetNames(times);
        // Elapsed-time queries cannot nest: a frame whose host is timing it is not timed here.
        GLint hostQuery = 0;
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
        times.skipFrame = hostQuery != 0;
    }
    if (times.skipFrame) return;
    if (!times.queries[0]) {
        for (gl::Query& query : times.queries) {
            if (query.create()) continue;
            for (gl::Query& made : times.queries) made.reset();
            forgetNames(times);
            return;
        }
    }
    if (times.open >= 0) glEndQuery(GL_TIME_ELAPSED);
    const auto index = static_cast<std::size_t>(group);
    glBeginQuery(GL_TIME_ELAPSED, times.queries[index].id());
    if (index == 0) times.firstBegun = true;
    times.pending[index] = true;
    times.open = static_cast<int>(index);
}

void PassTimes::endFrame() {
    if (!mEnabled) return;
    ContextTimes& times = forCurrentContext();
    if (!times.queries[0] || times.skipFrame) return;
    if (times.open >= 0) glEndQuery(GL_TIME_ELAPSED);
    times.open = -1;
    std::array<double, kPassGroupCount> frameMs{};
    for (std::size_t i = 0; i < kPassGroupCount; ++i) {
        if (!times.pending[i]) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(times.queries[i].id(), GL_QUERY_RESULT, &nanoseconds);
        frameMs[i] = static_cast<double>(nanoseconds) / 1e6;
        times.pending[i] = false;
    }
    if (const std::optional<std::string> line = times.sums.addFrame(frameMs)) mPrint(*line);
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
