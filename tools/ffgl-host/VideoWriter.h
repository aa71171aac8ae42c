// Writes rendered frames as a video file with FFmpeg's libraries: H.264 (yuv420p, BT.709) for
// opaque previews, ProRes 4444 (yuva444p10le, prores_ks) when the alpha must survive. The file is
// written under a temporary name next to it and only takes its own name once finished, so a run
// that fails or is killed never leaves a file that looks complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

// Sound to copy into the video: the file it is in, and where on that file's timeline the video's
// first frame stands. An empty path is none.
struct SoundSource {
    std::string path;
    double fromSeconds = 0.0;
};

enum class VideoCodec {
    H264,        // opaque: the premultiplied picture as it would show over black
    ProRes4444,  // straight alpha kept; in .mov only
};

class VideoWriter {
public:
    // Removes the temporary file unless finish() succeeded.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // The container comes from the extension of `path` (.mp4 or .mov); `fps` is the playback rate.
    // Fails with `error` for an unusable combination (ProRes outside .mov, H.264 at an odd size,
    // which 4:2:0 cannot hold), a missing encoder or a file that cannot be created.
    // With `sound`, the sound of that file is copied in alongside the frames, as far as they go (see
    // AudioCopy); a file without sound, or whose sound the container does not take, gives a video
    // without it, and soundNote() says which.
    static std::unique_ptr<VideoWriter> open(const std::string& path, VideoCodec codec, int width, int height,
                                             double fps, std::string& error, const SoundSource& sound = {});

    // What became of the sound asked for: "" when none was asked for or the file has none, else one
    // line ("the clip's aac sound, copied", "the clip's pcm_s24le sound does not go into .mp4 ...").
    const std::string& soundNote() const { return mSoundNote; }

    // Where the frames go until finish(): `path` with ".partial" appended.
    static std::string temporaryPath(const std::string& path);

    // One premultiplied frame, top row first, of the size given to open().
    bool write(const Image& frame, std::string& error);

    // Flushes the encoder, completes the file and gives it its name.
    bool finish(std::string& error);

    std::int64_t framesWritten() const { return mFramesWritten; }

private:
    struct Encoder;
    explicit VideoWriter(std::unique_ptr<Encoder> encoder);

    std::unique_ptr<Encoder> mEncoder;
    std::int64_t mFramesWritten = 0;
    bool mFinished = false;
    std::string mSoundNote;
};

}  // namespace ffglhost
