// Writes small test clips with FFmpeg's encoders directly, independent of the host's VideoWriter,
// so the reader is checked against files it did not help make: lossless ones for exact checks,
// ones whose picture size changes midway, and codecs the host never writes (VP9 with alpha).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/ffgl-host/Image.h"

namespace qivtest {

struct TestClip {
    const char* encoder;      // FFmpeg encoder name: "png", "libvpx-vp9", ...
    const char* pixelFormat;  // what the encoder is fed: "rgba", "rgb24", "yuva420p", ...
    std::vector<std::pair<std::string, std::string>> options;  // encoder options
    double clockwiseDisplayRotation = 0.0;                     // degrees; a display matrix on the stream when not 0
};

// `frames` hold straight alpha, top row first; the container comes from the extension of `path`,
// the rate is 25 fps. A frame of a new size starts a new encoder in the same stream. False with
// `error` when this build has no FFmpeg or the encoder refuses.
bool encodeTestClip(const std::string& path, const TestClip& clip, const std::vector<ffglhost::Image>& frames,
                    std::string& error);

}  // namespace qivtest
