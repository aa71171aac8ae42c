/*
 * Drives one frame of GPU debris. setup() compiles the programs once, takes the shared input
 * target and the state and atlas pairs, and sizes the renderer's layers. simulate() writes new
 * state into the other member of each pair, captureAtlas() writes the tiles and commits all five
 * pairs, and render() draws from the newest members. ready() gates those three, so after a failed
 * setup they do nothing.
 */
#include "debris/DebrisPieces.h"

namespace debris {

bool DebrisPieces::ensurePrograms() {
    // A remembered failure returns before any compile, so broken shaders are not rebuilt every
    // frame until release() clears the flag.
    if (mCompileFailed) return false;
    if (mProgramsReady) return true;
    // The simulation, the atlas and the renderer's programs stand or fall together; a failure is
    // not retried until the instance's GL resources are released.
    if (!(mSimulation.compile() && mAtlas.compile() && mRenderer.init())) {
        mSimulation.release();
        mAtlas.release();
        mRenderer.release();
        mCompileFailed = true;
        return false;
    }
    mProgramsReady = true;
    return true;
}

bool DebrisPieces::ensurePairs() {
    // All ten targets at once, cleared so every piece starts dead and every tile empty. A partial
    // failure lets all of them go, so the next frame tries again from the start.
    std::array<gl::TargetShape, kPairCount> shapes;
    for (std::size_t s = 0; s < kStateTextureCount; ++s) shapes[s] = {{kPieceCount, 1}, GL_RGBA32F};
    shapes[kAtlasPair] = {{kAtlasWidth, kAtlasHeight}, GL_RGBA8};
    // Any result other than Failed counts, whether the pairs already existed or were just made.
    return mPairs.ensure(shapes, true) != gl::Ensured::Failed;
}

bool DebrisPieces::ready() const { return mInput.target() != nullptr && mProgramsReady && mPairs.ready(); }

const gl::RenderTarget* DebrisPieces::setup(int renderWidth, int renderHeight, int viewportWidth, int viewportHeight,
                                            int materialRow) {
    if (!ensurePrograms()) return nullptr;
    if (!mInput.acquire(renderWidth, renderHeight)) return nullptr;
    if (!ensurePairs()) return nullptr;
    // An out-of-range row picks the nearest end of the table, and the row's shape decides the
    // layer size.
    const Material& row = materialTable()[static_cast<std::size_t>(clampMaterialRow(materialRow))];
    if (!mRenderer.prepare(viewportWidth, viewportHeight, layerSizeFor(renderMaterial(row), viewportHeight)))
        return nullptr;
    mWidth = renderWidth;
    mHeight = renderHeight;
    const gl::RenderTarget* input = mInput.target();
    // Clearing here makes every pixel the main pass leaves untouched read as transparent black.
    input->clear();
    return input;
}

void DebrisPieces::simulate(const SimulationInputs& in) {
    // With no quad the call returns before the frame count or the clock moves.
    if (!ready() || in.quad == nullptr) return;

    mFrameCount += 1;
    mParticleClock = advanceParticleClock(mParticleClock, in.dt);
    mDt = in.dt;
    const Material& row = materialTable()[static_cast<std::size_t>(clampMaterialRow(in.materialRow))];
    mRenderMaterial = renderMaterial(row);

    SimulationPassInputs pass;
    pass.picture = mInput.target()->texture();
    // The passes read the newest members and write the others, so no texture is both read and
    // written in one draw.
    for (std::size_t s = 0; s < kStateTextureCount; ++s) pass.state[s] = mPairs.newest(s).texture();
    pass.physField = in.physField;
    pass.maskField = in.maskField;
    pass.motionField = in.motionField;
    pass.dt = in.dt;
    pass.amount = in.amount;
    pass.inertia = in.inertia;
    // The seed follows the incremented count, so the first simulated frame uses seed 1.61803.
    pass.seed = simulationSeed(mFrameCount);
    pass.aspect = pictureAspect(mWidth, mHeight);
    pass.material = simulationMaterial(row, in.collide, in.ground);
    std::array<const gl::RenderTarget*, kStateTextureCount> written{};
    for (std::size_t s = 0; s < kStateTextureCount; ++s) written[s] = &mPairs.writeTarget(s);
    mSimulation.draw(*in.quad, pass, written);
}

void DebrisPieces::captureAtlas(const gl::ScreenQuad& quad) {
    if (!ready()) return;
    AtlasPassInputs pass;
    pass.picture = mInput.target()->texture();
    pass.previousAtlas = mPairs.newest(kAtlasPair).texture();
    // s0 and s2 come from the members simulate() just wrote, before commit(), so the atlas sees
    // this frame's births; simulate() must run first.
    pass.s0 = mPairs.writeTarget(kS0).texture();
    pass.s2 = mPairs.writeTarget(kS2).texture();
    pass.aspect = pictureAspect(mWidth, mHeight);
    mAtlas.draw(quad, pass, mPairs.writeTarget(kAtlasPair));
    // All five pairs flip together, so the state members simulate() wrote and the atlas written
    // here become newest at once.
    mPairs.commit();
}

void DebrisPieces::render(GLuint hostFramebuffer, const std::array<GLint, 4>& viewport) {
    if (!ready()) return;
    DebrisRenderInputs inputs;
    inputs.effectPicture = mInput.target()->texture();
    inputs.atlas = mPairs.newest(kAtlasPair).texture();
    for (std::size_t s = 0; s < inputs.state.size(); ++s) inputs.state[s] = mPairs.newest(s).texture();
    inputs.hostFramebuffer = hostFramebuffer;
    inputs.viewport = viewport;
    // mDt and mRenderMaterial are what simulate() stored, so a render without a simulate() that
    // frame uses the previous frame's values.
    inputs.lastDt = mDt;
    inputs.aspect = pictureAspect(mWidth, mHeight);
    inputs.ptime = mParticleClock;
    inputs.material = mRenderMaterial;
    mRenderer.render(inputs);
}

void DebrisPieces::release() {
    mSimulation.release();
    mAtlas.release();
    mRenderer.release();
    mProgramsReady = false;
    mCompileFailed = false;
    mInput.release();
    mPairs.release();
    // A zero height makes pictureAspect fall back to 1.7778 until the next successful setup.
    mWidth = 0;
    mHeight = 0;
}

}  // namespace debris
