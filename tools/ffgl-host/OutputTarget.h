// What the render command may do to the files at its --out before it writes anything: never write
// over the input, and never replace or mix into existing work unless told to (-y, --overwrite).
#pragma once

#include <string>

#include "tools/ffgl-host/FrameOutput.h"

namespace ffglhost {

// The names the render command gives its PNG frames: frame_ and four or more digits, then .png.
bool isRenderedFrameName(const std::string& fileName);

// Checked before the input is read or anything created. Refused, with `error` saying why and what
// to do: an output that is the input itself (the same file by identity, whatever its name, also
// through a link) or for a PNG folder the input's folder or a file in it; a video output that is
// an existing folder, or a PNG folder that is an existing file; without `overwrite` an existing
// video file and a PNG folder with anything in it.
bool checkOutputTarget(const std::string& out, OutputKind kind, const std::string& input, bool overwrite,
                       std::string& error);

// Empties a PNG folder of the frames an earlier render wrote (isRenderedFrameName), so a shorter
// render leaves none of them behind its own; any other file stays. The number removed, or -1 with
// `error`.
int removeRenderedFrames(const std::string& folder, std::string& error);

}  // namespace ffglhost
