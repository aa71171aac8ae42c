// Reads a video clip frame by frame: any container and codec FFmpeg's libraries decode, each frame
// handed out as premultiplied RGBA, top row first, the way the host hands pictures to a plugin.
// Codecs that carry alpha (ProRes 4444, PNG or QuickTime Animation in .mov, VP9 with alpha in WebM
// through libvpx) keep it; everything else arrives opaque.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

// Whether this build can read and write video at all; without FFmpeg's libraries every open
// fails with kVideoUnavailable.
bool videoSupported();
inline constexpr const char* kVideoUnavailable =
    "video needs FFmpeg's libraries: install libavformat-dev libavcodec-dev libswscale-dev libswresample-dev "
    "libavutil-dev "
    "(scripts/install-deps.sh demo) and rebuild";

struct ClipInfo {
    int width = 0;  // of the pictures handed out, after any rotation
    int height = 0;
    double fps = 0.0;           // the stream's frame rate, 0 when the container does not say
    bool steadyRate = false;    // every frame lasts 1 / fps (the container says so); else the rate varies
    double startSeconds = 0.0;  // the first frame's timestamp, on the file's timeline (where its sound is)
    bool hasAlpha = false;      // the decoded pictures carry an alpha channel
    int rotation = 0;           // 0, 90, 180 or 270: degrees clockwise the pictures are turned to stand
                                // upright, as the container asks (phones store portrait clips on their side)
    std::string codec;          // the decoder's name, e.g. "h264", "prores", "libvpx-vp9"
    double sampleAspect = 1.0;  // the width of one stored pixel over its height as shown (anamorphic
                                // clips: 2 for a picture stored at half its width), after rotation
};

// What the timestamps of a clip's packets say about its rate.
struct PacketTiming {
    bool steady = true;     // evenly spaced (within rounding to the container's clock)
    double peakRate = 0.0;  // frames per second at their closest usual spacing; 0 when unknown
};

class VideoReader {
public:
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Opens the first video stream of `path` and decodes its first frame, so that a file FFmpeg
    // cannot read, one without video and one whose first frame does not decode all fail here.
    static std::unique_ptr<VideoReader> open(const std::string& path, std::string& error);

    // The number of packets of the video stream, read without decoding: a guess at its frames for
    // a progress line, as a trimmed or cut clip has packets that decode to no frame it shows. -1
    // with `error` when the file cannot be read.
    static std::int64_t countPackets(const std::string& path, std::string& error, PacketTiming* timing = nullptr);

    // For a clip whose packets say its rate varies, whatever its container claims: no seeking by
    // frame number, info().steadyRate false and info().fps the peak rate (when known), at which
    // no frame needs to be dropped.
    void treatRateAsVarying(double peakRate);

    const ClipInfo& info() const { return mInfo; }

    // The next frame in display order, premultiplied, top row first: true with `out` filled,
    // false at the end of the clip (with `error` empty) or on failure (with `error` saying why,
    // a picture size different from the first frame's among the failures).
    bool next(Image& out, std::string& error);

    // Frames handed out by next() so far, or passed over by skipTo().
    std::int64_t framesRead() const { return mFramesRead; }

    // When the frame next() handed out last is shown, in seconds after the clip's first frame (from
    // its timestamp; frames without one are taken to follow at the clip's rate).
    double frameSeconds() const { return mFrameSeconds; }
    // The same for the frame next() hands out next, after open() or skipTo().
    double nextFrameSeconds() const;

    // Moves forward so that next() hands out frame `index` (counted from 0 in display order, as
    // next() counts them). A clip of a steady rate is sought to the keyframe at or before it and
    // decoded forward from there; any other, or one whose seek lands past the frame, is decoded
    // from where it stands. `skipped` hears the frame reached now and then, and answers false to
    // stop there (with `error` saying so). False with `error`
    // empty when the clip ends first (framesRead() then says how many it has), or saying why.
    bool skipTo(std::int64_t index, const std::function<bool(std::int64_t)>& skipped, std::string& error);

private:
    struct Decoder;
    explicit VideoReader(std::unique_ptr<Decoder> decoder);

    std::unique_ptr<Decoder> mDecoder;
    ClipInfo mInfo;
    std::int64_t mFramesRead = 0;
    double mFrameSeconds = 0.0;
};

}  // namespace ffglhost
