// A procedurally drawn person who walks across the frame, stops, jumps and walks back, drawn like
// keyed sprite footage: hard pixel edges, striped and patched clothes, a face. The dancer sways in
// place in flat colours; this input has what real footage of a performer has and the dancer lacks:
// texture inside the body, travel at a walking speed, real starts and stops, and stretches where
// nothing moves at all.
#pragma once

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

// The walker's loop, in seconds from the start of a period. Positions along x are the hip's, in
// picture widths; heights are in picture heights. The loop repeats every kPeriod seconds:
//   [0, kWalkRightStart)                 stands at kLeftX, facing left
//   [kWalkRightStart, kWalkRightEnd)     turns on the spot and walks right at kSpeed to kRightX
//   [kWalkRightEnd, kJumpStart)          stands at kRightX, facing right
//   [kJumpStart, kJumpEnd)               jumps in place: the soles rise kJumpHeight at the top of a
//                                        parabolic arc, the legs tuck a little
//   [kJumpEnd, kWalkLeftStart)           stands at kRightX, facing right
//   [kWalkLeftStart, kWalkLeftEnd)       turns on the spot and walks left at kSpeed to kLeftX
//   [kWalkLeftEnd, kPeriod)              stands at kLeftX, facing left (and on into the next period)
// A walk runs at full speed from its first instant to its last (the hip moves at exactly kSpeed)
// and takes kStepsPerWalk steps, feet together at both ends. The position is continuous everywhere,
// including across the end of the period. The figure turns only as a walk starts, so every frame
// of a standing stretch, the one across the end of the period included, has the same bytes.
struct WalkerTimeline {
    static constexpr double kPeriod = 10.0;
    static constexpr double kWalkRightStart = 0.5;
    static constexpr double kWalkRightEnd = 2.9;
    static constexpr double kJumpStart = 4.4;
    static constexpr double kJumpEnd = 5.0;
    static constexpr double kWalkLeftStart = 6.0;
    static constexpr double kWalkLeftEnd = 8.4;

    static constexpr double kLeftX = 0.2;   // picture widths
    static constexpr double kRightX = 0.8;  // picture widths
    static constexpr double kSpeed = 0.25;  // picture widths per second, while walking
    static constexpr int kStepsPerWalk = 5;

    static constexpr double kGroundY = 0.92;     // the soles' row while on the ground, picture heights from the top
    static constexpr double kJumpHeight = 0.15;  // how far the soles rise at the top of the jump, picture heights
};

enum class WalkerPhase { Standing, Walking, Jumping };

// Where the walker's hip is at `t` seconds, in picture widths from the left edge. `t` may be any
// finite time; it is taken modulo the period.
double walkerCentreX(double t);
// What the walker is doing at `t` seconds (taken modulo the period). Phases start at their start
// time: at exactly kWalkRightStart the walker is Walking, at exactly kWalkRightEnd Standing.
WalkerPhase walkerPhase(double t);
// Whether the walker faces right (towards larger x) at `t` seconds (taken modulo the period).
bool walkerFacesRight(double t);

// Frame `frameIndex` of the walker's loop at `fps` frames per second (t = frameIndex / fps, any
// frame index, negative ones included), at width x height pixels, top row first, premultiplied
// RGBA8. Every pixel is either fully inside the figure (alpha 255) or fully outside it (all bytes 0):
// edges are not anti-aliased. The figure is about 0.66 picture heights tall, its soles at kGroundY,
// scaled by height so it keeps its proportions at any aspect; it stays inside the frame throughout
// at 4:3 and 16:9. When fps * kPeriod is a whole number, frames a period apart have the same bytes.
// A pure function of its arguments. Throws std::invalid_argument for a non-positive size or a
// non-positive or non-finite fps.
Image renderWalker(int width, int height, int frameIndex, double fps);

}  // namespace ffglhost
