/*
 * Runs the debris part of a frame on the GPU: it compiles the simulation, atlas and renderer
 * programs together, creates ping-pong pairs of state and atlas targets, and moves the pieces on
 * in passes. setup() must succeed first in a frame. simulate() writes all four state textures into
 * the non-newest member of each pair, captureAtlas() writes the atlas into its non-newest member
 * and only then flips the shared newest index, and render() hands the newest members to the
 * renderer. The frame count, particle clock, dt and render material are kept between these calls,
 * so render() draws what simulate() just computed.
 */
#include "debris/DebrisSimulation.h"

#include "debris/DebrisShaderSource.h"
#include "debris/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

#include <cmath>

namespace debris {
namespace {

// Each value is the position of its name in the list given to compile(), and p[...] looks uniforms
// up by that position, so the two orders must stay identical.
enum SimulationUniform {
    kSimFx,
    kSimS0,
    kSimS1,
    kSimS2,
    kSimPhys,
    kSimField,
    kSimMotion,
    kSimS3,
    kSimUseMotion,
    kSimDt,
    kSimAmount,
    kSimInertia,
    kSimSeed,
    kSimStage,
    kSimAspect,
    kSimG,
    kSimTau,
    kSimInherit,
    kSimPop,
    kSimSpin,
    kSimLife,
    kSimSizeMin,
    kSimSizeMax,
    kSimSpawn,
    kSimDrip,
    kSimTurb,
    kSimSizeBy,
    kSimRest,
    kSimFric,
    kSimCollide,
    kSimFloor,
};

// Positions in the atlas program's name list, kept in the same order.
enum AtlasUniform { kAtlasFx, kAtlasPrevious, kAtlasS0, kAtlasS2, kAtlasAspect };

}  // namespace

// Wraps the count at 9973 and scales it by 0.61803, giving seeds from 1 up to about 6164; e.g.
// frame 1 gives 1.61803, and frame 9973 wraps to 0 and gives 1, so the seed is never 0.
float simulationSeed(std::uint64_t frameCount) { return static_cast<float>(frameCount % 9973u) * 0.61803f + 1.f; }

// Adds in double before wrapping, so a large clock loses no precision in the sum; e.g. 4095.99 +
// 0.0167 gives about 0.0067.
float advanceParticleClock(float ptime, float dt) {
    return static_cast<float>(std::fmod(static_cast<double>(ptime) + static_cast<double>(dt), 4096.0));
}

// E.g. 1920 x 1080 gives 1.7778, the same as the fallback for a zero or negative height.
float pictureAspect(int width, int height) {
    return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.7778f;
}

bool DebrisSimulation::ensurePrograms() {
    // A remembered failure returns at once, so a failed compile is not attempted again until
    // release() clears the flag.
    if (mCompileFailed) return false;
    if (mProgramsReady) return true;
    // The simulation, the atlas and the renderer's programs stand or fall together; a failure is
    // not retried until the instance's GL resources are released.
    const bool compiled =
        mSimulation.compile(
            embedded::kScreenQuadVertex, withDebrisHelpers(embedded::kDebrisSimulation),
            {"fxTex",     "s0Tex",    "s1Tex",   "s2Tex",   "physTex", "fieldTex", "motionTex", "s3Tex",
             "useMotion", "dt",       "amount",  "inertia", "seed",    "stage",    "aspect",    "mG",
             "mTau",      "mInherit", "mPop",    "mSpin",   "mLife",   "mSizeMin", "mSizeMax",  "mSpawn",
             "mDrip",     "mTurb",    "mSizeBy", "mRest",   "mFric",   "mCollide", "mFloor"}) &&
        mAtlasProgram.compile(embedded::kScreenQuadVertex, withDebrisHelpers(embedded::kDebrisAtlas),
                              {"fxTex", "prevAtlas", "s0Tex", "s2Tex", "aspect"}) &&
        mRenderer.init();
    // The && chain stops at the first failure, so earlier programs may already be compiled; all
    // three are released so that none is left half-ready.
    if (!compiled) {
        mSimulation.release();
        mAtlasProgram.release();
        mRenderer.release();
        mCompileFailed = true;
        return false;
    }
    // Units: fxTex 0, s0Tex 1, s1Tex 2, s2Tex 3, physTex 4, fieldTex 5, motionTex 6, s3Tex 7.
    mSimulation.setSamplerUnits({{kSimFx, 0},
                                 {kSimS0, 1},
                                 {kSimS1, 2},
                                 {kSimS2, 3},
                                 {kSimPhys, 4},
                                 {kSimField, 5},
                                 {kSimMotion, 6},
                                 {kSimS3, 7}});
    mAtlasProgram.setSamplerUnits({{kAtlasFx, 0}, {kAtlasPrevious, 1}, {kAtlasS0, 2}, {kAtlasS2, 3}});
    mProgramsReady = true;
    return true;
}

void DebrisSimulation::destroyStateTargets() {
    for (auto& pair : mState)
        for (gl::RenderTarget& target : pair) target.destroy();
    for (gl::RenderTarget& target : mAtlas) target.destroy();
}

bool DebrisSimulation::ensureStateTargets() {
    // Creation is all or nothing, so one valid target stands for all ten.
    if (mState[kS0][0].valid()) return true;
    // All ten at once, cleared so every piece starts dead and every tile empty. A partial failure
    // lets all of them go, so the next frame tries again from the start.
    destroyStateTargets();
    for (auto& pair : mState) {
        for (gl::RenderTarget& target : pair) {
            // One texel per piece: each state texture is 96 x 1 float RGBA, eight of them in four
            // pairs.
            if (!target.create(kPieceCount, 1, GL_RGBA32F)) {
                destroyStateTargets();
                return false;
            }
            target.clear();
        }
    }
    for (gl::RenderTarget& target : mAtlas) {
        if (!target.create(kAtlasWidth, kAtlasHeight, GL_RGBA8)) {
            destroyStateTargets();
            return false;
        }
        target.clear();
    }
    return true;
}

// The steps run in order and stop at the first failure; steps that succeeded before it keep their
// resources, and the recorded size changes only when all of them succeed.
const gl::RenderTarget* DebrisSimulation::setup(int renderWidth, int renderHeight, int viewportWidth,
                                                int viewportHeight) {
    if (!ensurePrograms()) return nullptr;
    if (!mInput.acquire(renderWidth, renderHeight)) return nullptr;
    if (!ensureStateTargets()) return nullptr;
    if (!mRenderer.prepare(viewportWidth, viewportHeight)) return nullptr;
    mWidth = renderWidth;
    mHeight = renderHeight;
    const gl::RenderTarget* input = mInput.target();
    // Cleared so that texels the main pass leaves untouched read as transparent black in the
    // simulation and atlas passes.
    input->clear();
    return input;
}

void DebrisSimulation::simulate(const SimulationInputs& in) {
    const gl::RenderTarget* input = mInput.target();
    // Returns without advancing the clock or the frame count when the input, the programs or the
    // state are missing, or when no quad is given.
    if (input == nullptr || !mProgramsReady || !mState[kS0][0].valid() || in.quad == nullptr) return;

    mFrameCount += 1;
    mParticleClock = advanceParticleClock(mParticleClock, in.dt);
    mDt = in.dt;
    const Material& row = materialTable()[static_cast<std::size_t>(clampMaterialRow(in.materialRow))];
    // Kept so that render(), later in the frame, draws with the material this simulation step
    // used.
    mRenderMaterial = renderMaterial(row);
    const SimulationMaterial m = simulationMaterial(row, in.collide, in.ground);
    const float seed = simulationSeed(mFrameCount);
    const float aspect = pictureAspect(mWidth, mHeight);
    const bool useMotion = in.motionField != 0;
    // With no motion field, the mask field is bound to the motion unit too, and useMotion tells
    // the shader which one it got.
    const GLuint motion = useMotion ? in.motionField : in.maskField;

    // The units match the sampler units set in ensurePrograms(); every state read is the newest
    // member.
    const std::array<gl::PassTexture, 8> textures{{
        {0, input->texture()},
        {1, mState[kS0][mNewest].texture()},
        {2, mState[kS1][mNewest].texture()},
        {3, mState[kS2][mNewest].texture()},
        {4, in.physField},
        {5, in.maskField},
        {6, motion},
        {7, mState[kS3][mNewest].texture()},
    }};
    const gl::PassProgram& p = mSimulation;
    for (int stage = 0; stage < kStateTextureCount; ++stage) {
        // Stage k writes only the other member of pair k. mNewest is not changed here, so all four
        // stages read the same old state; e.g. with mNewest 0, the stages read [k][0] and write
        // [k][1].
        gl::drawPass(*in.quad, mState[static_cast<std::size_t>(stage)][mNewest ^ 1u], p, textures, [&] {
            // The program keeps its uniforms between the four draws; only the stage changes.
            if (stage == 0) {
                glUniform1f(p[kSimUseMotion], useMotion ? 1.f : 0.f);
                glUniform1f(p[kSimDt], in.dt);
                glUniform1f(p[kSimAmount], in.amount);
                glUniform1f(p[kSimInertia], in.inertia);
                glUniform1f(p[kSimSeed], seed);
                glUniform1f(p[kSimAspect], aspect);
                glUniform1f(p[kSimG], m.mG);
                glUniform1f(p[kSimTau], m.mTau);
                glUniform1f(p[kSimInherit], m.mInherit);
                glUniform1f(p[kSimPop], m.mPop);
                glUniform1f(p[kSimSpin], m.mSpin);
                glUniform1f(p[kSimLife], m.mLife);
                glUniform1f(p[kSimSizeMin], m.mSizeMin);
                glUniform1f(p[kSimSizeMax], m.mSizeMax);
                glUniform1f(p[kSimSpawn], m.mSpawn);
                glUniform1f(p[kSimDrip], m.mDrip);
                glUniform1f(p[kSimTurb], m.mTurb);
                glUniform1f(p[kSimSizeBy], m.mSizeBy);
                glUniform1f(p[kSimRest], m.mRest);
                glUniform1f(p[kSimFric], m.mFric);
                glUniform1f(p[kSimCollide], m.mCollide);
                glUniform1f(p[kSimFloor], m.mFloor);
            }
            glUniform1f(p[kSimStage], static_cast<float>(stage));
        });
    }
}

void DebrisSimulation::captureAtlas(const gl::ScreenQuad& quad) {
    const gl::RenderTarget* input = mInput.target();
    if (input == nullptr || !mProgramsReady || !mState[kS0][0].valid()) return;
    // This is the member simulate() just wrote: the atlas pass reads the new s0 and s2 from it,
    // and takes the tiles it keeps from the newest atlas.
    const unsigned written = mNewest ^ 1u;
    gl::drawPass(quad, mAtlas[written], mAtlasProgram,
                 std::array<gl::PassTexture, 4>{{{0, input->texture()},
                                                 {1, mAtlas[mNewest].texture()},
                                                 {2, mState[kS0][written].texture()},
                                                 {3, mState[kS2][written].texture()}}},
                 [&] { glUniform1f(mAtlasProgram[kAtlasAspect], pictureAspect(mWidth, mHeight)); });
    // Flipping the one shared index makes the new state and the new atlas newest together;
    // render() and the next simulate() read them.
    mNewest = written;
}

void DebrisSimulation::render(GLuint hostFramebuffer, const std::array<GLint, 4>& viewport) {
    const gl::RenderTarget* input = mInput.target();
    if (input == nullptr || !mProgramsReady || !mState[kS0][0].valid()) return;
    DebrisRenderInputs inputs;
    inputs.effectPicture = input->texture();
    inputs.atlas = mAtlas[mNewest].texture();
    // s runs over s0..s3 in StateTexture order.
    for (std::size_t s = 0; s < inputs.state.size(); ++s) inputs.state[s] = mState[s][mNewest].texture();
    inputs.hostFramebuffer = hostFramebuffer;
    inputs.viewport = viewport;
    inputs.lastDt = mDt;
    inputs.aspect = pictureAspect(mWidth, mHeight);
    inputs.ptime = mParticleClock;
    inputs.material = mRenderMaterial;
    mRenderer.render(inputs);
}

void DebrisSimulation::release() {
    mSimulation.release();
    mAtlasProgram.release();
    mRenderer.release();
    // Clearing both flags lets the next setup() compile again, and destroying the targets makes
    // ensureStateTargets() create fresh, cleared ones.
    mProgramsReady = false;
    mCompileFailed = false;
    mInput.release();
    destroyStateTargets();
    mWidth = 0;
    mHeight = 0;
}

}  // namespace debris
