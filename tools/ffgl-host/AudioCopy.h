// The sound of a clip copied into a rendered video, from the clip's time of the first rendered frame
// on and only as far as the frames written: the picture and its sound stay together, also in a
// render stopped early. As it is when the container takes it, else re-encoded as AAC
// (AacReencoder). Only built with FFmpeg's libraries.
#pragma once

#include <memory>
#include <string>

#include "tools/ffgl-host/AacReencoder.h"
#include "tools/ffgl-host/FfmpegHandles.h"

namespace ffglhost {

class AudioCopy {
public:
    ~AudioCopy();
    AudioCopy(const AudioCopy&) = delete;
    AudioCopy& operator=(const AudioCopy&) = delete;

    // The first audio stream of `path`, to be copied from `fromSeconds` on the file's timeline (the
    // timestamp of the first rendered frame, in seconds). Null with `error` empty when the file has no sound,
    // with `error` set when it cannot be read.
    static std::unique_ptr<AudioCopy> open(const std::string& path, double fromSeconds, std::string& error);

    // Whether `container` takes this sound without re-encoding it.
    bool fitsInto(const AVOutputFormat& container) const;
    // "aac", "mp3", "pcm_s16le", ...
    std::string codecName() const;

    // From now on the sound goes in re-encoded as AAC, for a `container` that does not take it as it
    // is; false with `error` when it cannot be. Before addStream().
    bool reencodeAsAac(const AVOutputFormat& container, std::string& error);

    // Adds the sound's stream to `output`, before its header is written.
    bool addStream(AVFormatContext& output, std::string& error);

    // Writes the sound up to `seconds` of the render (0 is the first frame); packets that start
    // before the first frame are left out, so the sound may begin up to one packet late.
    bool copyUntil(double seconds, AVFormatContext& output, std::string& error);

    // After the last copyUntil(): the re-encoder's last samples; nothing to do for a copy.
    bool finish(AVFormatContext& output, std::string& error);

private:
    struct Source;
    explicit AudioCopy(std::unique_ptr<Source> source);
    std::unique_ptr<Source> mSource;
};

}  // namespace ffglhost
