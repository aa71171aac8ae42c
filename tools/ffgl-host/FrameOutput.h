// Where `render` puts the frames it read back: a folder of PNG frames (frame_0000.png, ...) or one
// video file, chosen by the name given to --out.
#pragma once

#include <memory>
#include <string>

#include "tools/ffgl-host/Image.h"
#include "tools/ffgl-host/VideoWriter.h"

namespace ffglhost {

enum class OutputKind {
    PngFolder,  // an existing folder, or a name without an extension
    Mp4,        // *.mp4: H.264
    Mov,        // *.mov: H.264, or ProRes 4444 with alpha
};

// The kind of output `path` names; false with `error` for any other extension, and for `alpha`
// asked of an .mp4, which has no codec with alpha here. PNG frames always keep their alpha.
bool outputKindFor(const std::string& path, bool alpha, OutputKind& kind, std::string& error);

class FrameOutput {
public:
    // Creates the folder, or starts the video (at `fps`) under its temporary name. With
    // `replaceFrames` a folder is first emptied of the frames an earlier render left in it
    // (removeRenderedFrames); checkOutputTarget has said whether any of this may happen.
    // A video gets the `sound` (see VideoWriter::open); PNG frames have none.
    static std::unique_ptr<FrameOutput> open(const std::string& path, bool alpha, int width, int height, double fps,
                                             bool replaceFrames, std::string& error, const SoundSource& sound = {});

    // Frame `index` of the render, premultiplied, top row first; video frames must come in order.
    bool write(int index, const Image& frame, std::string& error);

    // Completes a video file and gives it its name; nothing to do for a folder. An output dropped
    // without finish() leaves no video file behind.
    bool finish(std::string& error);

    // Frames written so far, and how many frames of an earlier render open() removed.
    int framesWritten() const { return mFramesWritten; }
    int framesRemoved() const { return mFramesRemoved; }

    // What became of the sound asked for (VideoWriter::soundNote); "" for PNG frames.
    std::string soundNote() const { return mVideo ? mVideo->soundNote() : std::string(); }

    // "frame_0000.png ... in out/render", "H.264 video out/clip.mp4".
    const std::string& description() const { return mDescription; }

private:
    FrameOutput() = default;

    std::string mPath;
    std::unique_ptr<VideoWriter> mVideo;
    std::string mDescription;
    int mFramesWritten = 0;
    int mFramesRemoved = 0;
};

}  // namespace ffglhost
