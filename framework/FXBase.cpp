/*
 * The framework's part of an effect's life. The Enable calls record switches, and Setup copies
 * them into the assembly options, declares the framework parameters and builds the sources.
 * initialiseGL compiles the main program, the state and pre programs, the pass programs, the 1 x 1
 * fields, and finally the main variants and tiles. drawFrame reads the parameters, plans, keeps
 * the targets and runs the plan with a fresh FrameContext, and releaseGL frees everything. All of
 * them share mState, so the switches must be set before Setup and before initialiseGL.
 */
#include "framework/FXBase.h"

#include "framework/EffectPreamble.h"
#include "framework/PassExecutor.h"
#include "framework/PassTimes.h"
#include "framework/shaders/ShaderTexts.h"
#include "gl/HostStateGuard.h"
#include "platform/Diagnostics.h"

#include <algorithm>

namespace fx {

// Lets the main pass reach the effect's virtual hooks through the MainPassHooks base.
FXBase::FXBase() { mState.hooks = this; }

FXBase::~FXBase() = default;

std::vector<Pass> FXBase::passesRunLastFrame() const {
    std::vector<Pass> passes;
    // passRecords gives frame order; ranLastFrame is indexed by the pass's value.
    for (const PassRecord& record : passRecords())
        if (mState.ranLastFrame[static_cast<std::size_t>(record.pass)]) passes.push_back(record.pass);
    return passes;
}

// Only records switches. Setup reads preOn and preTiles into the assembly options, so EnablePre
// and EnablePreTiles must come before it.
void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    FrameworkSwitches& sw = mState.switches;
    sw.preOn = true;
    sw.preScale = scale;
    sw.prePixelBudget = pixelBudget;
    sw.preFixedWidth = fixedWidth;
    sw.preFixedHeight = fixedHeight;
}

void FXBase::EnablePreTiles(std::array<float, 4> outside) {
    FrameworkSwitches& sw = mState.switches;
    sw.preTiles = true;
    sw.preOutside = outside;
}

void FXBase::EnableState(float scale, int iterations) {
    FrameworkSwitches& sw = mState.switches;
    sw.stateOn = true;
    sw.stateScale = scale;
    // An iteration count below 1 becomes 1, so an enabled state stage always runs at least once.
    sw.stateIterations = std::max(1, iterations);
}

void FXBase::EnableHistory(int count, float scale, float defaultDelay) {
    FrameworkSwitches& sw = mState.switches;
    // Clamped to the four echo slots: 7 becomes 4 and -1 becomes 0.
    sw.echoCount = std::clamp(count, 0, 4);
    sw.echoScale = scale;
    sw.echoDefaultDelay = defaultDelay;
}

void FXBase::Setup(const std::string& body, bool make3D, int defaultDebrisMaterial, int defaultsKind) {
    FrameworkSwitches& sw = mState.switches;
    sw.defaultDebrisMaterial = std::clamp(defaultDebrisMaterial, 0, 9);
    sw.make3D = make3D;
    sw.defaultsKind = defaultsKind;
    // Generic inertia is assembled only when the body does not provide its own.
    sw.genericInertia = !bodyHasOwnInertia(body);

    FrameworkParameterOptions options;
    options.make3D = make3D;
    options.defaultsKind = defaultsKind;
    // The framework parameters are declared after the effect's own; their indices are resolved
    // against the full set.
    sw.frameworkMotion = declareFrameworkParameters(parameters(), options).frameworkMotion;
    mParameterIndices.resolve(parameters());

    AssemblyOptions assembly;
    assembly.genericInertia = sw.genericInertia;
    assembly.make3D = make3D;
    assembly.motionReveal = sw.frameworkMotion;
    assembly.brand = sw.brand;
    assembly.pre = sw.preOn;
    // Tiles for the pre pass are assembled only when the pre pass itself is on.
    assembly.preTiles = sw.preOn && sw.preTiles;
    assembly.mainTiles = sw.mainTiles;
    assembly.state = sw.stateOn;
    // The prefix line count comes from the now complete parameter set, so compile errors map back
    // to the right piece of text.
    mSources = buildEffectSources(body, assembly, fragmentPrefixLines(parameters()));
}

bool FXBase::compileEffectProgram(const std::string& fragmentText, gl::SharedProgram& program,
                                  const gl::ErrorLocator& locator) const {
    // Without a vertex text, the effect vertex stage is used.
    return compileEffectProgram(effectVertexText(), fragmentText, program, locator);
}

bool FXBase::compileEffectProgram(const std::string& vertexText, const std::string& fragmentText,
                                  gl::SharedProgram& program, const gl::ErrorLocator& locator) const {
    return fx::compileEffectProgram(vertexText, fragmentText, parameters(), program, locator);
}

namespace {

bool createInputSampler(gl::Sampler& sampler) {
    if (!sampler.create()) return false;
    glSamplerParameteri(sampler.id(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler.id(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

}  // namespace

std::uint32_t FXBase::initialiseGL() {
    // The main program, the quad and the input sampler come first; if any of them fails, the
    // instantiation fails.
    if (!compileEffectProgram(mSources.main.text, mMainProgram, mSources.main.locator) || !mQuad.create() ||
        !createInputSampler(mInputSampler))
        return ffgl::kFail;
    const FrameworkSwitches& sw = mState.switches;
    // The effect's own programs first, then the passes' in frame order.
    if (sw.stateOn) {
        gl::SharedProgram program;
        if (!compileEffectProgram(mSources.state.text, program, mSources.state.locator)) return ffgl::kFail;
        mState.state.program().adopt(std::move(program), parameters());
    }
    if (sw.preOn) {
        // Drawn in tiles, the pre program's vertex stage places each tile.
        gl::SharedProgram program;
        // A tiled pre pass needs the tile vertex stage to place each tile.
        const bool compiled = sw.preTiles ? compileEffectProgram(std::string(embedded::kTilesVertex), mSources.pre.text,
                                                                 program, mSources.pre.locator)
                                          : compileEffectProgram(mSources.pre.text, program, mSources.pre.locator);
        if (!compiled) return ffgl::kFail;
        mState.pre.program().adopt(std::move(program), parameters());
        if (sw.preTiles) {
            gl::SharedProgram bound;
            if (!compileEffectProgram(mSources.preTiles.text, bound, mSources.preTiles.locator)) return ffgl::kFail;
            // Called after adopt, which enableTiles requires for its uniform lookup.
            mState.pre.enableTiles(std::move(bound), parameters(), sw.preOutside);
        }
    }
    if (!mState.programs.compileForInstantiation(sw)) return ffgl::kFail;

    // One-texel fields: neutralField gets the default clear and fullReveal is cleared to opaque
    // white.
    if (!mState.neutralField.create(1, 1, GL_RGBA8)) return ffgl::kFail;
    mState.neutralField.clear();
    if (!mState.fullReveal.create(1, 1, GL_RGBA8)) return ffgl::kFail;
    mState.fullReveal.clear(1.f, 1.f, 1.f, 1.f);
    // Last, after everything that can fail the instantiation: the main program's variants, which
    // fall back to the full program instead.
    mState.mainPrograms.build(
        mMainProgram.id(), compiledSteps(sw), mSources.mainVariants, parameters(),
        [this](const std::string& text, gl::SharedProgram& program, const gl::ErrorLocator& locator) {
            return compileEffectProgram(text, program, locator);
        });
    // Warmed up once here, after build, with the same quad the frames draw.
    mState.mainPrograms.warmUp(mQuad);
    // Built last, so a failure here only disables tiles and cannot fail the instantiation.
    if (sw.mainTiles) buildMainTiles();
    return ffgl::kSuccess;
}

void FXBase::buildMainTiles() {
    // The steps a frame drawn in tiles can have (mainTilesAllowed): inertia or none.
    MainTiles& tiles = mState.mainTiles;
    gl::SharedProgram bound;
    bool built = compileEffectProgram(mSources.mainTiles.text, bound, mSources.mainTiles.locator) && tiles.buildClear();
    if (built) tiles.adoptBound(std::move(bound), parameters());
    for (const MainVariantText& variant : mSources.mainVariants) {
        // After the first failure nothing more is compiled.
        if (!built) break;
        // Only variants whose steps are inertia or none get a tiled program; a variant with any
        // other step is skipped.
        if ((variant.steps & ~kStepInertia) != 0) continue;
        gl::SharedProgram program;
        built = compileEffectProgram(std::string(embedded::kTilesVertex), variant.text, program, variant.locator);
        if (built) tiles.adoptMain(variant.steps, std::move(program), parameters());
    }
    if (!built) {
        // One failed piece drops every tiled program, so the frames never mix tiled and whole main
        // programs.
        tiles.release();
        platform::reportDiagnostic("the main pass in tiles did not compile; every frame draws it whole");
        return;
    }
    tiles.warmUp(mQuad);
}

FrameInputs FXBase::frameInputs(const ffgl::FFGLTextureStruct& input, const GLint hostViewport[4]) const {
    FrameInputs in;
    in.viewportWidth = hostViewport[2];
    in.viewportHeight = hostViewport[3];
    // Sizes are capped at 65536 before the cast to int, so a very large unsigned size cannot turn
    // negative.
    in.instanceWidth = static_cast<int>(std::min<std::uint32_t>(viewport().width, 1u << 16));
    in.instanceHeight = static_cast<int>(std::min<std::uint32_t>(viewport().height, 1u << 16));
    in.inputHardwareWidth = static_cast<int>(std::min<std::uint32_t>(input.HardwareWidth, 1u << 16));
    in.inputHardwareHeight = static_cast<int>(std::min<std::uint32_t>(input.HardwareHeight, 1u << 16));
    in.values = mFrameParameters;
    in.switches = mState.switches;
    in.debrisAvailable = !mState.debris.compileFailed();
    // The previous frame's step, read before this frame's plan runs.
    in.previousDt = mState.dt;
    return in;
}

FrameContext FXBase::beginFrame(const ffgl::HostFrame& host, const GLint hostViewport[4]) {
    FrameContext frame;
    frame.quad = &mQuad;
    frame.parameters = &parameters();
    frame.frameValues = host.values;
    frame.maxU = host.extent.maxU;
    frame.maxV = host.extent.maxV;
    std::copy(hostViewport, hostViewport + 4, frame.viewport);
    frame.hostFramebuffer = host.guard.hostDrawFramebuffer();
    frame.hostTime = host.hostTime;
    // advance changes the bar clock, so beginFrame must run once per frame.
    frame.beatClock = mState.barClock.advance(host.barPhase);
    frame.dt = mState.dt;
    // The host texture is published under both resources, each read through the input sampler.
    frame.resources.publish(Resource::HostInput, host.input.Handle, mInputSampler.id());
    frame.resources.publish(Resource::FrameInput, host.input.Handle, mInputSampler.id());
    return frame;
}

std::uint32_t FXBase::drawFrame(const ffgl::HostFrame& host) {
    // Without a main program or quad (a failed initialiseGL, or after releaseGL) the frame fails.
    if (!mMainProgram || !mQuad.valid()) return ffgl::kFail;
    // This frame's framework parameters, and the optional main steps they switch on.
    mFrameParameters = mParameterIndices.read(parameters());
    // frameSteps is read later by mainStepsDrawn, so it always describes the last frame drawn.
    mState.frameSteps = activeSteps(mFrameParameters, mState.switches);
    GLint hostViewport[4] = {0, 0, 0, 0};
    std::copy(host.guard.hostViewport(), host.guard.hostViewport() + 4, hostViewport);
    mPerf.beginFrame();
    const FrameInputs inputs = frameInputs(host.input, hostViewport);
    const FramePlan plan = planWithOutputs(inputs, mState);

    // The targets every frame draws into first: without them there is no frame.
    const KeptTargets kept = keepTargets(inputs, plan, mState);
    if (kept == KeptTargets::Failed) return ffgl::kFail;
    // Recreated targets reset the frame timing to its starting value.
    if (kept == KeptTargets::Recreated) mState.lastFrameTime = -1.0;

    FrameContext frame = beginFrame(host, hostViewport);
    executePlan(plan, frame, mState);
    mPerf.endFrame(hostViewport[2], hostViewport[3], static_cast<float>(plan.renderFactor));
    return ffgl::kSuccess;
}

void FXBase::releaseGL() {
    mMainProgram.release();
    mQuad.release();
    mInputSampler.reset();
    mState.release();
    mPerf.releaseGL();
    // The pass-time queries are process-wide, so they are released along with this context.
    PassTimes::process().release();  // this context's pass-time queries; another instance makes them anew
}

}  // namespace fx
