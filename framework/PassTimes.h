// The process-wide pass times: switched on by the environment variable FX_PASS_TIMES when the
// plugin is loaded. While on, the GPU time of each of the eight timing groups of the frame is
// measured with one elapsed-time query per group, and every 30 frames their averages go to the
// standard error stream as one "passes ms:" line. The readback at the end of a frame waits for the
// GPU, so this is for measuring, not for shows.
#pragma once

#include "framework/PassTable.h"
#include "framework/gl/GlObject.h"

#include <array>
#include <functional>
#include <string>

namespace fx {

// "passes ms: stab %.3f fields %.3f ... debris %.3f\n" with each sum divided by `frames`.
std::string formatPassTimesLine(const std::array<double, kPassGroupCount>& msSum, int frames);

class PassTimes {
public:
    // The process's, enabled when FX_PASS_TIMES was set at load.
    static PassTimes& process();
    // `print` receives each finished line.
    PassTimes(bool enabled, std::function<void(const std::string&)> print);

    bool enabled() const { return mEnabled; }
    // At the start of each group, groups 0 to 7 in increasing order, every frame.
    void begin(PassGroup group);
    // At the end of a completed frame.
    void endFrame();
    // Deletes the queries (their context must be current); the next frame makes them again.
    void release();

private:
    bool mEnabled = false;
    std::function<void(const std::string&)> mPrint;
    bool mCreated = false;
    std::array<gl::Query, kPassGroupCount> mQueries;
    std::array<bool, kPassGroupCount> mPending{};
    std::array<double, kPassGroupCount> mMsSum{};
    int mOpen = -1;
    bool mSkipFrame = false;  // the host had an elapsed-time query running when the frame began
    int mFrameCounter = 0;
};

}  // namespace fx
