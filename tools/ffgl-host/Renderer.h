// `ffgl-host render`: drive a plugin frame by frame the way a VJ host does, and write what it drew.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/ffgl-host/Progress.h"

namespace ffglhost {

// The highest --fps render takes: beyond it a rate is a typo, not a frame rate.
constexpr double kMaxRenderFps = 1000.0;

struct RenderJob {
    std::string pluginPath;
    std::string input = "synthetic:dancer";  // see InputSource::open
    int width = 640;                         // output (viewport) size, pixels; 0 for one of them:
    int height = 360;                        // from the other at the input's shape (a clip's, else 16:9)
    int frames = 30;
    double fps = 30.0;
    double startSeconds = 0.0;          // host time of frame 0
    std::vector<std::string> settings;  // "Name=value", applied in order after instantiate
    std::string outDir = "out/render";  // a folder for frame_0000.png ..., or a .mp4/.mov file
    bool overwrite = false;             // replace an existing video file, or the frames in a folder
    bool alpha = false;                 // video out keeps alpha: ProRes 4444 in .mov
    bool noAudio = false;               // a video out from a clip leaves the clip's sound out
    // The plugin's clock: by default it follows the host's timeline (the plugin's demo clock,
    // FX_DEMO_CLOCK, set for the run), so every frame moves the effect on by 1 / fps however long
    // it takes to draw; with liveClock the plugin keeps its own wall clock, as in a live show.
    bool liveClock = false;
    int firstClipFrame = 0;  // a clip's frame rendered as frame 0
    // What a clip input decides in place of width x height, frames and fps: its picture size as
    // shown (stored width times the sample aspect ratio), all its frames from firstClipFrame on,
    // its frame rate. The command line sets each for the option it was not given; other inputs
    // ignore them.
    bool sizeFromClip = false;
    bool framesFromClip = false;
    bool fpsFromClip = false;
    int pad = 0;                                  // input hardware size = picture size + pad each way
    std::string sheetPath;                        // contact sheet of up to kSheetFrames frames, if set
    bool checkState = false;                      // compare GL state around every plugin call
    ProgressStyle progress = ProgressStyle::Off;  // frames done, on `log`
    int progressColumns = 0;                      // the terminal's width for it, 0 when unknown
};

// Frames picked for the contact sheet.
constexpr int kSheetFrames = 12;

// Checks sizes, counts and rates before any work starts.
bool validateRenderJob(const RenderJob& job, std::string& error);

// Checks the output (OutputTarget), opens the input, loads the plugin, makes a headless GL context,
// resolves the settings, and only then creates the output and renders job.frames frames (with
// framesFromClip, until the clip ends): per frame set-time (startSeconds + frame / fps), beat info
// (120 bpm, bar phase from the same clock), input upload, process into the host framebuffer
// (cleared to kLoudColour first so undrawn pixels show), readback, PNG file or video frame (see
// FrameOutput). Stops at the first failure: a clip that ends before the frames asked for, a frame
// it cannot decode or of another size, a plugin call answering failure, a GL error after any call,
// with checkState any GL state the plugin did not restore, or a request to stop (stopRequest()).
// The frames rendered before it are kept, a video file completed with them; the run still fails,
// and `error` says how many frames were written. The instance is always de-instantiated and the
// plugin deinitialised. Progress goes to `log`.
bool runRender(const RenderJob& job, std::ostream& log, std::string& error);

}  // namespace ffglhost
