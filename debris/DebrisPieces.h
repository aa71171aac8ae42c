// The debris step of a frame: up to 96 pieces cut from the effect's own picture, simulated on the
// GPU. Each piece is one texel of four 96 x 1 RGBA32F state pairs (s0..s3); an atlas pair of
// 384 x 256 RGBA8 holds the picture each piece was born with. The five pairs take turns together.
// DebrisPieces owns all of it: the passes and their programs, the pairs, the renderer, the debris
// input target and the frame count and particle clock.
//
// Per frame, when debris is on: setup() before the main pass (which then draws into the returned
// debris input target), then simulate(), captureAtlas() and render() after it.
#pragma once

#include "debris/DebrisLayout.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisRenderer.h"
#include "debris/PiecePasses.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "gl/SharedTargetCache.h"
#include "gl/TargetGroup.h"

#include <array>
#include <cstdint>

namespace debris {

// What the simulation reads in one frame. Fields are the framework's newest targets; the motion
// field is 0 when the motion pass is off (the mask field is read in its place).
struct SimulationInputs {
    const gl::ScreenQuad* quad = nullptr;
    GLuint physField = 0;
    GLuint maskField = 0;
    GLuint motionField = 0;
    float dt = 1.f / 60.f;  // this frame's interval, seconds
    float amount = 0.f;     // "Debris"
    float inertia = 1.f;    // "Inertia"
    float collide = 1.f;    // "Collide"
    float ground = 1.f;     // "Ground"
    int materialRow = 0;    // a row of the material table
};

class DebrisPieces {
public:
    // The setup for a frame drawn at the render size (renderWidth x renderHeight) into a host
    // viewport of viewportWidth x viewportHeight with a row of the material table: the three
    // programs on first use (a compile failure is remembered until release()), the shared debris
    // input target at the render size, the state and atlas pairs when they do not exist yet
    // (created once, cleared so every piece starts dead) and the renderer's own targets for the
    // viewport, at its size or half of it as the material's shape allows. Returns the debris input
    // target, cleared to transparent black, for the main pass to draw the effect picture into; or
    // nullptr when any of this fails, and debris is off for the frame.
    const gl::RenderTarget* setup(int renderWidth, int renderHeight, int viewportWidth, int viewportHeight,
                                  int materialRow);

    // After the main pass drew the effect picture: advances the frame count and the particle clock,
    // then runs the four simulation stages (same inputs, one quarter of the state each) into the
    // other member of each state pair. Needs a successful setup() this frame.
    void simulate(const SimulationInputs& inputs);
    // Captures the tiles of pieces born this frame into the other atlas member, then makes the
    // written members of all five pairs the newest.
    void captureAtlas(const gl::ScreenQuad& quad);
    // The renderer draws the final frame into the host framebuffer at the host viewport.
    void render(GLuint hostFramebuffer, const std::array<GLint, 4>& viewport);

    // Lets the debris input target go back to the shared cache in frames without debris; the state,
    // atlas and programs stay.
    void releaseInputTarget() { mInput.release(); }

    // Releases the programs, every target and the reference to the debris input target, forgets the
    // recorded size and the compile failure. The frame count, particle clock and newest index stay.
    void release();

    // True once the debris programs failed to compile; debris stays off until release().
    bool compileFailed() const { return mCompileFailed; }

    // For tests and tools: the newest state and atlas textures (0 before they exist), the debris
    // frame count, the particle clock and the render size recorded at the last setup.
    GLuint stateTexture(StateTexture which) const { return mPairs.newest(which).texture(); }
    GLuint atlasTexture() const { return mPairs.newest(kAtlasPair).texture(); }
    // The debris input target held now (this frame's effect picture once the main pass drew it).
    const gl::RenderTarget* inputTarget() const { return mInput.target(); }
    // The size of the renderer's layers against the viewport, as prepared at the last setup.
    LayerSize layerSize() const { return mRenderer.layerSize(); }
    std::uint64_t frameCount() const { return mFrameCount; }
    float particleClock() const { return mParticleClock; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    // The pairs: s0..s3 at their StateTexture index, then the atlas.
    static constexpr std::size_t kAtlasPair = kStateTextureCount;
    static constexpr std::size_t kPairCount = kAtlasPair + 1;

    bool ensurePrograms();
    bool ensurePairs();
    // True when setup() succeeded: programs, pairs and the debris input target are there.
    bool ready() const;

    SimulationPass mSimulation;
    AtlasPass mAtlas;
    DebrisRenderer mRenderer;
    bool mProgramsReady = false;
    bool mCompileFailed = false;

    gl::SharedTargetReference mInput;
    gl::PingPongPairs<kPairCount> mPairs;
    int mWidth = 0;
    int mHeight = 0;

    std::uint64_t mFrameCount = 0;
    float mParticleClock = 0.f;
    // What simulate() used, for the render pass of the same frame.
    float mDt = 1.f / 60.f;
    RenderMaterial mRenderMaterial{};
};

}  // namespace debris
