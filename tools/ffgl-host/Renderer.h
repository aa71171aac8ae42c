// `ffgl-host render`: drive a plugin frame by frame the way a VJ host does, and write what it drew.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/ffgl-host/Progress.h"

namespace ffglhost {

struct RenderJob {
    std::string pluginPath;
    std::string input = "synthetic:dancer";  // see InputSource::open
    int width = 640;                         // output (viewport) size, pixels
    int height = 360;
    int frames = 30;
    double fps = 30.0;
    double startSeconds = 0.0;          // host time of frame 0
    std::vector<std::string> settings;  // "Name=value", applied in order after instantiate
    std::string outDir = "out/render";  // a folder for frame_0000.png ..., or a .mp4/.mov file
    bool alpha = false;                 // video out keeps alpha: ProRes 4444 in .mov
    int firstClipFrame = 0;             // a clip's frame rendered as frame 0
    // What a clip input decides in place of width x height, frames and fps: its picture size,
    // all its frames from firstClipFrame on, its frame rate. The command line sets each for the
    // option it was not given; other inputs ignore them.
    bool sizeFromClip = false;
    bool framesFromClip = false;
    bool fpsFromClip = false;
    int pad = 0;                                  // input hardware size = picture size + pad each way
    std::string sheetPath;                        // contact sheet of up to kSheetFrames frames, if set
    bool checkState = false;                      // compare GL state around every plugin call
    ProgressStyle progress = ProgressStyle::Off;  // frames done, on `log`
};

// Frames picked for the contact sheet.
constexpr int kSheetFrames = 12;

// Checks sizes, counts and rates before any work starts.
bool validateRenderJob(const RenderJob& job, std::string& error);

// Loads the plugin, makes a headless GL context and renders job.frames frames: per frame
// set-time (startSeconds + frame / fps), beat info (120 bpm, bar phase from the same clock), input upload,
// process into the host framebuffer (cleared to kLoudColour first so undrawn pixels show), readback,
// PNG file or video frame (see FrameOutput). A video file only appears once every frame is in it. Stops at the first failure: a plugin call answering failure, a GL error after any call, or
// with checkState any GL state the plugin did not restore. The instance is always de-instantiated
// and the plugin deinitialised, also after a failure. Progress goes to `log`.
bool runRender(const RenderJob& job, std::ostream& log, std::string& error);

}  // namespace ffglhost
