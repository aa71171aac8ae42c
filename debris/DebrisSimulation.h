// The debris step of a frame: up to 96 pieces cut from the effect's own picture, simulated on the
// GPU. Each piece is one texel of four 96 x 1 RGBA32F state pairs (s0..s3); an atlas pair of
// 384 x 256 RGBA8 holds the picture each piece was born with. All five pairs share one newest
// index.
//
// Per frame, when debris is on: setup() before the main pass (which then draws into the returned
// debris input target), then simulate(), captureAtlas() and render() after it.
#pragma once

#include "debris/DebrisMaterials.h"
#include "debris/DebrisRenderer.h"
#include "gl/PassProgram.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "gl/SharedTargetCache.h"

#include <array>
#include <cstdint>

namespace debris {

constexpr int kPieceCount = 96;
constexpr int kAtlasWidth = 384;
constexpr int kAtlasHeight = 256;

// The state textures: s0 (position, velocity), s1 (life, gravity, angle, spin), s2 (size, phase
// seed, spawned, life factor), s3 (depth, depth speed, tilt, tilt speed).
enum StateTexture { kS0, kS1, kS2, kS3, kStateTextureCount };

// The per-frame hash seed of the simulation for the debris frame count.
float simulationSeed(std::uint64_t frameCount);
// The particle clock after a frame of dt seconds: it wraps at 4096 s, so shaders keep their
// precision however long the host runs.
float advanceParticleClock(float ptime, float dt);
// Width / height of the render size, 1.7778 when the height is 0 or less.
float pictureAspect(int width, int height);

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

class DebrisSimulation {
public:
    // The setup for a frame drawn at the render size (renderWidth x renderHeight) into a host
    // viewport of viewportWidth x viewportHeight: the three programs on first use (a compile
    // failure is remembered until release()), the shared debris input target at the render size,
    // the state and atlas pairs when they do not exist yet (created once, cleared so every piece
    // starts dead) and the renderer's own targets at the viewport size. Returns the debris input
    // target, cleared to transparent black, for the main pass to draw the effect picture into; or
    // nullptr when any of this fails, and debris is off for the frame.
    const gl::RenderTarget* setup(int renderWidth, int renderHeight, int viewportWidth, int viewportHeight);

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
    GLuint stateTexture(StateTexture which) const { return mState[which][mNewest].texture(); }
    GLuint atlasTexture() const { return mAtlas[mNewest].texture(); }
    // The debris input target held now (this frame's effect picture once the main pass drew it).
    const gl::RenderTarget* inputTarget() const { return mInput.target(); }
    std::uint64_t frameCount() const { return mFrameCount; }
    float particleClock() const { return mParticleClock; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    bool ensurePrograms();
    bool ensureStateTargets();
    void destroyStateTargets();

    gl::PassProgram mSimulation;
    gl::PassProgram mAtlasProgram;
    DebrisRenderer mRenderer;
    bool mProgramsReady = false;
    bool mCompileFailed = false;

    gl::SharedTargetReference mInput;
    std::array<std::array<gl::RenderTarget, 2>, kStateTextureCount> mState;
    std::array<gl::RenderTarget, 2> mAtlas;
    unsigned mNewest = 0;
    int mWidth = 0;
    int mHeight = 0;

    std::uint64_t mFrameCount = 0;
    float mParticleClock = 0.f;
    // What simulate() used, for the render pass of the same frame.
    float mDt = 1.f / 60.f;
    RenderMaterial mRenderMaterial{};
};

}  // namespace debris
