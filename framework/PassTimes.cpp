#include "framework/PassTimes.h"

#include "platform/Platform.h"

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

PassTimes& PassTimes::process() {
    // Read when the plugin is loaded; lives until unload (its queries go with the context).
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

PassTimes::PassTimes(bool enabled, std::function<void(const std::string&)> print)
    : mEnabled(enabled), mPrint(std::move(print)) {}

void PassTimes::begin(PassGroup group) {
    if (!mEnabled) return;
    if (group == PassGroup::Stab) {
        // Elapsed-time queries cannot nest: a frame whose host is timing it is not timed here.
        GLint hostQuery = 0;
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
        mSkipFrame = hostQuery != 0;
    }
    if (mSkipFrame) return;
    if (!mCreated) {
        for (gl::Query& query : mQueries) {
            if (!query.create()) {
                release();
                return;
            }
        }
        mCreated = true;
    }
    if (mOpen >= 0) glEndQuery(GL_TIME_ELAPSED);
    const auto index = static_cast<std::size_t>(group);
    glBeginQuery(GL_TIME_ELAPSED, mQueries[index].id());
    mPending[index] = true;
    mOpen = static_cast<int>(index);
}

void PassTimes::endFrame() {
    if (!mEnabled || !mCreated || mSkipFrame) return;
    if (mOpen >= 0) glEndQuery(GL_TIME_ELAPSED);
    mOpen = -1;
    for (std::size_t i = 0; i < kPassGroupCount; ++i) {
        if (!mPending[i]) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(mQueries[i].id(), GL_QUERY_RESULT, &nanoseconds);
        mMsSum[i] += static_cast<double>(nanoseconds) / 1e6;
        mPending[i] = false;
    }
    mFrameCounter += 1;
    if (mFrameCounter % 30 != 0) return;
    mPrint(formatPassTimesLine(mMsSum, 30));
    mMsSum.fill(0.0);
}

void PassTimes::release() {
    if (mOpen >= 0) glEndQuery(GL_TIME_ELAPSED);
    mOpen = -1;
    for (gl::Query& query : mQueries) query.reset();
    mCreated = false;
    mPending.fill(false);
}

}  // namespace fx
