// A pass of the frame as one record: its program (fragment text and uniforms), what it reads on
// which units and what it writes, when it runs and at which size, and the function that sets its
// uniforms and draws. The planner (FramePlan.h) walks the records to decide a frame; the executor
// (PassExecutor.h) walks the plan and calls each record's draw. No GL here.
#pragma once

#include "framework/FrameworkParameters.h"
#include "framework/FrameworkSwitches.h"
#include "gl/Size.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace fx {

using gl::Size;

// Timing groups, in frame order: each pass belongs to one, and a frame marks where each begins.
enum class PassGroup { Stab, Fields, Hist, Pre, State, Main, Blit, Debris, Count };
constexpr std::size_t kPassGroupCount = static_cast<std::size_t>(PassGroup::Count);
const char* passGroupName(PassGroup group);  // "stab", "fields", ...

// Every pass, in frame order (the order of the records).
enum class Pass {
    Stabilise,
    Reveal,
    RevealWide,
    Mask,
    BlurHorizontal,
    BlurVertical,
    FieldSmoothing,
    Motion,
    PhysicsGradient,
    FrameClock,  // measures this frame's interval: the passes after it use it
    Physics,
    InertiaLowPass,
    EchoCapture,
    FieldMaxPyramid,  // the field's maximum pyramid, which the tile bounds read
    PreTiles,         // which tiles of the pre target the pre pass draws
    Pre,
    State,
    MainTiles,  // which tiles of its target the main pass draws with the effect
    Main,
    Blit,
    DebrisSimulation,
    DebrisAtlas,
    DebrisRender,
    Count
};
constexpr std::size_t kPassCount = static_cast<std::size_t>(Pass::Count);

// What passes write and read. A resource is present in a frame once a pass of the frame published
// it; a read of a resource not present this frame sees its stand-in (SharedFields.h) or is an
// error of the plan (unsatisfiedRead).
enum class Resource {
    HostInput,        // the host's input texture
    FrameInput,       // the input as later passes see it: the stabilised input, else HostInput
    StabilisedInput,  // ping-pong pair at (at most) the input size
    RevealField,      // ping-pong pair at the stabilised input's size
    RevealWide,       // the reveal history low-passed at the low-pass size
    MaskScratchA,     // field-size scratch: mask, then the vertical blur
    MaskScratchB,     // field-size scratch: the horizontal blur
    MaskField,        // ping-pong pair of smoothed fields
    MotionField,      // ping-pong pair at the field size
    PhysicsGradient,  // the physics window's gradient and change, the field grid plus a texel each side
    FrameInterval,    // this frame's dt, once the frame clock ran
    PhysField,        // ping-pong pair: rg body velocity, ba spring displacement
    SpringState,      // ping-pong pair drawn together with PhysField
    InertiaField,     // the low-passed spring displacement
    EchoSlot0,        // the echo history, newest first (the slots of one ring)
    EchoSlot1,
    EchoSlot2,
    EchoSlot3,
    FieldMaxPyramid,  // mip levels of the largest coverage and wide blur per block of the field
    PreTileBound,     // one texel per tile of the pre target: 1 where the pre pass draws it
    PreTarget,
    StateTarget,    // ping-pong pair
    MainTileBound,  // one texel per tile of the main pass's target: 1 where the effect draws it
    ScaledMain,     // the shared scaled main target: the main pass draws into it when the frame is scaled
    DebrisInput,    // the shared debris input target: the main pass draws into it with debris on
    HostFramebuffer,
    DebrisState,  // the four 96 x 1 state pairs, one newest index with the atlas
    DebrisAtlas,  // the atlas pair
    Count
};
constexpr std::size_t kResourceCount = static_cast<std::size_t>(Resource::Count);

// How a resource's targets are kept: made by the executor at the writing pass's size before it
// draws (Single, Pair, LowPass), or owned by the pass itself (Own).
enum class TargetKind {
    None,     // a value or the host's
    Own,      // the pass keeps its own targets
    Single,   // one target
    Pair,     // a ping-pong pair: read newest, write the other, commit
    LowPass,  // a result and a scratch member (FieldLowPass)
};

// What an effect program reads for a shared resource in a frame where no pass published it.
enum class StandIn {
    Neutral,     // transparent: "nothing there"
    FullReveal,  // opaque white: "everything moves", so Motion_Mode shows the whole effect
    // The wide reveal: without it the reveal alone decides (neutral), without either everything
    // shows (full reveal).
    NeutralWithRevealElseFull,
};

// A resource the effect's programs (main, pre and state) can read through the library: the sampler
// uniform's name and its unit, the same in every effect program, and its stand-in.
struct SharedAs {
    const char* sampler = nullptr;  // nullptr: not shared
    unsigned unit = 0;
    StandIn standIn = StandIn::Neutral;
};

struct ResourceRecord {
    Resource resource;
    const char* name;
    TargetKind kind = TargetKind::None;
    unsigned format = 0;   // GL internal format of made targets
    bool cleared = false;  // new targets start transparent black
    // Made before the frame's passes run, every frame these switches hold, whether or not its
    // writer runs this frame: the frame fails when one cannot be had, and one made anew restarts
    // the frame clock. Null: made by the executor just before its writer draws, and a failure
    // only skips that pass.
    bool (*keptFor)(const FrameworkSwitches&) = nullptr;
    SharedAs shared{};
};

struct PassRead {
    static constexpr unsigned kNoUnit = ~0u;  // a value, not a texture (the frame interval)
    Resource resource;
    const char* sampler = nullptr;  // the sampler uniform in the pass's program
    unsigned unit = kNoUnit;
    bool previousFrame = false;  // reads the content the resource had at the end of the previous frame
    bool optional = false;       // absent in some frames; the pass reads something else in its place
};

struct FrameInputs;
struct FramePlan;
struct PassRun;

struct PassRecord {
    Pass pass;
    const char* name;
    PassGroup group;

    // The program, compiled with the screen-quad vertex stage; the sampler of each read gets its
    // unit once after linking. Passes drawing with the effect's own programs, and steps without a
    // program, have none.
    const std::string_view* fragment = nullptr;
    std::vector<const char*> uniforms;  // the draw's uniforms; location i belongs to name i
    // Compiled at instantiation when this holds (instantiation fails when it does not compile);
    // null: compiled the first time the pass runs (a failure leaves the pass off).
    bool (*compiledAtInstantiation)(const FrameworkSwitches&) = nullptr;

    std::vector<PassRead> reads;
    std::vector<Resource> writes;  // the first is the resource whose size the pass draws at
    // Where the pass draws when that depends on the frame (the main pass); null: writes.front().
    Resource (*output)(const FramePlan&) = nullptr;

    // Whether the pass runs this frame and the size it draws at (targets before planning is done:
    // earlier fields of the plan are set).
    bool (*runs)(const FrameInputs&, const FramePlan&) = nullptr;
    Size (*size)(const FrameInputs&, const FramePlan&) = nullptr;

    // Sets the pass's uniforms and draws; publishes what it wrote.
    void (*draw)(PassRun&) = nullptr;

    bool hasProgram() const { return fragment != nullptr; }
};

// Every pass, in frame order: passRecords()[i].pass == Pass(i).
const std::array<PassRecord, kPassCount>& passRecords();
inline const PassRecord& describe(Pass pass) { return passRecords()[static_cast<std::size_t>(pass)]; }

// Every resource: resourceRecords()[i].resource == Resource(i).
const std::array<ResourceRecord, kResourceCount>& resourceRecords();
inline const ResourceRecord& describe(Resource resource) {
    return resourceRecords()[static_cast<std::size_t>(resource)];
}

// Texture units a fragment stage has on every OpenGL 4.1 implementation: every unit a record gives
// is below this.
constexpr unsigned kTextureUnits = 16;

// The first pass whose reads put two samplers on one unit or use a unit past kTextureUnits, or the
// first shared resource on the unit of another or past kTextureUnits; nullptr when there is none.
const char* unitClash();

}  // namespace fx
