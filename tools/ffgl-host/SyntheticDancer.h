// A procedurally drawn dancing figure keyed over transparency: the stand-in for a keyed video of a
// performer when no footage is at hand, so every test and preview has the same input.
#pragma once

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

// Frame `frameIndex` of the dance at `fps` frames per second, at width x height pixels, top row
// first, premultiplied RGBA8. Outside the figure every byte is 0; its edges ramp over about one pixel
// (coverage from the signed distance). The figure is scaled by height, so it keeps its proportions at
// any aspect ratio, and sways horizontally across the frame while its arms and legs swing.
// A pure function of its arguments. Throws std::invalid_argument for a non-positive size or fps.
Image renderDancer(int width, int height, int frameIndex, double fps);

}  // namespace ffglhost
