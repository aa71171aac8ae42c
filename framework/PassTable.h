// The frame's passes as data: for each pass, in the order a frame runs them, its name, the timing
// group it belongs to, its program, the resource it writes and the resources it reads on which
// texture units. Which passes run in a given frame, and at which sizes, is decided by planFrame
// (FramePlan.h); FXBase walks that plan.
#pragma once

#include "gl/GlApi.h"

#include <array>
#include <cstddef>

namespace fx {

// Timing groups, in frame order: each pass belongs to one, and a frame marks where each begins.
enum class PassGroup { Stab, Fields, Hist, Pre, State, Main, Blit, Debris };
constexpr std::size_t kPassGroupCount = 8;
const char* passGroupName(PassGroup group);  // "stab", "fields", ...

// FrameClock and DebrisSetup are steps without a program: the clock measures this frame's interval,
// which the passes after it use (the ones before it use the previous frame's); the debris setup
// makes sure the debris programs and targets exist, and when they cannot be had the frame goes on
// as a frame without debris (see FXBase).
enum class Pass {
    Stabilise,
    Reveal,
    RevealWide,
    Mask,
    BlurHorizontal,
    BlurVertical,
    FieldSmoothing,
    Motion,
    FrameClock,
    Physics,
    InertiaLowPass,
    EchoCapture,
    Pre,
    State,
    DebrisSetup,
    Main,
    Blit,
    DebrisSimulation,  // four draws, one per state texture
    DebrisAtlas,
    DebrisRender
};
constexpr std::size_t kPassCount = 20;

// What passes write and read. Resources with a "previous" read keep their content from frame to
// frame (a ping-pong pair or the echo ring); the rest are written before they are read in a frame.
enum class Resource {
    HostInput,        // the host's input texture
    FrameInput,       // the input as later passes see it: the stabilised input, else HostInput
    StabilisedInput,  // ping-pong pair at (at most) the input size; a read of unit 1 is the older member
    RevealField,      // ping-pong pair at the stabilised input's size
    RevealWide,       // the reveal history low-passed at the field size, with its scratch
    MaskScratchA,     // field-size scratch: mask, then the vertical blur
    MaskScratchB,     // field-size scratch: the horizontal blur
    MaskField,        // ping-pong pair of smoothed fields
    MotionField,      // ping-pong pair at the field size
    FrameInterval,    // this frame's dt, once the frame clock ran
    PhysField,        // two ping-pong pairs at the field size with one newest index: the physics
                      // field and the spring state, drawn together
    InertiaField,     // the low-passed spring displacement
    SharedFields,     // every shared field on its own unit (SharedFields.h), producer or stand-in
    EchoRing,         // the echo history slots
    PreTarget,
    StateTarget,  // ping-pong pair
    MainOutput,   // where the main pass draws: the host framebuffer, the scaled or the debris input target
    ScaledMain,   // the shared scaled main target
    HostFramebuffer,
    DebrisTargets,      // the debris programs, state and atlas pairs and input target, once set up
    DebrisInput,        // the shared debris input target: this frame's effect picture at the render size
    DebrisState,        // the four 96 x 1 state pairs (s0..s3), one newest index with the atlas
    DebrisAtlas,        // the atlas pair
    MotionOrMaskField,  // the motion field when the motion pass runs, else the mask field
};
constexpr std::size_t kResourceCount = 24;

struct PassRead {
    static constexpr GLuint kNoUnit = ~0u;  // a value, not a texture (the frame interval)
    Resource resource;
    GLuint unit;
    bool previousFrame = false;  // reads its own pair's newest member from an earlier frame
};

struct PassDescription {
    Pass pass;
    const char* name;
    PassGroup group;
    const char* program;  // the program it draws with (see kProgramCompileOrder); nullptr for none
    Resource writes;
    std::array<PassRead, 10> reads;
    std::size_t readCount;
};

// Every pass, in frame order; kPassTable[i].pass == Pass(i).
extern const std::array<PassDescription, kPassCount> kPassTable;

inline const PassDescription& describe(Pass pass) { return kPassTable[static_cast<std::size_t>(pass)]; }

// Programs compiled at initialisation, in the order Init compiles them (the blit, the reveal and its
// low-pass are compiled on first need instead). The effect's state and pre programs, the motion
// program and the field low-pass of the inertia are among them when switched on.
constexpr std::array<const char*, 10> kProgramCompileOrder = {
    "mask field", "separable blur",      "motion",          "state",         "pre", "echo copy",
    "physics",    "input stabilisation", "field smoothing", "field low-pass"};

}  // namespace fx
