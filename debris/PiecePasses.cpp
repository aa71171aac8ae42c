/*
 * Compiles and draws the two debris programs as separate pass objects: the simulation pass
 * advances the four state textures in four draws, and the atlas pass redraws the whole atlas from
 * the effect picture, the previous atlas and the freshly written s0 and s2. The caller supplies
 * every texture and target, so it runs the simulation pass first, gives the atlas pass its
 * outputs, and keeps written targets apart from the textures being read.
 */
#include "debris/PiecePasses.h"

#include "debris/DebrisShaderSource.h"
#include "debris/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

namespace debris {
namespace {

// Each value is its name's position in the list passed to compile(); mProgram[...] looks uniforms
// up by that position, so both must keep the same order.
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

// Positions in the atlas program's name list, in the same order.
enum AtlasUniform { kAtlasFx, kAtlasPrevious, kAtlasS0, kAtlasS2, kAtlasAspect };

}  // namespace

bool SimulationPass::compile() {
    // The helpers are spliced in after the shader's #version line; on failure no sampler units are
    // set and false is returned.
    if (!mProgram.compile(embedded::kScreenQuadVertex, withDebrisHelpers(embedded::kDebrisSimulation),
                          {"fxTex",     "s0Tex",    "s1Tex",   "s2Tex",   "physTex", "fieldTex", "motionTex", "s3Tex",
                           "useMotion", "dt",       "amount",  "inertia", "seed",    "stage",    "aspect",    "mG",
                           "mTau",      "mInherit", "mPop",    "mSpin",   "mLife",   "mSizeMin", "mSizeMax",  "mSpawn",
                           "mDrip",     "mTurb",    "mSizeBy", "mRest",   "mFric",   "mCollide", "mFloor"}))
        return false;
    // Units: fxTex 0, s0Tex 1, s1Tex 2, s2Tex 3, physTex 4, fieldTex 5, motionTex 6, s3Tex 7.
    mProgram.setSamplerUnits({{kSimFx, 0},
                              {kSimS0, 1},
                              {kSimS1, 2},
                              {kSimS2, 3},
                              {kSimPhys, 4},
                              {kSimField, 5},
                              {kSimMotion, 6},
                              {kSimS3, 7}});
    return true;
}

void SimulationPass::release() { mProgram.release(); }

void SimulationPass::draw(const gl::ScreenQuad& quad, const SimulationPassInputs& in,
                          const std::array<const gl::RenderTarget*, kStateTextureCount>& written) const {
    // With no motion field, the mask field fills the motion unit, and the useMotion uniform tells
    // the shader which one it got.
    const bool useMotion = in.motionField != 0;
    const std::array<gl::PassTexture, 8> textures{{
        {0, in.picture},
        {1, in.state[kS0]},
        {2, in.state[kS1]},
        {3, in.state[kS2]},
        {4, in.physField},
        {5, in.maskField},
        {6, useMotion ? in.motionField : in.maskField},
        {7, in.state[kS3]},
    }};
    const gl::PassProgram& p = mProgram;
    const SimulationMaterial& m = in.material;
    // Every stage binds the same textures, so no written[k] may be a target whose texture is bound
    // here; the stage uniform tells the shader which state texture it writes.
    for (int stage = 0; stage < kStateTextureCount; ++stage) {
        gl::drawPass(quad, *written[static_cast<std::size_t>(stage)], p, textures, [&] {
            // The program keeps its uniforms between the four draws; only the stage changes.
            if (stage == 0) {
                glUniform1f(p[kSimUseMotion], useMotion ? 1.f : 0.f);
                glUniform1f(p[kSimDt], in.dt);
                glUniform1f(p[kSimAmount], in.amount);
                glUniform1f(p[kSimInertia], in.inertia);
                glUniform1f(p[kSimSeed], in.seed);
                glUniform1f(p[kSimAspect], in.aspect);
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

bool AtlasPass::compile() {
    if (!mProgram.compile(embedded::kScreenQuadVertex, withDebrisHelpers(embedded::kDebrisAtlas),
                          {"fxTex", "prevAtlas", "s0Tex", "s2Tex", "aspect"}))
        return false;
    // The sampler units are fxTex 0, prevAtlas 1, s0Tex 2 and s2Tex 3; aspect is set on each draw.
    mProgram.setSamplerUnits({{kAtlasFx, 0}, {kAtlasPrevious, 1}, {kAtlasS0, 2}, {kAtlasS2, 3}});
    return true;
}

void AtlasPass::release() { mProgram.release(); }

void AtlasPass::draw(const gl::ScreenQuad& quad, const AtlasPassInputs& in, const gl::RenderTarget& target) const {
    // target must not be the texture passed as previousAtlas, since the pass reads the kept tiles
    // from it while it writes.
    gl::drawPass(quad, target, mProgram,
                 std::array<gl::PassTexture, 4>{{{0, in.picture}, {1, in.previousAtlas}, {2, in.s0}, {3, in.s2}}},
                 [&] { glUniform1f(mProgram[kAtlasAspect], in.aspect); });
}

}  // namespace debris
