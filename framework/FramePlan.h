// The per-frame decisions of the pipeline as plain functions of their inputs: sizes, clocks,
// which passes run and where the main pass draws. No GL here, so all of it is testable alone.
#pragma once

#include <array>

namespace fx {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

constexpr int kFieldWidth = 480;

// Nearest integer, halves away from zero.
int nearestInt(double value);

// Tallest field grid: outputs taller than 1:2 get a narrower grid instead of a taller one, so a
// tall, narrow output cannot ask for fields beyond the texture size limit or memory.
constexpr int kMaxFieldHeight = 960;

// Field resolution for the viewport the host gave the instance, aspect kept: 480 x fieldHeight
// (at least 16) for every output up to 1:2; taller ones kMaxFieldHeight high and narrower than 480
// (at least 16).
Size fieldSize(int viewportWidth, int viewportHeight);

// Render size for the host viewport and render factor: each side at least 16.
Size renderSize(int viewportWidth, int viewportHeight, double factor);

// Whether the inertia low-pass is precomputed once per frame instead of per pixel.
bool inertiaPrecompute(bool genericInertia, Size render);

// The pre-pass target size. renderHeightBeforeMinimum is the render height before its minimum of
// 16 was applied.
Size preSize(Size render, double renderHeightBeforeMinimum, float scale, double pixelBudget, int fixedWidth,
             int fixedHeight);

// State and echo targets: the host viewport times scale, at least 8 a side, at most 1920 x 1080
// pixels.
Size cappedMemorySize(int viewportWidth, int viewportHeight, float scale);

// Frame interval: 1/60 when there is no usable previous time (none, or not earlier than now),
// otherwise the difference clamped to [1/240, 1/15].
float frameInterval(double lastFrameTime, double now);

// Edge factor (0.9 x Edge_Smooth)^(60 dt) for the stabilisation and field smoothing passes.
double edgeFactor(float edgeSmooth, float previousDt);

// Mask mode for the mask pass: the Mask_Source index, or 2 (whole frame) when Scope is "Full Frame".
int maskMode(float maskSource, float scope);

// Bars elapsed on the host's clock, counted from drops in the bar phase larger than a half.
class BarClock {
public:
    // Feeds this frame's host phase; returns bars + phase.
    float advance(float phase);

private:
    float mBars = 0.f;
    float mPreviousPhase = 0.f;
};

// The scaled target is used for factors below 0.999 only; 0.999 itself draws at full size.
bool needsScaledTarget(double factor);

// Echo slots as the main pass sees them: echoTex0 is the newest capture, and when fewer than four
// slots exist the later names repeat the oldest.
std::array<int, 4> echoSlotOrder(int nextSlot, int count);

// Whether the state memory starts over this frame.
bool stateReset(bool recreated, double lastStateTime, double now);
// The state interval when there is no reset.
float stateInterval(double lastStateTime, double now);

// Whether the echo history starts over this frame (all slots refilled).
bool echoReset(bool recreated, double lastCaptureTime, double now);

}  // namespace fx
