// The effect's optional services beyond one stateless pass: the pre-pass (expensive smooth content
// at reduced size), state memory (a ping-pong pair the effect reads back every frame) and the echo
// history (past input frames). Each keeps its own targets.
#pragma once

#include "framework/EffectPassProgram.h"
#include "framework/FrameContext.h"
#include "framework/SharedFields.h"
#include "framework/TileBound.h"
#include "framework/TiledDraw.h"
#include "gl/TargetGroup.h"

#include <array>
#include <functional>

namespace fx {

class PreStage {
public:
    EffectPassProgram& program() { return mProgram; }
    // For a pre pass drawn in tiles, once its program (with the tile vertex stage) is adopted: the
    // program of the effect's fxPreTileBound. The pre pass then clears what it does not draw to
    // `outside`.
    void enableTiles(gl::SharedProgram&& tileBound, const ffgl::ParameterSet& parameters, std::array<float, 4> outside);
    bool tiled() const { return mTiled; }
    void release();

    // Draws the tile bound of a pre target of `preSize` into its own target, one texel per tile
    // (tileGrid). Arguments as for run.
    void runTileBound(const FrameContext& frame, Size preSize, Size resolution, const SharedFieldTextures& shared,
                      FrameworkUniformValues values);
    bool tileBoundReady() const { return mTileBound.ready(); }
    GLuint tileBoundTexture() const { return mTileBound.texture(); }

    // Draws fxPre into the pre target, creating it at `size` (RGBA16F, or RGBA32F for an effect's
    // fixed-size pre target). `shared` holds the shared fields as they stand when the pass runs, with
    // the pre field at its stand-in (the pass must not read what it writes);
    // `values` the framework's uniforms of the frame, to which the pass adds its own. Drawn in tiles,
    // the target is cleared to the outside value and `tiles` (bound on `tilesUnit`) says which tiles
    // are drawn: a tile bound, or a 1 x 1 texture above 0.5 for every tile.
    void run(const FrameContext& frame, Size size, Size resolution, bool fullFloat, SharedFieldTextures shared,
             FrameworkUniformValues values, GLuint tiles = 0, unsigned tilesUnit = 0);
    bool ready() const { return mTarget.ready(); }
    GLuint texture() const { return mTarget[0].texture(); }
    Size size() const { return mTarget.size(); }

private:
    EffectPassProgram mProgram;
    gl::TargetGroup<1> mTarget;
    TileBound mTileBound;
    bool mTiled = false;
    std::array<float, 4> mOutside{};
    TileUniforms mTileUniforms;  // the pre program's tile stage
};

class StateStage {
public:
    EffectPassProgram& program() { return mProgram; }
    void release();
    // Runs the state iterations; each reads the newest state and this frame's pre target (in
    // `shared`, with its size in values.pre when there is one).
    void run(const FrameContext& frame, Size size, Size resolution, int iterations, SharedFieldTextures shared,
             FrameworkUniformValues values);
    bool ready() const { return mPair.ready(); }
    GLuint newest() const { return mPair.newest().texture(); }
    Size size() const { return mPair.size(); }
    float interval() const { return mInterval; }

private:
    EffectPassProgram mProgram;
    gl::PingPongPair mPair;
    double mLastTime = -1.0;
    float mInterval = 1.f / 60.f;
};

class EchoStage {
public:
    void release();
    // Makes sure `count` slots of `size` exist and, when a capture is due at time `now` (delaySeconds
    // after the last), calls `capture` for each slot to draw the input into: every slot after a
    // reset, else the next one in turn.
    void run(int count, Size size, double now, double delaySeconds,
             const std::function<void(const gl::RenderTarget&)>& capture);
    bool ready() const { return mSlots.ready(); }
    // The slot shown as echoTex<i> (newest first) and its age in seconds at time now.
    GLuint texture(int i) const;
    float age(int i, double now) const;

private:
    gl::TargetGroup<4> mSlots;  // the ring of history slots; mSlots.count() of them in use
    std::array<double, 4> mCaptureTime{};
    int mNextSlot = 0;
    double mLastCapture = -1.0;
};

}  // namespace fx
