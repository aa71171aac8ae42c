// The frame's passes as data: for each pass, in the order a frame runs them, its name, the timing
// group it belongs to, its program, the resource it writes and the resources it reads on which
// texture units. Which passes run in a given frame, and at which sizes, is decided by planFrame
// (FramePlan.h); FXBase walks that plan.
#pragma once

#include "framework/gl/GlApi.h"

#include <array>
#include <cstddef>

namespace fx {

// Timing groups, in frame order: each pass belongs to one, and a frame marks where each begins.
enum class PassGroup { Stab, Fields, Hist, Pre, State, Main, Blit, Debris };
constexpr std::size_t kPassGroupCount = 8;
const char* passGroupName(PassGroup group);  // "stab", "fields", ...

enum class Pass { Stabilise, Mask, BlurHorizontal, BlurVertical, FieldSmoothing, EchoCapture, Pre, State, Main, Blit };
constexpr std::size_t kPassCount = 10;

// What passes write and read. Resources with a "previous" read keep their content from frame to
// frame (a ping-pong pair or the echo ring); the rest are written before they are read in a frame.
enum class Resource {
    HostInput,        // the host's input texture
    FrameInput,       // the input as later passes see it: the stabilised input, else HostInput
    StabilisedInput,  // ping-pong pair at (at most) the input size
    MaskScratchA,     // field-size scratch: mask, then the vertical blur
    MaskScratchB,     // field-size scratch: the horizontal blur
    MaskField,        // ping-pong pair of smoothed fields
    SharedFields,     // every shared field on its own unit (SharedFields.h), producer or stand-in
    EchoRing,         // the echo history slots
    PreTarget,
    StateTarget,  // ping-pong pair
    MainOutput,   // where the main pass draws: the host framebuffer or the scaled target
    ScaledMain,   // the shared scaled main target
    HostFramebuffer,
};

struct PassRead {
    Resource resource;
    GLuint unit;
    bool previousFrame = false;  // reads its own pair's newest member from an earlier frame
};

struct PassDescription {
    Pass pass;
    const char* name;
    PassGroup group;
    const char* program;  // the program it draws with (see kProgramCompileOrder)
    Resource writes;
    std::array<PassRead, 2> reads;
    std::size_t readCount;
};

// Every pass, in frame order; kPassTable[i].pass == Pass(i).
extern const std::array<PassDescription, kPassCount> kPassTable;

inline const PassDescription& describe(Pass pass) { return kPassTable[static_cast<std::size_t>(pass)]; }

// Programs compiled at initialisation, in the order Init compiles them (the blit is compiled on
// first need instead). The effect's state and pre programs are among them when switched on.
constexpr std::array<const char*, 7> kProgramCompileOrder = {
    "mask field", "separable blur", "state", "pre", "echo copy", "input stabilisation", "field smoothing"};

}  // namespace fx
