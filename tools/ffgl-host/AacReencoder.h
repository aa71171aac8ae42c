// Sound a container cannot take as it is (24-bit PCM in .mp4, say), decoded and encoded again as
// AAC: the decoder of the clip's sound, a converter to the encoder's planar float samples at the
// same rate (mono stays mono, more channels become stereo), and whole AAC frames out of a sample
// queue. Only built with FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/ffgl-host/FfmpegHandles.h"

namespace ffglhost {

class AacReencoder {
public:
    ~AacReencoder();
    AacReencoder(const AacReencoder&) = delete;
    AacReencoder& operator=(const AacReencoder&) = delete;

    // For the sound of `input`, to go into `container`; null with `error` when this FFmpeg cannot
    // decode it or has no AAC encoder.
    static std::unique_ptr<AacReencoder> open(const AVStream& input, const AVOutputFormat& container,
                                              std::string& error);

    // The encoder's description of the stream, for the output stream's parameters and time base.
    const AVCodecContext& encoder() const;

    // Decodes `packet` (null: the end of the sound) and writes every whole AAC frame it completes
    // to `output` as stream `stream`; at the end also the last, shorter frame.
    bool write(const AVPacket* packet, AVFormatContext& output, AVStream& stream, std::string& error);

private:
    struct Codecs;
    explicit AacReencoder(std::unique_ptr<Codecs> codecs);
    bool encodeQueued(bool final, AVFormatContext& output, AVStream& stream, std::string& error);
    bool drainEncoder(AVFormatContext& output, AVStream& stream, std::string& error);
    std::unique_ptr<Codecs> mCodecs;
};

}  // namespace ffglhost
