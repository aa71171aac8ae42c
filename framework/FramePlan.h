// The per-frame decisions of the pipeline as plain functions of their inputs: sizes, clocks,
// which passes run and where the main pass draws. The planner walks the pass records (each says
// when it runs and at which size). No GL here, so all of it is testable alone.
#pragma once

#include "framework/FrameworkParameters.h"
#include "framework/FrameworkSwitches.h"
#include "framework/MainSteps.h"
#include "framework/PassRecord.h"
#include "gl/Size.h"

#include <array>

namespace fx {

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

// The grid of the wide low-passed fields (the inertia shift, the wide reveal): half the field grid
// each way, at least 1. They are smooth over many field texels, so half the texels hold them.
Size lowPassSize(Size field);

// Render size for the host viewport and render factor: each side at least 16.
Size renderSize(int viewportWidth, int viewportHeight, double factor);

// The pre-pass target size. renderHeightBeforeMinimum is the render height before its minimum of
// 16 was applied.
Size preSize(Size render, double renderHeightBeforeMinimum, float scale, double pixelBudget, int fixedWidth,
             int fixedHeight);

// A target drawn in tiles (the pre target, the main pass's) is drawn in squares of kTileSize
// texels, the last row and column cut at its edge: tileGrid tiles across and down. Mesa's llvmpipe
// bins a target in squares of 64 pixels; measured there on Nimbra's pre pass at 720p (process CPU
// time per frame), tiles of 16 texels saved 3 % of the frame, 32 saved 7 %, 64 and 128 saved 10 %:
// many small quads cost it more than they spare.
constexpr int kTileSize = 64;
Size tileGrid(Size target);

// Whether the main pass of an effect that bounds it (FrameworkSwitches::mainTiles) may be drawn in
// tiles this frame, leaving transparent black where the bound marks nothing: only while none of the
// frame's steps can paint over a transparent result (the 3D finish, the motion reveal, the brand
// mark), and while the mask field sees every texel of an input of inputWidth x inputHeight (a bound
// may rely on its coverage being above 0 wherever the input has some). The mask pass takes four
// sub-samples a quarter of a field texel either side of each texel's centre, evenly spaced over the
// picture; while they lie at most two input texels apart, every input texel is within the linear
// read of one of them.
bool mainTilesAllowed(const FrameworkSwitches& switches, MainSteps active, Size field, int inputWidth, int inputHeight);

// State and echo targets: the host viewport times scale, at least 8 a side, at most 1920 x 1080
// pixels.
Size cappedMemorySize(int viewportWidth, int viewportHeight, float scale);

// Frame interval: 1/60 when there is no usable previous time (none, or not earlier than now),
// otherwise the difference clamped to [1/240, 1/15].
float frameInterval(double lastFrameTime, double now);

// Edge factor (0.9 x Edge_Smooth)^(60 dt) for the stabilisation and field smoothing passes.
double edgeFactor(float edgeSmooth, float previousDt);

// Per-frame history factor of the motion and reveal passes: Motion_Decay clamped to 0..0.999 (a
// negative or non-finite value gives 0), raised to 60 x the previous interval, so a trail loses
// the same fraction per second at any frame rate.
float motionDecay(float decay, float previousDt);

// The reveal pass's change threshold for Motion_Sens: 0.14 at 0 down to 0.03 at 1.
float revealThreshold(float motionSens);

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

// ---- the frame as a plan ------------------------------------------------------------------------

// Everything one frame's plan depends on: no GL, no state beyond what is listed.
struct FrameInputs {
    int viewportWidth = 0, viewportHeight = 0;            // the host viewport of this frame
    int instanceWidth = 0, instanceHeight = 0;            // the viewport stored for the instance (fields)
    int inputHardwareWidth = 0, inputHardwareHeight = 0;  // the host input texture
    FrameworkValues values;
    FrameworkSwitches switches;
    // The targets a frame draws into instead of the host framebuffer, had (or not) before planning:
    // false when the blit program or the scaled target cannot be had, or the debris programs or
    // targets. The frame then draws without them.
    bool blitAvailable = true;
    bool debrisAvailable = true;
    float previousDt = 1.f / 60.f;  // the previous frame's interval
};

// Where the main pass draws: straight into the host framebuffer, into the scaled target followed by
// the upscaling blit, or into the debris input target, from which the debris passes draw the frame.
enum class MainDestination { HostFramebuffer, ScaledTarget, DebrisInput };

// The debris step of a frame, as the parameters ask for it.
struct DebrisPlan {
    bool on = false;      // a material is chosen, "Debris" is above 0.001 and the programs can be had
    int materialRow = 0;  // the material table's row when on
    float amount = 0.f;   // "Debris"
    float collide = 1.f;  // "Collide"
    float ground = 1.f;   // "Ground"
};

// The debris step runs when the Material option picks a material, "Debris" is above 0.001 and its
// programs have not failed to compile.
DebrisPlan planDebris(const FrameworkValues& values, int defaultMaterial, bool debrisAvailable);

struct PlannedPass {
    Pass pass;
    Resource writes;  // the table's, with the main pass's output resolved
    Size target;      // size of what it draws into
};

struct FramePlan {
    double renderFactor = 1.0;
    Size render;
    double renderHeightBeforeMinimum = 0.0;
    Size field;

    int maskMode = 0;
    float lumaKey = 0.f;
    double edgeFactor = 0.0;
    float stabilisationAmin = 1.f;  // smallest per-frame step of the stabilised alpha
    float smoothingAmin = 1.f;      // the same for the smoothed field
    bool revealSwitch = false;
    float motionSens = 0.f;
    float motionDecay = 0.f;  // per-frame factor for the motion and reveal histories
    float revealThreshold = 0.14f;
    float inertia = 0.f;
    double echoDelay = 0.1;

    DebrisPlan debris;

    MainDestination destination = MainDestination::HostFramebuffer;
    std::array<PlannedPass, kPassCount> passes{};
    std::size_t passCount = 0;

    const PlannedPass* begin() const { return passes.data(); }
    const PlannedPass* end() const { return passes.data() + passCount; }
    bool runs(Pass pass) const;
    std::size_t indexOf(Pass pass) const;  // passCount when the pass does not run
    Size targetOf(Pass pass) const;        // 0 x 0 when the pass does not run
};

// The passes this frame runs, in order, with their target sizes and the values they use: each record
// whose condition holds, at the size it gives.
FramePlan planFrame(const FrameInputs& inputs);

// The size the stabilised input is kept at: laid out like the host texture, at most the render size
// when the frame is drawn smaller.
Size stabilisedSize(const FrameInputs& inputs, const FramePlan& plan);

// The pass whose record writes the resource first; Pass::Count when none does.
Pass writerOf(Resource resource);

// The first read in the plan of a resource that nothing wrote earlier in the frame and that is not
// carried over from an earlier frame; nullptr when every read is satisfied.
const char* unsatisfiedRead(const FramePlan& plan);

}  // namespace fx
