// Where the render command's input frames come from: one PNG, a folder of PNG frames, a video clip,
// or one of the built-in synthetic figures (the dancer, the walker).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/ffgl-host/Image.h"
#include "tools/ffgl-host/VideoReader.h"

namespace ffglhost {

class InputSource {
public:
    // The spellings of the built-in sources on the command line.
    static constexpr const char* kSyntheticDancer = "synthetic:dancer";
    static constexpr const char* kSyntheticWalker = "synthetic:walker";

    // `name` is kSyntheticDancer or kSyntheticWalker (drawn at width x height, frame i at i / fps
    // seconds), a PNG file (the same picture every frame), a folder whose *.png files, sorted by
    // name, are the frames, cycled when the render is longer, or any other file, read as a video
    // clip whose frame 0 is the clip's frame `firstClipFrame` (sought, see VideoReader::skipTo;
    // `skipped` hears how far the skipping got, and stops it by answering false). Null with `error` when `name` is nothing usable,
    // names a synthetic source without a positive size and a positive, finite fps, or a clip with
    // no more than firstClipFrame frames.
    static std::unique_ptr<InputSource> open(const std::string& name, int width, int height, double fps,
                                             std::string& error, int firstClipFrame = 0,
                                             const std::function<bool(std::int64_t)>& skipped = {});

    // Frame `index` (>= 0), premultiplied, top row first. A clip is read forward only: its frames
    // must be asked for in order, each once, and asking past its end is an error, after which
    // clipEnded() is true.
    bool frame(int index, Image& out, std::string& error);

    // The clip's size, rate and alpha; null for anything but a clip.
    const ClipInfo* clip() const { return mVideo ? &mVideo->info() : nullptr; }
    // A guess at the clip's frames from firstClipFrame on, from its packets (0 for anything but a
    // clip): how many there are is only known once they are decoded.
    std::int64_t clipFramesGuess() const { return mClipFramesGuess; }
    // Where the clip's first rendered frame (its frame firstClipFrame) stands on the file's
    // timeline, in seconds: where its sound is to start.
    double clipFirstFrameSeconds() const { return mClipFirstFrameSeconds; }

    // Whether the last frame() failed because the clip had no more frames.
    bool clipEnded() const { return mClipEnded; }

    // From now on a clip plays by its timestamps at `fps`: frame(i) is the clip frame shown at i /
    // fps seconds after the first one, so frames are repeated or dropped where the clip's rate
    // differs or varies, and the clip keeps its speed. Without it each clip frame is one frame.
    void playClipAtRate(double fps);
    // With playClipAtRate: the clip frames shown more than once (each repeat counted) and never.
    std::int64_t clipFramesRepeated() const { return mRepeated; }
    std::int64_t clipFramesDropped() const { return mDropped; }

    const std::string& description() const { return mDescription; }

private:
    enum class Kind { Dancer, Walker, File, Folder, Video };
    bool openVideo(const std::string& path, int firstClipFrame, const std::function<bool(std::int64_t)>& skipped,
                   std::string& error);
    // Frame `index` of a clip played at mPlayRate.
    bool timedClipFrame(int index, Image& out, std::string& error);
    // The clip's next frame into mUpcoming, or none at its end; false with `error` on a failure.
    bool readUpcoming(std::string& error);

    InputSource() = default;

    Kind mKind = Kind::Dancer;
    int mWidth = 0, mHeight = 0;
    double mFps = 30.0;
    std::vector<std::string> mFiles;
    // The last decoded file, so a still or a short cycle is not decoded again every frame.
    int mCachedFile = -1;
    Image mCached;
    std::unique_ptr<VideoReader> mVideo;
    std::int64_t mClipFramesGuess = 0;
    double mClipFirstFrameSeconds = 0.0;
    bool mClipEnded = false;
    struct TimedFrame {
        Image picture;
        double seconds = 0.0;  // after the first frame rendered
        int timesShown = 0;
    };
    double mPlayRate = 0.0;  // 0: one clip frame per frame
    bool mTimedStarted = false;
    int mTimedNext = 0;
    double mFirstSeconds = 0.0;
    TimedFrame mShown;
    double mShownGap = 0.0;  // seconds from the frame before mShown to it
    std::optional<TimedFrame> mUpcoming;
    std::int64_t mRepeated = 0, mDropped = 0;
    int mFirstClipFrame = 0;
    std::string mDescription;
};

}  // namespace ffglhost
