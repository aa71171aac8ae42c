// The video reader and writer of a build without FFmpeg's libraries: everything else of the host
// works, and asking for a clip or a video file says what to install.
#include "tools/ffgl-host/VideoReader.h"
#include "tools/ffgl-host/VideoWriter.h"

namespace ffglhost {

// Every entry point fails the same way: open() and countPackets() put the path and
// kVideoUnavailable into `error` and return null or -1, while next(), skipTo(), write() and
// finish() return false with kVideoUnavailable alone. videoSupported() answers false, so callers
// can check before trying. Decoder and Encoder are empty types, completed here so the classes'
// unique_ptr members can be moved and destroyed.
bool videoSupported() { return false; }

struct VideoReader::Decoder {};

VideoReader::VideoReader(std::unique_ptr<Decoder> decoder) : mDecoder(std::move(decoder)) {}
VideoReader::~VideoReader() = default;

std::unique_ptr<VideoReader> VideoReader::open(const std::string& path, std::string& error) {
    error = "cannot read " + path + ": " + kVideoUnavailable;
    return nullptr;
}

std::int64_t VideoReader::countPackets(const std::string& path, std::string& error, PacketTiming*) {
    error = "cannot read " + path + ": " + kVideoUnavailable;
    return -1;
}

bool VideoReader::next(Image&, std::string& error) {
    error = kVideoUnavailable;
    return false;
}

void VideoReader::treatRateAsVarying(double) {}

// With no frames to time, the next frame is placed at the clip's start.
double VideoReader::nextFrameSeconds() const { return 0.0; }

bool VideoReader::skipTo(std::int64_t, const std::function<bool(std::int64_t)>&, std::string& error) {
    error = kVideoUnavailable;
    return false;
}

struct VideoWriter::Encoder {};

VideoWriter::VideoWriter(std::unique_ptr<Encoder> encoder) : mEncoder(std::move(encoder)) {}
VideoWriter::~VideoWriter() = default;

// Needs no library, so it gives the same name here as the header promises.
std::string VideoWriter::temporaryPath(const std::string& path) { return path + ".partial"; }

std::unique_ptr<VideoWriter> VideoWriter::open(const std::string& path, VideoCodec, int, int, double,
                                               std::string& error, const SoundSource&) {
    error = "cannot write " + path + ": " + kVideoUnavailable;
    return nullptr;
}

bool VideoWriter::write(const Image&, std::string& error) {
    error = kVideoUnavailable;
    return false;
}

bool VideoWriter::finish(std::string& error) {
    error = kVideoUnavailable;
    return false;
}

}  // namespace ffglhost
