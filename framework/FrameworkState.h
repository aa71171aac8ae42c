// What the framework keeps for one effect instance from frame to frame: the switches, the passes'
// programs and targets, the passes that keep their own (pre, state, echo, scaled output, debris),
// the main programs, the stand-in textures and the clocks.
#pragma once

#include "debris/DebrisPieces.h"
#include "framework/EffectStages.h"
#include "framework/FramePlan.h"
#include "framework/FrameworkSwitches.h"
#include "framework/MainPrograms.h"
#include "framework/MainTiles.h"
#include "framework/PassPrograms.h"
#include "framework/PassTargets.h"
#include "framework/PhysicsOutputs.h"
#include "framework/ScaledOutput.h"
#include "gl/MipTarget.h"
#include "gl/RenderTarget.h"

#include <array>

namespace fx {

// The effect's hooks around the main draw (FXBase's virtual functions).
class MainPassHooks {
public:
    virtual void beforeMainDraw() = 0;
    virtual void afterMainDraw() = 0;
    virtual void fieldsReady() = 0;
    virtual void brandUniforms(GLuint mainProgram) = 0;
    virtual void afterBrandDraw() = 0;

protected:
    ~MainPassHooks() = default;
};

struct FrameworkState {
    FrameworkSwitches switches;
    MainPassHooks* hooks = nullptr;

    PassPrograms programs;
    PassTargets targets;
    PhysicsOutputs physicsOutputs;
    PreStage pre;
    StateStage state;
    EchoStage echo;
    ScaledOutput scaledOutput;
    debris::DebrisPieces debris;
    MainPrograms mainPrograms;
    MainTiles mainTiles;
    gl::MipTarget fieldMaxPyramid;  // the tile bounds' view of the field (FieldMaxPyramid)
    MainSteps frameSteps = 0;       // the steps this frame's parameters switch on
    bool mainDrawnInTiles = false;  // whether the last frame's main pass drew in tiles

    // A 1 x 1 transparent texture read where a field has no producing pass this frame, so a program
    // sees "nothing there" instead of whatever a host left on that unit.
    gl::RenderTarget neutralField;
    // A 1 x 1 opaque white texture read as the reveal field where no reveal was made this frame
    // (its program or targets could not be had): "everything moves", so Motion_Mode shows the
    // whole effect instead of the plain source.
    gl::RenderTarget fullReveal;

    std::array<bool, kPassCount> ranLastFrame{};
    double lastFrameTime = -1.0;
    float dt = 1.f / 60.f;
    BarClock barClock;

    // Everything GL; the clocks start over.
    void release();
};

}  // namespace fx
