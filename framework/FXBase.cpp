#include "framework/FXBase.h"

#include "framework/FrameworkParameters.h"
#include "framework/PassTimes.h"
#include "framework/ShaderAssembly.h"
#include "framework/ShaderErrorLocator.h"
#include "framework/SharedFields.h"
#include "gl/HostStateGuard.h"
#include "gl/PassDraw.h"
#include "gl/ScopedBindings.h"

#include <algorithm>
#include <optional>

namespace fx {

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    mSwitches.preOn = true;
    mSwitches.preScale = scale;
    mSwitches.prePixelBudget = pixelBudget;
    mSwitches.preFixedWidth = fixedWidth;
    mSwitches.preFixedHeight = fixedHeight;
}

void FXBase::EnableState(float scale, int iterations) {
    mSwitches.stateOn = true;
    mSwitches.stateScale = scale;
    mSwitches.stateIterations = std::max(1, iterations);
}

void FXBase::EnableHistory(int count, float scale, float defaultDelay) {
    mSwitches.echoCount = std::clamp(count, 0, 4);
    mSwitches.echoScale = scale;
    mSwitches.echoDefaultDelay = defaultDelay;
}

void FXBase::Setup(const std::string& body, bool make3D, int defaultDebrisMaterial, int defaultsKind) {
    mSwitches.defaultDebrisMaterial = std::clamp(defaultDebrisMaterial, 0, 9);
    mSwitches.make3D = make3D;
    mSwitches.defaultsKind = defaultsKind;
    mSwitches.genericInertia = !bodyHasOwnInertia(body);

    FrameworkParameterOptions options;
    options.make3D = make3D;
    options.defaultsKind = defaultsKind;
    mSwitches.frameworkMotion = declareFrameworkParameters(parameters(), options).frameworkMotion;
    mParameterIndices.resolve(parameters());

    AssemblyOptions assembly;
    assembly.genericInertia = mSwitches.genericInertia;
    assembly.make3D = make3D;
    assembly.motionReveal = mSwitches.frameworkMotion;
    assembly.brand = mSwitches.brand;
    assembly.pre = mSwitches.preOn;
    assembly.state = mSwitches.stateOn;
    AssembledSources sources = assembleSources(body, assembly);

    // Driver errors are reported against the piece of text they fall in. The FFGL layer puts its
    // preamble and one line per parameter in front of every source.
    const int prefixLines = fragmentPrefixLines();
    auto locatorFor = [prefixLines](std::vector<SourceFragment> fragments) {
        return gl::ErrorLocator([prefixLines, fragments = std::move(fragments)](std::string_view log) {
            return annotateShaderLog(fragments, prefixLines, log);
        });
    };
    setFragmentText(std::move(sources.main.text));
    setErrorLocator(locatorFor(std::move(sources.main.fragments)));
    mPreSource = std::move(sources.pre.text);
    mPreErrorLocator = locatorFor(std::move(sources.pre.fragments));
    mStateSource = std::move(sources.state.text);
    mStateErrorLocator = locatorFor(std::move(sources.state.fragments));
    for (MainVariantSource& variant : sources.mainVariants) {
        mMainVariantSources.push_back(
            {variant.steps, std::move(variant.source.text), locatorFor(std::move(variant.source.fragments))});
    }
}

std::uint32_t FXBase::Init() {
    // Framework programs in their fixed order; the effect's state and pre programs among them.
    if (!mFields.compileMaskAndBlur()) return ffgl::kFail;
    if (mSwitches.frameworkMotion && !mMotion.compileMotion()) return ffgl::kFail;
    if (mSwitches.stateOn) {
        gl::SharedProgram program;
        if (!compileEffectProgram(mStateSource, program, mStateErrorLocator)) return ffgl::kFail;
        mState.program().adopt(std::move(program), parameters());
    }
    if (mSwitches.preOn) {
        gl::SharedProgram program;
        if (!compileEffectProgram(mPreSource, program, mPreErrorLocator)) return ffgl::kFail;
        mPre.program().adopt(std::move(program), parameters());
    }
    if (mSwitches.echoCount > 0 && !mEcho.compile()) return ffgl::kFail;
    if (!mPhysics.compilePhysics()) return ffgl::kFail;
    if (!mStabilisation.compile()) return ffgl::kFail;
    if (!mFields.compileSmoothing()) return ffgl::kFail;
    if (mSwitches.genericInertia && !mPhysics.compileInertia()) return ffgl::kFail;

    if (!mNeutralField.create(1, 1, GL_RGBA8)) return ffgl::kFail;
    mNeutralField.clear();
    if (!mFullReveal.create(1, 1, GL_RGBA8)) return ffgl::kFail;
    mFullReveal.clear(1.f, 1.f, 1.f, 1.f);
    // Last, after everything that can fail the instantiation: the main program's variants, which
    // fall back to the full program instead.
    mMainPrograms.build(mainProgram().id(), compiledSteps(mSwitches), mMainVariantSources, parameters(),
                        [this](const std::string& text, gl::SharedProgram& program, const gl::ErrorLocator& locator) {
                            return compileEffectProgram(text, program, locator);
                        });
    mMainPrograms.warmUp(screenQuad());
    return ffgl::kSuccess;
}

ffgl::Effect::ProgramUniforms FXBase::programForFrame() {
    mFrameParameters = mParameterIndices.read(parameters());
    mFrameSteps = activeSteps(mFrameParameters, mSwitches);
    const MainProgram& main = mMainPrograms.forSteps(mFrameSteps);
    return {main.id(), &main.uniforms()};
}

FrameInputs FXBase::frameInputs(const ffgl::FFGLTextureStruct& input, const GLint hostViewport[4]) const {
    FrameInputs in;
    in.viewportWidth = hostViewport[2];
    in.viewportHeight = hostViewport[3];
    in.instanceWidth = static_cast<int>(std::min<std::uint32_t>(viewport().width, 1u << 16));
    in.instanceHeight = static_cast<int>(std::min<std::uint32_t>(viewport().height, 1u << 16));
    in.inputHardwareWidth = static_cast<int>(std::min<std::uint32_t>(input.HardwareWidth, 1u << 16));
    in.inputHardwareHeight = static_cast<int>(std::min<std::uint32_t>(input.HardwareHeight, 1u << 16));
    in.values = mFrameParameters;
    in.switches = mSwitches;
    in.blitAvailable = mScaledOutput.available();
    in.debrisAvailable = !mDebris.compileFailed();
    in.previousDt = mDt;
    return in;
}

FrameContext FXBase::beginFrame(const ffgl::FFGLTextureStruct& input, const GLint hostViewport[4],
                                GLuint hostFramebuffer, const FramePlan& plan) {
    FrameContext frame;
    frame.quad = &screenQuad();
    frame.parameters = &parameters();
    frame.frameValues = frameValues();
    frame.inputTexture = input.Handle;
    frame.inputSampler = inputSampler();
    const ffgl::InputExtent extent = ffgl::inputExtent(input);
    frame.maxU = extent.maxU;
    frame.maxV = extent.maxV;
    std::copy(hostViewport, hostViewport + 4, frame.viewport);
    frame.hostFramebuffer = hostFramebuffer;
    frame.hostTime = hostTime();
    frame.neutralField = mNeutralField.texture();
    frame.renderFactor = plan.renderFactor;
    frame.render = plan.render;
    frame.field = plan.field;
    frame.fieldTexelX = 1.f / static_cast<float>(plan.field.width);
    frame.fieldTexelY = 1.f / static_cast<float>(plan.field.height);
    frame.beatClock = mBarClock.advance(barPhase());
    return frame;
}

std::uint32_t FXBase::Render(const ffgl::ProcessOpenGLStruct& frameRecord) {
    const ffgl::FFGLTextureStruct* input = ffgl::usableInput(frameRecord);
    if (input == nullptr) return ffgl::kFail;
    GLint hostViewport[4] = {0, 0, 0, 0};
    GLuint hostFramebuffer = 0;
    if (const gl::HostStateGuard* guard = gl::HostStateGuard::active()) {
        std::copy(guard->hostViewport(), guard->hostViewport() + 4, hostViewport);
        hostFramebuffer = guard->hostDrawFramebuffer();
    } else {
        glGetIntegerv(GL_VIEWPORT, hostViewport);
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        hostFramebuffer = static_cast<GLuint>(bound);
    }
    mPerf.beginFrame();
    const FrameInputs inputs = frameInputs(*input, hostViewport);
    const FramePlan plan = planFrame(inputs);

    // Field targets first: without them there is no frame.
    const FieldTargets::Allocation allocation =
        mFields.targets().allocate(plan.field, mSwitches.frameworkMotion, mSwitches.genericInertia);
    if (allocation == FieldTargets::Allocation::Failed) return ffgl::kFail;
    if (allocation == FieldTargets::Allocation::Recreated) mLastFrameTime = -1.0;

    FrameContext frame = beginFrame(*input, hostViewport, hostFramebuffer, plan);
    execute(plan, inputs, frame);
    mPerf.endFrame(hostViewport[2], hostViewport[3], static_cast<float>(plan.renderFactor));
    return ffgl::kSuccess;
}

void FXBase::execute(const FramePlan& plan, const FrameInputs& inputs, FrameContext& frame) {
    if (!plan.runs(Pass::Stabilise)) mStabilisation.deactivate();
    if (!plan.runs(Pass::Reveal)) mMotion.deactivateReveal();
    FieldTargets& fields = mFields.targets();
    StabilisationStage::Result stabilised;
    // Shared targets a frame does not draw into go back to the cache (or to other instances).
    if (plan.destination != MainDestination::ScaledTarget) mScaledOutput.releaseTarget();
    if (plan.destination != MainDestination::DebrisInput) mDebris.releaseInputTarget();
    const gl::RenderTarget* scaled = nullptr;
    const gl::RenderTarget* debrisInput = nullptr;
    std::optional<PassGroup> current;

    // The plan being walked: this frame's, or from a failed debris setup on, the plan without debris.
    const FramePlan* walked = &plan;
    FramePlan withoutDebris;
    for (std::size_t index = 0; index < walked->passCount; ++index) {
        const PlannedPass& pass = walked->passes[index];
        // The one place where a timing group begins.
        const PassGroup group = describe(pass.pass).group;
        if (group != current) {
            if (current.has_value() && *current <= PassGroup::Fields && group > PassGroup::Fields) finishFields(frame);
            beginTimingGroups(current, group);
            current = group;
        }
        switch (pass.pass) {
            case Pass::Stabilise:
                stabilised = mStabilisation.run(frame, pass.target, plan.stabilisationAmin);
                mMotion.stabilised(stabilised);
                if (stabilised.current != 0) frame.inputTexture = stabilised.current;
                break;
            case Pass::Reveal:
                frame.revealField =
                    mMotion.runReveal(frame, stabilised, pass.target, plan.revealThreshold, plan.motionDecay);
                break;
            case Pass::RevealWide:
                frame.revealWide = mMotion.spreadReveal(frame, frame.revealField, pass.target);
                break;
            case Pass::Mask:
                mFields.drawMask(frame, plan.maskMode, plan.lumaKey);
                break;
            case Pass::BlurHorizontal:
                mFields.blurHorizontally(frame);
                break;
            case Pass::BlurVertical:
                mFields.blurVertically(frame);
                break;
            case Pass::FieldSmoothing:
                mFields.smooth(frame, plan.smoothingAmin);
                break;
            case Pass::Motion:
                mMotion.drawMotion(frame, fields.motion, plan.motionSens, plan.motionDecay);
                break;
            case Pass::FrameClock:
                // From here on the passes use this frame's interval.
                mDt = frameInterval(mLastFrameTime, frame.hostTime);
                mLastFrameTime = frame.hostTime;
                break;
            case Pass::Physics:
                mPhysics.draw(frame, fields, mDt, plan.inertia);
                break;
            case Pass::InertiaLowPass:
                mPhysics.drawInertia(frame, fields);
                frame.inertiaField = fields.inertiaField[FieldLowPass::kResult].texture();
                break;
            case Pass::EchoCapture:
                mEcho.run(frame, mSwitches.echoCount, pass.target, plan.echoDelay);
                break;
            case Pass::Pre:
                mPre.run(frame, pass.target, mSwitches.preFixedWidth > 0, sharedFieldsNow(frame));
                break;
            case Pass::State:
                mState.run(frame, pass.target, mSwitches.stateIterations, &mPre, sharedFieldsNow(frame));
                break;
            case Pass::DebrisSetup:
                debrisInput =
                    mDebris.setup(pass.target.width, pass.target.height, frame.viewport[2], frame.viewport[3]);
                if (debrisInput == nullptr) {
                    // Debris is off for this frame: the main pass goes to its usual target. The two
                    // plans agree on every pass before the main pass.
                    FrameInputs off = inputs;
                    off.debrisAvailable = false;
                    withoutDebris = planFrame(off);
                    walked = &withoutDebris;
                    index = withoutDebris.indexOf(Pass::Main) - 1;
                }
                break;
            case Pass::Main:
                if (pass.writes == Resource::DebrisInput && debrisInput != nullptr) {
                    gl::ScopedFramebuffer framebuffer(debrisInput->framebuffer());
                    gl::ScopedViewport viewport(0, 0, debrisInput->width(), debrisInput->height());
                    drawMainPass(frame, true);
                    break;
                }
                scaled = pass.writes == Resource::ScaledMain ? mScaledOutput.prepare(pass.target) : nullptr;
                if (scaled != nullptr) {
                    gl::ScopedFramebuffer framebuffer(scaled->framebuffer());
                    gl::ScopedViewport viewport(0, 0, scaled->width(), scaled->height());
                    drawMainPass(frame, true);
                } else {
                    bindHostFramebuffer();
                    drawMainPass(frame, false);
                }
                break;
            case Pass::Blit:
                if (scaled != nullptr) {
                    bindHostFramebuffer();
                    mScaledOutput.blit(screenQuad());
                }
                break;
            case Pass::DebrisSimulation: {
                debris::SimulationInputs in;
                in.quad = &screenQuad();
                in.physField = frame.physField;
                in.maskField = frame.maskField;
                in.motionField = mSwitches.frameworkMotion ? frame.motionField : 0u;
                in.dt = mDt;
                in.amount = walked->debris.amount;
                in.inertia = walked->inertia;
                in.collide = walked->debris.collide;
                in.ground = walked->debris.ground;
                in.materialRow = walked->debris.materialRow;
                mDebris.simulate(in);
                break;
            }
            case Pass::DebrisAtlas:
                mDebris.captureAtlas(screenQuad());
                break;
            case Pass::DebrisRender:
                mDebris.render(frame.hostFramebuffer,
                               {frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]});
                break;
        }
    }
    if (PassTimes::process().enabled()) {
        if (current != PassGroup::Debris) beginTimingGroups(current, PassGroup::Debris);
        PassTimes::process().endFrame();
    }
}

void FXBase::beginTimingGroups(std::optional<PassGroup> last, PassGroup next) {
    // Every group is timed every frame, in order, also those with no pass this frame.
    PassTimes& times = PassTimes::process();
    if (!times.enabled()) return;
    const std::size_t first = last.has_value() ? static_cast<std::size_t>(*last) + 1 : 0;
    for (std::size_t g = first; g <= static_cast<std::size_t>(next); ++g) times.begin(static_cast<PassGroup>(g));
}

void FXBase::bindHostFramebuffer() {
    // Inside the host call the offscreen passes leave their targets bound; outside one (no guard)
    // every pass has already put the host's framebuffer and viewport back.
    if (gl::HostStateGuard* guard = gl::HostStateGuard::active()) guard->bindHostFramebuffer();
}

void FXBase::finishFields(FrameContext& frame) {
    const FieldTargets& fields = mFields.targets();
    frame.maskField = fields.maskField();
    frame.motionField = mSwitches.frameworkMotion ? fields.motionField() : 0u;
    frame.physField = fields.newestPhysField();
    OnFieldsReady();
}

SharedFieldTextures FXBase::sharedFieldsNow(const FrameContext& frame) const {
    const GLuint neutral = frame.neutralField;
    SharedFieldTextures shared;
    auto& t = shared.textures;
    t[kFieldInput] = frame.inputTexture;
    shared.inputSampler = frame.inputSampler;
    t[kFieldMask] = frame.maskField != 0 ? frame.maskField : neutral;
    t[kFieldMotion] = frame.motionField != 0 ? frame.motionField : neutral;
    t[kFieldPre] = mPre.ready() ? mPre.texture() : neutral;
    t[kFieldPhys] = frame.physField != 0 ? frame.physField : neutral;
    t[kFieldReveal] = frame.revealField != 0 ? frame.revealField : mFullReveal.texture();
    // Without a wide reveal the reveal alone decides; without either, everything shows.
    t[kFieldRevealWide] = frame.revealWide != 0    ? frame.revealWide
                          : frame.revealField != 0 ? neutral
                                                   : mFullReveal.texture();
    t[kFieldState] = mState.ready() ? mState.newest() : neutral;
    for (int i = 0; i < 4; ++i) t[static_cast<size_t>(kFieldEcho0 + i)] = mEcho.ready() ? mEcho.texture(i) : neutral;
    // The inertia field is only read when its low-pass pass produced it this frame.
    t[kFieldInertia] = frame.inertiaField != 0 ? frame.inertiaField : neutral;
    return shared;
}

void FXBase::drawMainPass(const FrameContext& frame, bool offscreen) {
    const bool inertiaFieldReady = frame.inertiaField != 0;
    // The program the frame's per-frame and parameter uniforms went to (programForFrame).
    const MainProgram& main = mMainPrograms.forSteps(mFrameSteps);
    const MainProgram::Locations& at = main.locations();
    gl::ScopedProgram program(main.id());
    gl::ScopedPassTextures<kSharedFieldCount> bound(sharedFieldsNow(frame).passTextures(main.sharedFieldsUsed()));

    main.uniforms().setInput(static_cast<GLint>(unit::kInput), frame.maxU, frame.maxV);
    if (at.fieldTexel >= 0) glUniform2f(at.fieldTexel, frame.fieldTexelX, frame.fieldTexelY);
    if (at.beatClock >= 0) glUniform1f(at.beatClock, frame.beatClock);
    if (offscreen && at.resolution >= 0)
        glUniform2f(at.resolution, static_cast<float>(frame.render.width), static_cast<float>(frame.render.height));
    if (at.fxInertiaPre >= 0) glUniform1f(at.fxInertiaPre, inertiaFieldReady ? 1.f : 0.f);
    if (mPre.ready() && at.preTexel >= 0)
        glUniform2f(at.preTexel, 1.f / static_cast<float>(mPre.size().width),
                    1.f / static_cast<float>(mPre.size().height));
    if (mState.ready()) {
        if (at.stateTexel >= 0)
            glUniform2f(at.stateTexel, 1.f / static_cast<float>(mState.size().width),
                        1.f / static_cast<float>(mState.size().height));
        if (at.stateDt >= 0) glUniform1f(at.stateDt, mState.interval());
    }
    if (mEcho.ready()) {
        if (at.echoAge >= 0)
            glUniform4f(at.echoAge, mEcho.age(0, frame.hostTime), mEcho.age(1, frame.hostTime),
                        mEcho.age(2, frame.hostTime), mEcho.age(3, frame.hostTime));
        if (at.echoCount >= 0) glUniform1i(at.echoCount, mSwitches.echoCount);
    }

    if (mSwitches.brand) OnBrandUniforms(main.id());
    BeforeMainDraw();
    screenQuad().draw();
    AfterMainDraw();
    if (mSwitches.brand) AfterBrandDraw();
}

void FXBase::Clean() {
    mFields.release();
    mMotion.release();
    mPhysics.release();
    mStabilisation.release();
    mScaledOutput.release();
    mDebris.release();
    mEcho.release();
    mState.release();
    mPre.release();
    mNeutralField.destroy();
    mPerf.releaseGL();
    PassTimes::process().release();  // this context's pass-time queries; another instance makes them anew
    mFullReveal.destroy();
    mMainPrograms.release();
    mFrameSteps = 0;
    mLastFrameTime = -1.0;
}

}  // namespace fx
