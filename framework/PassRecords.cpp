// The frame's passes, one record each, in frame order, and the resources they write.
#include "debris/DebrisLayout.h"
#include "debris/DebrisPieces.h"
#include "framework/FieldLowPass.h"
#include "framework/MainPass.h"
#include "framework/PassRun.h"
#include "framework/SharedFields.h"
#include "framework/shaders/ShaderTexts.h"

#include <algorithm>
#include <set>

namespace fx {
namespace {

// How far the reveal reaches past the moving parts: beside a large moving region the effect is
// at full strength up to 0.08 picture heights away, at half 0.13 away, and gone from 0.2 on. The
// main pass lights the effect where 2.5 times the low-passed reveal is high (and on the performer's
// own pixels where the reveal is), so the effect shows around a moving part, its halo too, with a
// soft edge, instead of stopping at the part's own changed pixels.
constexpr float kRevealSpreadSigma = 0.1f;

// Every texel's spring is kicked by its own estimate of the body's acceleration, which is noisy
// from texel to texel; the shift applied to the picture must be smooth over the scale of a limb,
// or the drawn body folds over itself. A low-pass this wide cannot alias the field's texel-scale
// noise and still follows a limb.
constexpr float kDisplacementSigma = 0.05f;

// ---- conditions and sizes -----------------------------------------------------------------------

bool always(const FrameInputs&, const FramePlan&) { return true; }
bool always(const FrameworkSwitches&) { return true; }
Size noTarget(const FrameInputs&, const FramePlan&) { return {}; }
Size fieldGrid(const FrameInputs&, const FramePlan& plan) { return plan.field; }
// The physics gradient's target: one texel past the field on each side holds what sampling the
// field past its edge gives (physics_gradient.glsl).
Size fieldGridWithEdge(const FrameInputs&, const FramePlan& plan) {
    return {plan.field.width + 2, plan.field.height + 2};
}
Size lowPassGrid(const FrameInputs&, const FramePlan& plan) { return lowPassSize(plan.field); }
Size viewport(const FrameInputs& in, const FramePlan&) { return {in.viewportWidth, in.viewportHeight}; }
bool revealOn(const FrameInputs&, const FramePlan& plan) { return plan.revealSwitch; }
bool motionRuns(const FrameInputs& in, const FramePlan&) { return in.switches.frameworkMotion; }
bool motionOn(const FrameworkSwitches& sw) { return sw.frameworkMotion; }
bool genericInertiaOn(const FrameworkSwitches& sw) { return sw.genericInertia; }
bool debrisOn(const FrameInputs&, const FramePlan& plan) { return plan.debris.on; }
// The size the main pass draws at: the host viewport, or the scaled or debris input target.
Size mainTarget(const FrameInputs& in, const FramePlan& plan) {
    return plan.destination == MainDestination::HostFramebuffer ? viewport(in, plan) : plan.render;
}
bool mainTilesRun(const FrameInputs& in, const FramePlan& plan) {
    return mainTilesAllowed(in.switches, activeSteps(in.values, in.switches), plan.field, in.inputHardwareWidth,
                            in.inputHardwareHeight);
}
bool preTilesRun(const FrameInputs& in, const FramePlan&) { return in.switches.preOn && in.switches.preTiles; }
bool tileBoundsOn(const FrameworkSwitches& sw) { return (sw.preOn && sw.preTiles) || sw.mainTiles; }
bool tileBoundsRun(const FrameInputs& in, const FramePlan& plan) {
    return preTilesRun(in, plan) || mainTilesRun(in, plan);
}

// ---- draws ----------------------------------------------------------------------------------------

FrameworkUniformValues frameUniforms(const PassRun& run) {
    FrameworkUniformValues values;
    values.fieldTexel = {1.f / static_cast<float>(run.plan.field.width),
                         1.f / static_cast<float>(run.plan.field.height)};
    values.beatClock = run.frame.beatClock;
    return values;
}

SharedFieldTextures sharedFields(const PassRun& run) {
    return SharedFieldTextures::from(run.frame.resources, run.state.neutralField.texture(),
                                     run.state.fullReveal.texture());
}

void drawStabilise(PassRun& run) {
    gl::PingPongPair& pair = run.state.targets.pair(Resource::StabilisedInput);
    FrameContext::Stabilisation& stabilisation = run.frame.stabilisation;
    stabilisation.restarted = !run.ranLastFrame();
    if (stabilisation.restarted) pair.restartWarmUp();
    const gl::Ensured ensured = run.state.targets.ensure(Resource::StabilisedInput, run.planned.target);
    // Without its targets the host input is used unchanged.
    if (ensured == gl::Ensured::Failed) return;
    stabilisation.recreated = ensured == gl::Ensured::Recreated;
    stabilisation.restarted = stabilisation.restarted || stabilisation.recreated;
    run.drawInto(pair.writeTarget(), [&] {
        run.set("amin", run.plan.stabilisationAmin);
        run.set("warm", pair.warm());
        run.set("maxUV", run.frame.maxU, run.frame.maxV);
    });
    pair.commit();
    stabilisation.warm = pair.warm() > 0.5f;
    FrameResources& resources = run.frame.resources;
    resources.publish(Resource::StabilisedInput, pair.newest().texture());
    // Every later pass reads the stabilised input in place of the host's (laid out like it).
    resources.publish(Resource::FrameInput, pair.newest().texture(), resources.sampler(Resource::HostInput));
}

void drawReveal(PassRun& run) {
    PassTargets& targets = run.state.targets;
    const FrameContext::Stabilisation& stabilisation = run.frame.stabilisation;
    // Laid out like the stabilised input: made anew with it.
    if (stabilisation.recreated) targets.release(Resource::RevealField);
    gl::PingPongPair& pair = targets.pair(Resource::RevealField);
    // History restarts when the reveal or the stabilisation starts over.
    if (!run.ranLastFrame() || stabilisation.restarted) pair.restartWarmUp();
    if (!run.frame.resources.present(Resource::StabilisedInput) || !run.state.programs.ensure(Pass::Reveal)) return;
    // New targets start cleared: their history fades in from nothing, never from undefined memory.
    if (targets.ensure(Resource::RevealField, run.planned.target) == gl::Ensured::Failed) {
        pair.restartWarmUp();
        return;
    }
    const Size size = run.planned.target;
    const float warm = pair.warm() > 0.5f && stabilisation.warm ? 1.f : 0.f;
    run.drawInto(pair.writeTarget(), [&] {
        run.set("texel", 1.f / static_cast<float>(size.width), 1.f / static_cast<float>(size.height));
        run.set("thr", run.plan.revealThreshold);
        run.set("decay", run.plan.motionDecay);
        run.set("warm", warm);
    });
    run.commitWritten();
}

void drawRevealWide(PassRun& run) {
    const FrameResources& resources = run.frame.resources;
    if (!resources.present(Resource::RevealField) || !run.state.programs.ensure(Pass::RevealWide)) return;
    // Written in full every frame before it is read: no clearing needed.
    if (!run.prepareWritten()) return;
    field_low_pass::Source source;
    source.texture = resources.texture(Resource::RevealField);
    source.scaleU = run.frame.maxU;
    source.scaleV = run.frame.maxV;
    const gl::TargetGroup<2>& targets = run.state.targets.group(Resource::RevealWide);
    field_low_pass::draw(*run.frame.quad, run.program(), source, targets,
                         kRevealSpreadSigma * static_cast<float>(run.planned.target.height));
    run.commitWritten();
}

void drawMask(PassRun& run) {
    run.drawWritten([&] {
        run.set("maxUV", run.frame.maxU, run.frame.maxV);
        run.setFieldTexel("fieldTexel");
        run.set("maskMode", static_cast<float>(run.plan.maskMode));
        run.set("lumaKey", run.plan.lumaKey);
    });
}

void drawBlurHorizontally(PassRun& run) {
    run.drawWritten([&] {
        run.set("dir", 1.f / static_cast<float>(run.plan.field.width), 0.f);
        run.set("passIndex", 0.f);
    });
}

void drawBlurVertically(PassRun& run) {
    run.drawWritten([&] {
        run.set("dir", 0.f, 1.f / static_cast<float>(run.plan.field.height));
        run.set("passIndex", 1.f);
    });
}

void drawFieldSmoothing(PassRun& run) {
    const float warm = run.state.targets.pair(Resource::MaskField).warm();
    run.drawWritten([&] {
        run.set("amin", run.plan.smoothingAmin);
        run.set("warm", warm);
    });
}

void drawMotion(PassRun& run) {
    const float warm = run.state.targets.pair(Resource::MotionField).warm();
    run.drawWritten([&] {
        run.set("maxUV", run.frame.maxU, run.frame.maxV);
        run.setFieldTexel("fieldTexel");
        run.set("sens", run.plan.motionSens);
        run.set("decay", run.plan.motionDecay);
        run.set("warm", warm);
    });
}

void drawPhysicsGradient(PassRun& run) {
    run.drawWritten([&] { run.setFieldTexel("fieldTexel"); });
}

void runFrameClock(PassRun& run) {
    // From here on the passes use this frame's interval.
    FrameworkState& state = run.state;
    state.dt = frameInterval(state.lastFrameTime, run.frame.hostTime);
    state.lastFrameTime = run.frame.hostTime;
    run.frame.dt = state.dt;
    run.frame.resources.publish(Resource::FrameInterval, 0);
}

void drawPhysics(PassRun& run) {
    PassTargets& targets = run.state.targets;
    gl::PingPongPair& springState = targets.pair(Resource::SpringState);
    gl::PingPongPair& physField = targets.pair(Resource::PhysField);
    FrameResources& resources = run.frame.resources;
    // Skipped, with nothing flipped, when the two outputs cannot be bound together.
    const gl::MultiTargetFramebuffer* outputs = run.state.physicsOutputs.forWriteMembers(
        springState, physField, targets.generation(Resource::SpringState) + targets.generation(Resource::PhysField));
    if (outputs != nullptr) {
        // One warm-up for both pairs: history only once neither is new.
        const float warm = std::min(springState.warm(), physField.warm());
        run.drawInto(outputs->id(), outputs->width(), outputs->height(), [&] {
            run.setFieldTexel("fieldTexel");
            run.set("dt", run.frame.dt);
            run.set("warm", warm);
            run.set("inertia", run.plan.inertia);
        });
        springState.commit();
        physField.commit();
    }
    resources.publish(Resource::PhysField, physField.newest().texture());
    resources.publish(Resource::SpringState, springState.newest().texture());
}

void drawInertiaLowPass(PassRun& run) {
    if (!run.prepareWritten()) return;
    field_low_pass::Source source;
    source.texture = run.frame.resources.texture(Resource::PhysField);
    source.springLayout = true;
    source.halved = true;
    const gl::TargetGroup<2>& targets = run.state.targets.group(Resource::InertiaField);
    // Its texels are square, so one sigma in texels serves both directions.
    field_low_pass::draw(*run.frame.quad, run.program(), source, targets,
                         kDisplacementSigma * static_cast<float>(targets.size().height));
    run.commitWritten();
}

void drawEchoCapture(PassRun& run) {
    EchoStage& echo = run.state.echo;
    echo.run(run.state.switches.echoCount, run.planned.target, run.frame.hostTime, run.plan.echoDelay,
             [&run](const gl::RenderTarget& slot) {
                 run.drawInto(slot, [&] { run.set("maxUV", run.frame.maxU, run.frame.maxV); });
             });
    if (!echo.ready()) return;
    constexpr Resource kSlots[4] = {Resource::EchoSlot0, Resource::EchoSlot1, Resource::EchoSlot2, Resource::EchoSlot3};
    for (int i = 0; i < 4; ++i) run.frame.resources.publish(kSlots[i], echo.texture(i));
}

Size preTargetSize(const FrameInputs& in, const FramePlan& plan) {
    const FrameworkSwitches& sw = in.switches;
    return preSize(plan.render, plan.renderHeightBeforeMinimum, sw.preScale, sw.prePixelBudget, sw.preFixedWidth,
                   sw.preFixedHeight);
}

// The shared fields as the pre pass and its tile bound read them: the pre target at its stand-in,
// since the pass writes it.
SharedFieldTextures preReads(const PassRun& run) {
    SharedFieldTextures shared = sharedFields(run);
    shared[Resource::PreTarget] = run.state.neutralField.texture();
    return shared;
}

// Level 0 from the mask field, each further level from the one before, which is then the only level
// the draw can read.
void drawFieldMaxPyramid(PassRun& run) {
    FrameResources& resources = run.frame.resources;
    if (!resources.present(Resource::MaskField) || !run.state.programs.ensure(Pass::FieldMaxPyramid)) return;
    gl::MipTarget& pyramid = run.state.fieldMaxPyramid;
    if (pyramid.valid() && pyramid.levelSize(0) != run.planned.target) pyramid.destroy();
    if (!pyramid.valid() && !pyramid.create(run.planned.target, GL_RG16F)) return;
    for (int level = 0; level < pyramid.levels(); ++level) {
        const Size source = level == 0 ? run.plan.field : pyramid.levelSize(level - 1);
        const GLuint sourceTexture = level == 0 ? resources.texture(Resource::MaskField) : pyramid.texture();
        if (level > 0) pyramid.readOnlyLevel(level - 1);
        const Size size = pyramid.levelSize(level);
        gl::drawPass(*run.frame.quad, pyramid.framebuffer(level), size.width, size.height, run.program(),
                     std::array<gl::PassTexture, 1>{{{run.record.reads.front().unit, sourceTexture}}}, [&] {
                         glUniform2i(run.uniform("srcSize"), source.width, source.height);
                         glUniform1i(run.uniform("fromField"), level == 0 ? 1 : 0);
                     });
    }
    pyramid.readAllLevels();
    resources.publish(Resource::FieldMaxPyramid, pyramid.texture());
}

void drawPreTiles(PassRun& run) {
    PreStage& pre = run.state.pre;
    pre.runTileBound(run.frame, run.plan.targetOf(Pass::Pre), run.plan.render, preReads(run), frameUniforms(run));
    if (pre.tileBoundReady()) run.frame.resources.publish(Resource::PreTileBound, pre.tileBoundTexture());
}

void drawPre(PassRun& run) {
    PreStage& pre = run.state.pre;
    // Without a tile bound this frame (or one that could not be drawn), every tile is drawn.
    const FrameResources& resources = run.frame.resources;
    const GLuint tiles = resources.present(Resource::PreTileBound) ? resources.texture(Resource::PreTileBound)
                                                                   : run.state.fullReveal.texture();
    pre.run(run.frame, run.planned.target, run.plan.render, run.state.switches.preFixedWidth > 0, preReads(run),
            frameUniforms(run), tiles, run.record.reads.front().unit);
    if (pre.ready()) run.frame.resources.publish(Resource::PreTarget, pre.texture());
}

void drawState(PassRun& run) {
    StateStage& state = run.state.state;
    FrameworkUniformValues values = frameUniforms(run);
    if (run.frame.resources.present(Resource::PreTarget)) values.pre = run.state.pre.size();
    state.run(run.frame, run.planned.target, {run.frame.viewport[2], run.frame.viewport[3]},
              run.state.switches.stateIterations, sharedFields(run), values);
    if (state.ready()) run.frame.resources.publish(Resource::StateTarget, state.newest());
}

// The bound reads the mask field the frame made: a stand-in would mark no tile, while the main
// program still draws the performer from the input.
void drawMainTiles(PassRun& run) {
    const FrameResources& resources = run.frame.resources;
    if (!resources.present(Resource::MaskField)) return;
    FrameworkState& state = run.state;
    FrameworkUniformValues values = frameUniforms(run);
    if (resources.present(Resource::PreTarget)) values.pre = state.pre.size();
    const float shift =
        (state.frameSteps & kStepInertia) != 0 ? kMainShiftPerInertia * std::max(run.plan.inertia, 0.f) : 0.f;
    // Without the pre pass's tile bound this frame, it drew every tile.
    const GLuint preTiles = resources.present(Resource::PreTileBound) ? resources.texture(Resource::PreTileBound)
                                                                      : state.fullReveal.texture();
    // A little over the longest shift, for the rounding of the positions it moves.
    state.mainTiles.runBound(run.frame, run.plan.targetOf(Pass::Main), run.plan.render,
                             shift > 0.f ? shift + 1e-4f : 0.f, sharedFields(run), values, preTiles,
                             describe(Pass::Pre).reads.front().unit);
    if (state.mainTiles.boundReady())
        run.frame.resources.publish(Resource::MainTileBound, state.mainTiles.boundTexture());
}

void drawMainPass(PassRun& run) {
    FrameworkUniformValues values = frameUniforms(run);
    const FrameResources& resources = run.frame.resources;
    FrameworkState& state = run.state;
    values.inertiaField = resources.present(Resource::InertiaField) ? 1.f : 0.f;
    if (resources.present(Resource::PreTarget)) values.pre = state.pre.size();
    if (resources.present(Resource::StateTarget)) {
        values.state = state.state.size();
        values.stateDt = state.state.interval();
    }
    if (resources.present(Resource::EchoSlot0)) {
        const double now = run.frame.hostTime;
        values.echoAge = std::array<float, 4>{state.echo.age(0, now), state.echo.age(1, now), state.echo.age(2, now),
                                              state.echo.age(3, now)};
        values.echoCount = state.switches.echoCount;
    }
    drawMain(run, values, sharedFields(run));
}

Resource mainOutput(const FramePlan& plan) {
    switch (plan.destination) {
        case MainDestination::DebrisInput:
            return Resource::DebrisInput;
        case MainDestination::ScaledTarget:
            return Resource::ScaledMain;
        case MainDestination::HostFramebuffer:
            break;
    }
    return Resource::HostFramebuffer;
}

void drawBlit(PassRun& run) {
    if (!run.frame.resources.present(Resource::ScaledMain)) return;
    bindHostFramebuffer();
    gl::ProgramBinding bound(run.program().id());
    gl::PassTextureBindings<PassRun::kMaxReads> textures(run.boundReads());
    run.frame.quad->draw();
}

void drawDebrisSimulation(PassRun& run) {
    const FrameResources& resources = run.frame.resources;
    debris::SimulationInputs in;
    in.quad = run.frame.quad;
    in.physField = resources.texture(Resource::PhysField);
    in.maskField = resources.texture(Resource::MaskField);
    in.motionField = resources.texture(Resource::MotionField);
    in.dt = run.frame.dt;
    in.amount = run.plan.debris.amount;
    in.inertia = run.plan.inertia;
    in.collide = run.plan.debris.collide;
    in.ground = run.plan.debris.ground;
    in.materialRow = run.plan.debris.materialRow;
    run.state.debris.simulate(in);
}

void drawDebrisAtlas(PassRun& run) { run.state.debris.captureAtlas(*run.frame.quad); }

void drawDebrisRender(PassRun& run) {
    const int* v = run.frame.viewport;
    run.state.debris.render(run.frame.hostFramebuffer, {v[0], v[1], v[2], v[3]});
}

const std::vector<const char*> kBlurUniforms = {"src", "dir", "passIndex"};

}  // namespace

const char* passGroupName(PassGroup group) {
    static constexpr const char* kNames[kPassGroupCount] = {"stab",  "fields", "hist", "pre",
                                                            "state", "main",   "blit", "debris"};
    return kNames[static_cast<std::size_t>(group)];
}

const std::array<ResourceRecord, kResourceCount>& resourceRecords() {
    using R = Resource;
    using K = TargetKind;
    static const std::array<ResourceRecord, kResourceCount> kResources = {{
        {R::HostInput, "host input"},
        {R::FrameInput, "frame input", K::None, 0, false, nullptr, {"inputTexture", 0}},
        {R::StabilisedInput, "stabilised input", K::Pair, GL_RGBA8},
        {R::RevealField, "reveal field", K::Pair, GL_RGBA8, true, nullptr, {"revealField", 6, StandIn::FullReveal}},
        {R::RevealWide,
         "wide reveal",
         K::LowPass,
         GL_RGBA16F,
         false,
         nullptr,
         {"revealWide", 14, StandIn::NeutralWithRevealElseFull}},
        {R::MaskScratchA, "mask scratch A", K::Single, GL_RGBA16F, false, always},
        {R::MaskScratchB, "mask scratch B", K::Single, GL_RGBA16F, false, always},
        {R::MaskField, "mask field", K::Pair, GL_RGBA16F, false, always, {"maskField", 1}},
        {R::MotionField, "motion field", K::Pair, GL_RGBA16F, true, motionOn, {"motionField", 3}},
        {R::PhysicsGradient, "physics gradient", K::Single, GL_RGBA32F, false, always},
        {R::FrameInterval, "frame interval"},
        {R::PhysField, "physics field", K::Pair, GL_RGBA16F, true, always, {"physField", 5}},
        {R::SpringState, "spring state", K::Pair, GL_RGBA16F, true, always},
        {R::InertiaField, "inertia field", K::LowPass, GL_RGBA16F, false, genericInertiaOn, {"inertiaField", 15}},
        {R::EchoSlot0, "echo slot 0", K::Own, 0, false, nullptr, {"echoTex0", 9}},
        {R::EchoSlot1, "echo slot 1", K::Own, 0, false, nullptr, {"echoTex1", 10}},
        {R::EchoSlot2, "echo slot 2", K::Own, 0, false, nullptr, {"echoTex2", 11}},
        {R::EchoSlot3, "echo slot 3", K::Own, 0, false, nullptr, {"echoTex3", 12}},
        {R::FieldMaxPyramid,
         "field max pyramid",
         K::Own,
         0,
         false,
         nullptr,
         {"fieldMaxPyramid", 2, StandIn::FullReveal}},
        {R::PreTileBound, "pre tile bound", K::Own},
        {R::PreTarget, "pre target", K::Own, 0, false, nullptr, {"preTex", 4}},
        {R::StateTarget, "state target", K::Own, 0, false, nullptr, {"stateTex", 8}},
        {R::MainTileBound, "main tile bound", K::Own},
        {R::ScaledMain, "scaled main target", K::Own},
        {R::DebrisInput, "debris input", K::Own},
        {R::HostFramebuffer, "host framebuffer"},
        {R::DebrisState, "debris state", K::Own},
        {R::DebrisAtlas, "debris atlas", K::Own},
    }};
    return kResources;
}

const std::array<PassRecord, kPassCount>& passRecords() {
    using R = Resource;
    using P = Pass;
    using G = PassGroup;
    static const std::array<PassRecord, kPassCount> kRecords = {{
        {P::Stabilise,
         "input stabilisation",
         G::Stab,
         &embedded::kInputStabilisation,
         {"inputTexture", "prevTex", "amin", "warm", "maxUV"},
         always,
         {{R::HostInput, "inputTexture", 0}, {R::StabilisedInput, "prevTex", 1, true}},
         {R::StabilisedInput, R::FrameInput},
         nullptr,
         [](const FrameInputs& in, const FramePlan& plan) {
             return (in.values.scope >= 0.5f && in.values.edgeSmooth > 0.001f) || plan.revealSwitch;
         },
         stabilisedSize,
         drawStabilise},
        {P::Reveal,
         "reveal",
         G::Stab,
         &embedded::kReveal,
         {"curTex", "prevTex", "histTex", "texel", "thr", "decay", "warm"},
         nullptr,
         {{R::StabilisedInput, "curTex", 0},
          {R::StabilisedInput, "prevTex", 1, true},
          {R::RevealField, "histTex", 2, true}},
         {R::RevealField},
         nullptr,
         revealOn,
         stabilisedSize,
         drawReveal},
        // Two draws (horizontal into the scratch member, then vertical).
        {P::RevealWide,
         "reveal low-pass",
         G::Stab,
         &embedded::kFieldLowpass,
         field_low_pass::uniformNames(),
         nullptr,
         {{R::RevealField, "src", 0}},
         {R::RevealWide},
         nullptr,
         revealOn,
         lowPassGrid,
         drawRevealWide},
        {P::Mask,
         "mask field",
         G::Fields,
         &embedded::kMaskField,
         {"inputTexture", "maxUV", "fieldTexel", "maskMode", "lumaKey"},
         always,
         {{R::FrameInput, "inputTexture", 0}},
         {R::MaskScratchA},
         nullptr,
         always,
         fieldGrid,
         drawMask},
        {P::BlurHorizontal,
         "horizontal blur",
         G::Fields,
         &embedded::kSeparableBlur,
         kBlurUniforms,
         always,
         {{R::MaskScratchA, "src", 0}},
         {R::MaskScratchB},
         nullptr,
         always,
         fieldGrid,
         drawBlurHorizontally},
        {P::BlurVertical,
         "vertical blur",
         G::Fields,
         &embedded::kSeparableBlur,
         kBlurUniforms,
         always,
         {{R::MaskScratchB, "src", 0}},
         {R::MaskScratchA},
         nullptr,
         always,
         fieldGrid,
         drawBlurVertically},
        {P::FieldSmoothing,
         "field smoothing",
         G::Fields,
         &embedded::kFieldSmoothing,
         {"curTex", "prevTex", "amin", "warm"},
         always,
         {{R::MaskScratchA, "curTex", 0}, {R::MaskField, "prevTex", 1, true}},
         {R::MaskField},
         nullptr,
         always,
         fieldGrid,
         drawFieldSmoothing},
        {P::Motion,
         "motion",
         G::Fields,
         &embedded::kMotion,
         {"inputTexture", "prevTex", "maxUV", "fieldTexel", "sens", "decay", "warm"},
         motionOn,
         {{R::FrameInput, "inputTexture", 0}, {R::MotionField, "prevTex", 1, true}},
         {R::MotionField},
         nullptr,
         motionRuns,
         fieldGrid,
         drawMotion},
        // The physics window's terms, read by the physics pass alone; it needs no frame interval.
        {P::PhysicsGradient,
         "physics gradient",
         G::Fields,
         &embedded::kPhysicsGradient,
         {"fieldTex", "physVTex", "fieldTexel"},
         always,
         {{R::MaskField, "fieldTex", 0}, {R::SpringState, "physVTex", 1, true}},
         {R::PhysicsGradient},
         nullptr,
         always,
         fieldGridWithEdge,
         drawPhysicsGradient},
        {P::FrameClock,
         "frame clock",
         G::Fields,
         nullptr,
         {},
         nullptr,
         {},
         {R::FrameInterval},
         nullptr,
         always,
         noTarget,
         runFrameClock},
        // One draw writes the spring state and the physics field (two outputs of the same flow).
        {P::Physics,
         "physics",
         G::Fields,
         &embedded::kPhysics,
         {"fieldTex", "physTex", "physVTex", "gradientTex", "fieldTexel", "dt", "warm", "inertia"},
         always,
         {{R::MaskField, "fieldTex", 0},
          {R::PhysField, "physTex", 1, true},
          {R::SpringState, "physVTex", 2, true},
          {R::PhysicsGradient, "gradientTex", 3},
          {R::FrameInterval}},
         {R::PhysField, R::SpringState},
         nullptr,
         always,
         fieldGrid,
         drawPhysics},
        // The shift the main pass applies, at every output size: one picture whatever the size. The
        // mean of 2 x 2 texels, then two draws (horizontal into the scratch member, then vertical).
        {P::InertiaLowPass,
         "inertia low-pass",
         G::Fields,
         &embedded::kFieldLowpass,
         field_low_pass::uniformNames(),
         genericInertiaOn,
         {{R::PhysField, "src", 0}},
         {R::InertiaField},
         nullptr,
         [](const FrameInputs& in, const FramePlan&) { return in.switches.genericInertia && in.values.inertia > 0.f; },
         lowPassGrid,
         drawInertiaLowPass},
        {P::EchoCapture,
         "echo capture",
         G::Hist,
         &embedded::kEchoCopy,
         {"inputTexture", "maxUV"},
         [](const FrameworkSwitches& sw) { return sw.echoCount > 0; },
         {{R::FrameInput, "inputTexture", 0}},
         {R::EchoSlot0, R::EchoSlot1, R::EchoSlot2, R::EchoSlot3},
         nullptr,
         [](const FrameInputs& in, const FramePlan&) { return in.switches.echoCount > 0; },
         [](const FrameInputs& in, const FramePlan&) {
             return cappedMemorySize(in.viewportWidth, in.viewportHeight, in.switches.echoScale);
         },
         drawEchoCapture},
        // The tile bounds' reads of the field over a tile go through this pyramid, so each tile costs
        // at most a few reads at any size. Timed with the pre pass, whose tiles it mostly serves.
        {P::FieldMaxPyramid,
         "field max pyramid",
         G::Pre,
         &embedded::kFieldMaxPyramid,
         {"src", "srcSize", "fromField"},
         tileBoundsOn,
         {{R::MaskField, "src", 0}},
         {R::FieldMaxPyramid},
         nullptr,
         tileBoundsRun,
         [](const FrameInputs&, const FramePlan& plan) {
             return Size{(plan.field.width + 1) / 2, (plan.field.height + 1) / 2};
         },
         drawFieldMaxPyramid},
        // The effect's pre, tile-bound and state programs read every shared field, each present or its
        // stand-in. The tile bound runs with the effect's fxPreTileBound, one texel per tile.
        {P::PreTiles,
         "pre tile bound",
         G::Pre,
         nullptr,
         {},
         nullptr,
         {},
         {R::PreTileBound},
         nullptr,
         preTilesRun,
         [](const FrameInputs& in, const FramePlan& plan) { return tileGrid(preTargetSize(in, plan)); },
         drawPreTiles},
        // Drawn in tiles, the pre program's vertex stage reads the tile bound on unit 13 (a unit no
        // shared field uses); without one this frame, it draws every tile.
        {P::Pre,
         "pre",
         G::Pre,
         nullptr,
         {},
         nullptr,
         {{R::PreTileBound, nullptr, 13, false, true}},
         {R::PreTarget},
         nullptr,
         [](const FrameInputs& in, const FramePlan&) { return in.switches.preOn; },
         preTargetSize,
         drawPre},
        {P::State,
         "state",
         G::State,
         nullptr,
         {},
         nullptr,
         {},
         {R::StateTarget},
         nullptr,
         [](const FrameInputs& in, const FramePlan&) { return in.switches.stateOn; },
         [](const FrameInputs& in, const FramePlan&) {
             return cappedMemorySize(in.viewportWidth, in.viewportHeight, in.switches.stateScale);
         },
         drawState},
        // The tiles of the main pass's target where the effect's fxMainTileBound marks work, one
        // texel per tile, for frames the main pass may draw in tiles (mainTilesAllowed).
        {P::MainTiles,
         "main tile bound",
         G::Main,
         nullptr,
         {},
         nullptr,
         {},
         {R::MainTileBound},
         nullptr,
         mainTilesRun,
         [](const FrameInputs& in, const FramePlan& plan) { return tileGrid(mainTarget(in, plan)); },
         drawMainTiles},
        // Draws with the effect's main program into the host framebuffer, the scaled target or the
        // debris input target; in tiles, with a tile bound this frame, it reads the bound on unit 13
        // in its vertex stage.
        {P::Main,
         "main",
         G::Main,
         nullptr,
         {},
         nullptr,
         {{R::MainTileBound, nullptr, 13, false, true}},
         {R::HostFramebuffer},
         mainOutput,
         always,
         mainTarget,
         drawMainPass},
        {P::Blit,
         "blit",
         G::Blit,
         &embedded::kBlit,
         {"src"},
         nullptr,
         {{R::ScaledMain, "src", 0}},
         {R::HostFramebuffer},
         nullptr,
         [](const FrameInputs&, const FramePlan& plan) { return plan.destination == MainDestination::ScaledTarget; },
         viewport,
         drawBlit},
        // The debris programs are the debris layer's own. The simulation reads last frame's state
        // (s0, s1, s2 on units 1 to 3, s3 on unit 7), writes the other member of each pair in four
        // draws, and reads the motion field where the motion pass runs, else the mask field.
        {P::DebrisSimulation,
         "debris simulation",
         G::Debris,
         nullptr,
         {},
         nullptr,
         {{R::DebrisInput, nullptr, 0},
          {R::DebrisState, nullptr, 1, true},
          {R::DebrisState, nullptr, 2, true},
          {R::DebrisState, nullptr, 3, true},
          {R::PhysField, nullptr, 4},
          {R::MaskField, nullptr, 5},
          {R::MotionField, nullptr, 6, false, true},
          {R::DebrisState, nullptr, 7, true},
          {R::FrameInterval}},
         {R::DebrisState},
         nullptr,
         debrisOn,
         [](const FrameInputs&, const FramePlan&) {
             return Size{debris::kPieceCount, 1};
         },
         drawDebrisSimulation},
        // The s0 and s2 the simulation just wrote; last frame's atlas.
        {P::DebrisAtlas,
         "debris atlas",
         G::Debris,
         nullptr,
         {},
         nullptr,
         {{R::DebrisInput, nullptr, 0},
          {R::DebrisAtlas, nullptr, 1, true},
          {R::DebrisState, nullptr, 2},
          {R::DebrisState, nullptr, 3}},
         {R::DebrisAtlas},
         nullptr,
         debrisOn,
         [](const FrameInputs&, const FramePlan&) {
             return Size{debris::kAtlasWidth, debris::kAtlasHeight};
         },
         drawDebrisAtlas},
        {P::DebrisRender,
         "debris render",
         G::Debris,
         nullptr,
         {},
         nullptr,
         {{R::DebrisInput, nullptr, 0},
          {R::DebrisAtlas, nullptr, 1},
          {R::DebrisState, nullptr, 2},
          {R::DebrisState, nullptr, 3},
          {R::DebrisState, nullptr, 4},
          {R::DebrisState, nullptr, 5},
          {R::FrameInterval}},
         {R::HostFramebuffer},
         nullptr,
         debrisOn,
         viewport,
         drawDebrisRender},
    }};
    return kRecords;
}

const char* unitClash() {
    std::set<unsigned> sharedUnits;
    for (const ResourceRecord& resource : resourceRecords()) {
        if (resource.shared.sampler == nullptr) continue;
        if (resource.shared.unit >= kTextureUnits || !sharedUnits.insert(resource.shared.unit).second)
            return resource.name;
    }
    for (const PassRecord& record : passRecords()) {
        std::set<unsigned> units;
        for (const PassRead& read : record.reads) {
            if (read.unit == PassRead::kNoUnit) continue;
            if (read.unit >= kTextureUnits || !units.insert(read.unit).second) return record.name;
        }
    }
    return nullptr;
}

}  // namespace fx
