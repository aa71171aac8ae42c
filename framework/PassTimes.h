// The process-wide pass times: switched on by the environment variable FX_PASS_TIMES when the
// plugin is loaded. While on, the GPU time of each of the eight timing groups of the frame is
// measured with one elapsed-time query per group, and every 30 frames their averages go to the
// standard error stream as one "passes ms:" line. The readback at the end of a frame waits for the
// GPU, so this is for measuring, not for shows.
//
// With FX_PASS_TIMES=passes each planned pass is timed instead of each group, with one query per
// pass (made with the context's first timed frame and reused), and every frame sends one "pass ms:"
// line naming the passes it ran, in frame order: to the host's log when the host handed the plugin
// one (this is how `ffgl-host bench --passes` reads them), else to the standard error stream.
//
// Query objects belong to the context that made them and are never shared between contexts, so
// each GL context gets its own queries and its own sums, found by the context current at each call:
// instances in two host windows (or two hosts) that share nothing are timed apart, each context
// printing its own line after every 30 of its frames.
#pragma once

#include "framework/PassRecord.h"
#include "gl/GlObject.h"
#include "platform/Platform.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fx {

// What FX_PASS_TIMES asks for: nothing when unset, each planned pass for "passes", the timing
// groups for any other value.
enum class PassTimesMode { Off, Groups, Passes };
PassTimesMode passTimesModeFor(const std::optional<std::string>& value);

// "passes ms: stab %.3f fields %.3f ... debris %.3f\n" with each sum divided by `frames`.
std::string formatPassTimesLine(const std::array<double, kPassGroupCount>& msSum, int frames);

// The sums behind the lines of one context: each timed frame's milliseconds per group added up,
// and after every 30th frame the line of their means, the sums then starting again from zero.
// One pass's GPU time in one frame.
struct PassTime {
    Pass pass;
    double ms;
};

// "pass ms: input stabilisation 0.512, reveal 0.031, ...\n": the passes in the order given, each by
// its record's name (names hold no comma) and its milliseconds.
std::string formatPassLine(const std::vector<PassTime>& times);

class PassTimeSums {
public:
    static constexpr int kFramesPerLine = 30;
    // Adds one frame; returns the line when this frame is the 30th since the last one.
    std::optional<std::string> addFrame(const std::array<double, kPassGroupCount>& frameMs);

private:
    std::array<double, kPassGroupCount> mMsSum{};
    int mFrames = 0;
};

class PassTimes {
public:
    // The process's, in the mode FX_PASS_TIMES asked for at load.
    static PassTimes& process();
    // `print` receives each finished line; `currentContext` names the context current on the
    // calling thread (replaceable in tests, to give two contexts one handle).
    PassTimes(PassTimesMode mode, std::function<void(const std::string&)> print,
              std::function<platform::ContextKey()> currentContext = platform::currentGlContext);
    // The timing groups when `enabled`.
    PassTimes(bool enabled, std::function<void(const std::string&)> print,
              std::function<platform::ContextKey()> currentContext = platform::currentGlContext);
    // Calls no GL: the queries of a context not released before go with that context.
    ~PassTimes();

    bool enabled() const { return mMode != PassTimesMode::Off; }
    PassTimesMode mode() const { return mMode; }
    // In the groups mode, at the start of each group, groups 0 to 7 in increasing order, every
    // frame, with the frame's context current. Nothing in the other modes.
    void begin(PassGroup group);
    // In the passes mode, at the start of each planned pass, in the plan's order, with the frame's
    // context current. Nothing in the other modes.
    void begin(Pass pass);
    // At the end of a completed frame, with the same context current.
    void endFrame();
    // Deletes the current context's queries (from an instance's Clean, the context current) and
    // forgets its sums; its next frame makes them again. Other contexts' queries stay.
    void release();

    // A test seam: switches these pass times to `mode` (groups when `enabled`) and sends their
    // lines to `print`. Only between frames, after every context's queries were released.
    void reconfigure(PassTimesMode mode, std::function<void(const std::string&)> print);
    void reconfigure(bool enabled, std::function<void(const std::string&)> print);

private:
    static constexpr std::size_t kMaxSlots = kPassCount > kPassGroupCount ? kPassCount : kPassGroupCount;
    struct ContextTimes {
        // Dropping an entry calls no GL: a context not released before took its queries with it.
        ~ContextTimes() {
            for (gl::Query& query : queries) query.abandon();
        }
        // One query per group or per pass; the first `slots()` are made together, none until then.
        std::array<gl::Query, kMaxSlots> queries;
        std::array<bool, kMaxSlots> pending{};
        int known = -1;  // a query that has been begun, so GL knows it as a query object; -1: none yet
        int open = -1;
        bool inFrame = false;    // a query was asked for since the last endFrame
        bool skipFrame = false;  // the host had an elapsed-time query running when the frame began
        PassTimeSums sums;
    };
    std::size_t slots() const { return mMode == PassTimesMode::Passes ? kPassCount : kPassGroupCount; }
    // Starts the query of group or pass `slot`; the first call of a frame checks the context first.
    void beginSlot(std::size_t slot);
    // The current context's entry, made on first use.
    ContextTimes& forCurrentContext();
    // Whether the entry's names are query objects of the context current now. A host may destroy a
    // context without releasing the plugin first, and a context made later can come back under the
    // same handle: the old names mean nothing there (or name something of the host's), so they must
    // be neither used nor deleted. Names that happen to be query objects of the new context cannot
    // be told apart from the entry's own.
    static bool namesBelongHere(const ContextTimes& times);
    // Drops the names without deleting them.
    static void forgetNames(ContextTimes& times);

    PassTimesMode mMode = PassTimesMode::Off;
    std::function<void(const std::string&)> mPrint;
    std::function<platform::ContextKey()> mCurrentContext;
    // Entries are only looked up or added under the lock; each is used by the one thread its
    // context is current on, so the GL work runs outside it.
    std::mutex mMutex;
    std::map<platform::ContextKey, std::unique_ptr<ContextTimes>> mContexts;
};

}  // namespace fx
