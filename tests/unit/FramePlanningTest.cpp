// planFrame without GL: which passes a frame runs, in which order, at which sizes, where the main
// pass draws, and that every pass only reads what an earlier pass (or an earlier frame) wrote.
#include "framework/FramePlan.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

using fx::FrameInputs;
using fx::FramePlan;
using fx::Pass;
using fx::Size;

// The framework values an effect like Nimbra starts with.
fx::FrameworkValues nimbraDefaults() {
    fx::FrameworkValues v;
    v.scope = 1.f;
    v.maskSource = 0.f;
    v.lumaKey = 0.12f;
    v.edgeSmooth = 0.8f;
    v.hasMotion = true;
    v.motionMode = 0.f;
    v.motion = 1.f;
    v.inertia = 1.f;
    v.hasRenderScale = true;
    v.renderScale = 0.f;  // Auto
    return v;
}

FrameInputs nimbraFrame(int width, int height) {
    FrameInputs in;
    in.viewportWidth = in.instanceWidth = in.inputHardwareWidth = width;
    in.viewportHeight = in.instanceHeight = in.inputHardwareHeight = height;
    in.values = nimbraDefaults();
    in.switches.preOn = true;
    in.switches.prePixelBudget = 2073600.0;
    in.switches.frameworkMotion = true;
    in.switches.genericInertia = true;
    return in;
}

std::string passNames(const FramePlan& plan) {
    std::string names;
    for (const fx::PlannedPass& p : plan) names += std::string(names.empty() ? "" : ", ") + fx::describe(p.pass).name;
    return names;
}

TEST(FramePlanning, PassesSizesAndDestinationFollowTheFrame) {
    struct Case {
        const char* name;
        FrameInputs inputs;
        std::string passes;
        fx::MainDestination destination;
        Size mainTarget;
        Size field;
        Size stabilised;  // 0 x 0: the pass does not run
        Size pre;
    };
    const std::string fields =
        "mask field, horizontal blur, vertical blur, field smoothing, motion, physics gradient, frame clock, physics, "
        "inertia low-pass";
    const std::string all = "input stabilisation, " + fields + ", pre, main";
    std::vector<Case> cases;
    cases.push_back({"Nimbra defaults at 1280 x 720",
                     nimbraFrame(1280, 720),
                     all,
                     fx::MainDestination::HostFramebuffer,
                     {1280, 720},
                     {480, 270},
                     {1280, 720},
                     {1280, 720}});
    {
        FrameInputs in = nimbraFrame(1920, 1080);
        in.inputHardwareWidth = 1940;  // a padded host texture
        in.inputHardwareHeight = 1100;
        in.values.renderScale = 3.f;  // 50%
        cases.push_back({"50% of 1080p with a padded input",
                         in,
                         all + ", blit",
                         fx::MainDestination::ScaledTarget,
                         {960, 540},
                         {480, 270},
                         {960, 540},
                         {960, 540}});
    }
    {
        FrameInputs in = nimbraFrame(1920, 1080);
        in.values.renderScale = 3.f;
        in.blitAvailable = false;
        cases.push_back({"50% without a blit program draws at full size",
                         in,
                         all,
                         fx::MainDestination::HostFramebuffer,
                         {1920, 1080},
                         {480, 270},
                         {960, 540},
                         {960, 540}});
    }
    {
        FrameInputs in = nimbraFrame(1280, 720);
        in.values.edgeSmooth = 0.f;
        cases.push_back({"Edge_Smooth 0: no stabilisation",
                         in,
                         fields + ", pre, main",
                         fx::MainDestination::HostFramebuffer,
                         {1280, 720},
                         {480, 270},
                         {},
                         {1280, 720}});
        in.values.motionMode = 1.f;
        cases.push_back({"Motion_Mode on forces stabilisation, the reveal follows it",
                         in,
                         "input stabilisation, reveal, reveal low-pass, " + fields + ", pre, main",
                         fx::MainDestination::HostFramebuffer,
                         {1280, 720},
                         {480, 270},
                         {1280, 720},
                         {1280, 720}});
        in.values.motion = 0.0011f;
        cases.push_back({"Motion just above 0.001 still reveals",
                         in,
                         "input stabilisation, reveal, reveal low-pass, " + fields + ", pre, main",
                         fx::MainDestination::HostFramebuffer,
                         {1280, 720},
                         {480, 270},
                         {1280, 720},
                         {1280, 720}});
        in.values.motion = 0.001f;
        cases.push_back({"Motion 0.001 runs no reveal",
                         in,
                         fields + ", pre, main",
                         fx::MainDestination::HostFramebuffer,
                         {1280, 720},
                         {480, 270},
                         {},
                         {1280, 720}});
        in.values.motion = 0.f;
        cases.push_back({"Motion_Mode on with Motion 0 does not",
                         in,
                         fields + ", pre, main",
                         fx::MainDestination::HostFramebuffer,
                         {1280, 720},
                         {480, 270},
                         {},
                         {1280, 720}});
        in = nimbraFrame(1280, 720);
        in.values.scope = 0.f;
        cases.push_back({"Full Frame scope: no stabilisation",
                         in,
                         fields + ", pre, main",
                         fx::MainDestination::HostFramebuffer,
                         {1280, 720},
                         {480, 270},
                         {},
                         {1280, 720}});
    }
    cases.push_back({"0 x 0 viewport",
                     nimbraFrame(0, 0),
                     all,
                     fx::MainDestination::HostFramebuffer,
                     {0, 0},
                     {480, 480},
                     {1, 1},
                     {16, 16}});
    {
        FrameInputs in;
        in.viewportWidth = in.instanceWidth = in.inputHardwareWidth = 640;
        in.viewportHeight = in.instanceHeight = in.inputHardwareHeight = 360;
        in.switches.stateOn = true;
        in.switches.echoCount = 3;
        in.switches.preOn = true;
        cases.push_back(
            {"a state and echo effect without Render_Scale or motion",
             in,
             "mask field, horizontal blur, vertical blur, field smoothing, physics gradient, frame clock, physics, "
             "echo capture, pre, state, main",
             fx::MainDestination::HostFramebuffer,
             {640, 360},
             {480, 270},
             {},
             {640, 360}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramePlan plan = fx::planFrame(c.inputs);
        EXPECT_EQ(passNames(plan), c.passes);
        EXPECT_EQ(plan.destination, c.destination);
        EXPECT_EQ(plan.targetOf(Pass::Main), c.mainTarget);
        EXPECT_EQ(plan.field, c.field);
        EXPECT_EQ(plan.targetOf(Pass::Mask), c.field);
        EXPECT_EQ(plan.targetOf(Pass::Stabilise), c.stabilised);
        EXPECT_EQ(plan.targetOf(Pass::Pre), c.pre);
        if (plan.runs(Pass::Reveal)) {
            EXPECT_EQ(plan.targetOf(Pass::RevealWide), fx::lowPassSize(plan.field)) << "the wide reveal";
        }
        if (plan.runs(Pass::Blit)) {
            EXPECT_EQ(plan.targetOf(Pass::Blit), (Size{c.inputs.viewportWidth, c.inputs.viewportHeight}));
        }
        const char* unsatisfied = fx::unsatisfiedRead(plan);
        EXPECT_EQ(unsatisfied, nullptr) << unsatisfied;
    }
}

// The inertia low-pass runs at every output size, so every size shows the same shift: only with
// Inertia above 0 and only for the generic inertia, whether or not the framework runs the motion
// pass (an effect with motion handling of its own still gets the generic inertia). Its target is
// kept for the generic inertia alone.
TEST(FramePlanning, TheInertiaLowPassRunsWithInertiaAtEverySize) {
    struct Case {
        const char* name;
        int width, height;
        float renderScale;  // option index: 1 Full, 3 50%
        float inertia;
        bool genericInertia;
        bool frameworkMotion;
        bool lowPass;
    };
    const Case cases[] = {
        {"a small output", 64, 36, 1.f, 1.f, true, true, true},
        {"exactly 4,000,000 pixels", 2000, 2000, 1.f, 1.f, true, true, true},
        {"4,000,001 pixels", 41, 97561, 1.f, 1.f, true, true, true},
        {"a scaled render", 4000, 2000, 3.f, 0.5f, true, true, true},
        {"Inertia 0 runs no low-pass", 1280, 720, 1.f, 0.f, true, true, false},
        {"a non-finite Inertia runs no low-pass", 1280, 720, 1.f, std::nanf(""), true, true, false},
        {"an effect with its own inertia has none", 1280, 720, 1.f, 1.f, false, true, false},
        {"an effect with its own motion handling has the generic inertia", 1280, 720, 1.f, 1.f, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInputs in = nimbraFrame(c.width, c.height);
        in.values.renderScale = c.renderScale;
        in.values.inertia = c.inertia;
        in.switches.genericInertia = c.genericInertia;
        in.switches.frameworkMotion = c.frameworkMotion;
        const FramePlan plan = fx::planFrame(in);
        EXPECT_EQ(plan.runs(Pass::InertiaLowPass), c.lowPass);
        const fx::ResourceRecord& inertiaField = fx::describe(fx::Resource::InertiaField);
        ASSERT_NE(inertiaField.keptFor, nullptr);
        EXPECT_EQ(inertiaField.keptFor(in.switches), c.genericInertia)
            << "the inertia field is kept for the generic inertia";
        if (std::isfinite(c.inertia)) {
            EXPECT_FLOAT_EQ(plan.inertia, c.inertia);
        }
        if (c.lowPass) {
            EXPECT_EQ(plan.targetOf(Pass::InertiaLowPass), fx::lowPassSize(plan.field));
        }
        // The physics passes run every frame, after the clock, whatever the parameters say.
        EXPECT_TRUE(plan.runs(Pass::PhysicsGradient) && plan.runs(Pass::FrameClock) && plan.runs(Pass::Physics));
        EXPECT_EQ(plan.targetOf(Pass::Physics), plan.field);
        // The gradient reaches a texel past the field on each side (physics_gradient.glsl).
        EXPECT_EQ(plan.targetOf(Pass::PhysicsGradient), (Size{plan.field.width + 2, plan.field.height + 2}));
        EXPECT_EQ(fx::unsatisfiedRead(plan), nullptr);
    }
}

// The history factor is Motion_Decay raised to 60 x the previous interval, so a trail loses the same
// fraction per second at any frame rate; out-of-range values are held to 0..0.999.
TEST(FramePlanning, MotionDecayAndRevealThreshold) {
    struct Case {
        const char* name;
        float decay, previousDt;
        double expected;
    };
    const Case cases[] = {
        {"60 fps: Motion_Decay itself", 0.92f, 1.f / 60.f, 0.92},
        {"30 fps: squared", 0.92f, 1.f / 30.f, 0.92 * 0.92},
        {"120 fps: the square root", 0.81f, 1.f / 120.f, 0.9},
        {"above 0.999 acts as 0.999", 1.5f, 1.f / 60.f, 0.999},
        {"exactly 1 acts as 0.999", 1.f, 1.f / 30.f, 0.999 * 0.999},
        {"negative gives 0", -0.3f, 1.f / 60.f, 0.0},
        {"not a number gives 0", std::nanf(""), 1.f / 60.f, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(fx::motionDecay(c.decay, c.previousDt), c.expected, 1e-6) << c.name;
    }
    // One second at 30 and at 60 frames per second keeps the same fraction.
    EXPECT_NEAR(std::pow(fx::motionDecay(0.9f, 1.f / 30.f), 30.f), std::pow(fx::motionDecay(0.9f, 1.f / 60.f), 60.f),
                1e-5);

    FrameInputs in = nimbraFrame(640, 360);
    in.values.motionDecay = 0.92f;
    in.previousDt = 1.f / 30.f;
    in.values.motionSens = 1.f;
    FramePlan plan = fx::planFrame(in);
    EXPECT_NEAR(plan.motionDecay, 0.92 * 0.92, 1e-6) << "decided with the previous frame's interval";
    EXPECT_NEAR(plan.revealThreshold, 0.03f, 1e-6f) << "Motion_Sens 1";
    EXPECT_FLOAT_EQ(plan.motionSens, 1.f);
    in.values.motionSens = 0.f;
    EXPECT_NEAR(fx::planFrame(in).revealThreshold, 0.14f, 1e-6f) << "Motion_Sens 0";
    in.switches.frameworkMotion = false;
    in.values.motionMode = 1.f;
    plan = fx::planFrame(in);
    EXPECT_FALSE(plan.runs(Pass::Motion)) << "an effect that owns its motion parameters";
    EXPECT_FALSE(plan.runs(Pass::Reveal));
}

TEST(FramePlanning, EveryPassIsInItsTimingGroupInFrameOrder) {
    const auto& records = fx::passRecords();
    for (std::size_t i = 0; i < fx::kPassCount; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(records[i].pass), i) << records[i].name;
        if (i > 0) {
            EXPECT_LE(records[i - 1].group, records[i].group) << records[i].name;
        }
    }
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::Stabilise).group), "stab");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::FieldSmoothing).group), "fields");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::Reveal).group), "stab");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::Motion).group), "fields");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::Physics).group), "fields");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::InertiaLowPass).group), "fields");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::EchoCapture).group), "hist");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::Main).group), "main");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::Blit).group), "blit");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::DebrisSimulation).group), "debris");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::DebrisAtlas).group), "debris");
    EXPECT_STREQ(fx::passGroupName(fx::describe(Pass::DebrisRender).group), "debris");
}

// Debris runs when Material picks a material and Debris is above 0.001: the main pass then draws at
// the render size into the debris input target, no blit, and the three debris passes follow, the
// last of them at the host viewport.
TEST(FramePlanning, DebrisRedirectsTheMainPassAndSkipsTheBlit) {
    const std::string before =
        "input stabilisation, mask field, horizontal blur, vertical blur, field smoothing, motion, physics gradient, "
        "frame clock, "
        "physics, inertia low-pass, pre";
    const std::string debrisPasses = ", main, debris simulation, debris atlas, debris render";
    struct Case {
        const char* name;
        float material, debris, renderScale;
        bool debrisAvailable;
        std::string passes;
        fx::MainDestination destination;
        fx::Resource mainWrites;
        Size mainTarget;
        int row;
    };
    using D = fx::MainDestination;
    using R = fx::Resource;
    const Case cases[] = {
        {"Solid at Debris 1",
         3.f,
         1.f,
         1.f,
         true,
         before + debrisPasses,
         D::DebrisInput,
         R::DebrisInput,
         {1280, 720},
         1},
        {"Material None",
         0.f,
         1.f,
         1.f,
         true,
         before + ", main",
         D::HostFramebuffer,
         R::HostFramebuffer,
         {1280, 720},
         0},
        {"Debris 0.001 is off",
         3.f,
         0.001f,
         1.f,
         true,
         before + ", main",
         D::HostFramebuffer,
         R::HostFramebuffer,
         {1280, 720},
         1},
        {"Debris just above 0.001 is on",
         3.f,
         0.0011f,
         1.f,
         true,
         before + debrisPasses,
         D::DebrisInput,
         R::DebrisInput,
         {1280, 720},
         1},
        {"Auto is the effect's default (Gas Fire)",
         1.f,
         0.35f,
         1.f,
         true,
         before + debrisPasses,
         D::DebrisInput,
         R::DebrisInput,
         {1280, 720},
         5},
        {"Digital", 11.f, 0.35f, 1.f, true, before + debrisPasses, D::DebrisInput, R::DebrisInput, {1280, 720}, 9},
        {"50% render with debris: no blit, the main pass at the render size",
         3.f,
         1.f,
         3.f,
         true,
         before + debrisPasses,
         D::DebrisInput,
         R::DebrisInput,
         {640, 360},
         1},
        {"50% render without debris blits",
         0.f,
         1.f,
         3.f,
         true,
         before + ", main, blit",
         D::ScaledTarget,
         R::ScaledMain,
         {640, 360},
         0},
        {"debris programs failed to compile",
         3.f,
         1.f,
         1.f,
         false,
         before + ", main",
         D::HostFramebuffer,
         R::HostFramebuffer,
         {1280, 720},
         1},
        {"failed programs at 50%: the usual scaled target",
         3.f,
         1.f,
         3.f,
         false,
         before + ", main, blit",
         D::ScaledTarget,
         R::ScaledMain,
         {640, 360},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInputs in = nimbraFrame(1280, 720);
        in.switches.defaultDebrisMaterial = 5;
        in.values.material = c.material;
        in.values.debris = c.debris;
        in.values.renderScale = c.renderScale;
        in.values.collide = 0.25f;
        in.values.ground = 0.5f;
        in.debrisAvailable = c.debrisAvailable;
        const FramePlan plan = fx::planFrame(in);
        EXPECT_EQ(passNames(plan), c.passes);
        EXPECT_EQ(plan.destination, c.destination);
        EXPECT_EQ(plan.passes[plan.indexOf(Pass::Main)].writes, c.mainWrites);
        EXPECT_EQ(plan.targetOf(Pass::Main), c.mainTarget);
        EXPECT_EQ(plan.debris.on, c.destination == D::DebrisInput);
        if (plan.debris.on) {
            EXPECT_EQ(plan.debris.materialRow, c.row);
            EXPECT_FLOAT_EQ(plan.debris.amount, c.debris);
            EXPECT_FLOAT_EQ(plan.debris.collide, 0.25f);
            EXPECT_FLOAT_EQ(plan.debris.ground, 0.5f);
            EXPECT_EQ(plan.targetOf(Pass::DebrisSimulation), (Size{96, 1}));
            EXPECT_EQ(plan.targetOf(Pass::DebrisAtlas), (Size{384, 256}));
            EXPECT_EQ(plan.targetOf(Pass::DebrisRender), (Size{1280, 720})) << "the host viewport";
        }
        const char* unsatisfied = fx::unsatisfiedRead(plan);
        EXPECT_EQ(unsatisfied, nullptr) << unsatisfied;

        // When the debris targets cannot be had, the frame is planned without debris; everything
        // before its main pass is the same.
        FrameInputs off = in;
        off.debrisAvailable = false;
        const FramePlan fallback = fx::planFrame(off);
        ASSERT_EQ(fallback.indexOf(Pass::Main), plan.indexOf(Pass::Main));
        for (std::size_t i = 0; i < fallback.indexOf(Pass::Main); ++i) {
            EXPECT_EQ(fallback.passes[i].pass, plan.passes[i].pass) << i;
            EXPECT_EQ(fallback.passes[i].target, plan.passes[i].target) << i;
        }
        EXPECT_FALSE(fallback.runs(Pass::DebrisSimulation));
    }
}

// The debris passes read the motion field where the motion pass runs and the mask field again where
// it does not; either way every read is satisfied. Without the simulation the atlas pass reads a
// state nothing wrote; without the atlas pass, the render pass would read an atlas nothing wrote.
TEST(FramePlanning, DebrisReadsAreSatisfiedWithAndWithoutMotion) {
    FrameInputs in = nimbraFrame(640, 360);
    in.values.material = 4.f;
    in.values.debris = 0.5f;
    in.switches.frameworkMotion = false;
    FramePlan plan = fx::planFrame(in);
    ASSERT_TRUE(plan.runs(Pass::DebrisSimulation));
    ASSERT_FALSE(plan.runs(Pass::Motion));
    EXPECT_EQ(fx::unsatisfiedRead(plan), nullptr);

    auto without = [](FramePlan p, Pass pass) {
        std::size_t kept = 0;
        for (const fx::PlannedPass& planned : p)
            if (planned.pass != pass) p.passes[kept++] = planned;
        p.passCount = kept;
        return p;
    };
    EXPECT_STREQ(fx::unsatisfiedRead(without(plan, Pass::DebrisSimulation)), "debris atlas");
    EXPECT_STREQ(fx::unsatisfiedRead(without(plan, Pass::DebrisAtlas)), "debris render");
    EXPECT_STREQ(fx::unsatisfiedRead(without(plan, Pass::Main)), "debris simulation");
}

TEST(FramePlanning, AReadOfSomethingNothingWroteIsFound) {
    FramePlan plan = fx::planFrame(nimbraFrame(1280, 720));
    ASSERT_EQ(fx::unsatisfiedRead(plan), nullptr);
    // A blit after a main pass that drew into the host framebuffer reads a scaled target nobody drew.
    plan.passes[plan.passCount++] = fx::PlannedPass{Pass::Blit, fx::Resource::HostFramebuffer, {1280, 720}};
    EXPECT_STREQ(fx::unsatisfiedRead(plan), "blit");
    // Smoothing without the blurs before it reads scratch A before anything wrote it.
    FramePlan shuffled;
    shuffled.passes[shuffled.passCount++] = fx::PlannedPass{Pass::FieldSmoothing, fx::Resource::MaskField, {480, 270}};
    EXPECT_STREQ(fx::unsatisfiedRead(shuffled), "field smoothing");
    // Physics before the frame clock would step with last frame's interval.
    FramePlan early = fx::planFrame(nimbraFrame(1280, 720));
    for (std::size_t i = 0; i + 1 < early.passCount; ++i)
        if (early.passes[i].pass == Pass::FrameClock) std::swap(early.passes[i], early.passes[i + 1]);
    EXPECT_STREQ(fx::unsatisfiedRead(early), "physics");
    // Physics without the gradient pass reads window terms no pass drew this frame.
    FramePlan noGradient = fx::planFrame(nimbraFrame(1280, 720));
    std::size_t gradientKept = 0;
    for (const fx::PlannedPass& p : noGradient)
        if (p.pass != Pass::PhysicsGradient) noGradient.passes[gradientKept++] = p;
    ASSERT_EQ(gradientKept + 1, noGradient.passCount);
    noGradient.passCount = gradientKept;
    EXPECT_STREQ(fx::unsatisfiedRead(noGradient), "physics");
    // A reveal without the stabilisation pass has no current or previous stabilised input.
    FrameInputs motion = nimbraFrame(1280, 720);
    motion.values.motionMode = 1.f;
    FramePlan reveal = fx::planFrame(motion);
    ASSERT_EQ(reveal.passes[0].pass, Pass::Stabilise);
    std::swap(reveal.passes[0], reveal.passes[1]);
    EXPECT_STREQ(fx::unsatisfiedRead(reveal), "reveal");
    // Without the physics pass, the gradient reads a spring state no pass keeps, and without the
    // gradient pass too, the inertia low-pass reads a physics field no pass keeps.
    FrameInputs large = nimbraFrame(3840, 2160);
    FramePlan noPhysics = fx::planFrame(large);
    ASSERT_TRUE(noPhysics.runs(Pass::InertiaLowPass));
    std::size_t kept = 0;
    for (const fx::PlannedPass& p : noPhysics)
        if (p.pass != Pass::Physics) noPhysics.passes[kept++] = p;
    noPhysics.passCount = kept;
    EXPECT_STREQ(fx::unsatisfiedRead(noPhysics), "physics gradient");
    kept = 0;
    for (const fx::PlannedPass& p : noPhysics)
        if (p.pass != Pass::PhysicsGradient) noPhysics.passes[kept++] = p;
    noPhysics.passCount = kept;
    EXPECT_STREQ(fx::unsatisfiedRead(noPhysics), "inertia low-pass");
}

TEST(FramePlanning, ValuesThePassesUse) {
    FrameInputs in = nimbraFrame(1280, 720);
    in.previousDt = 1.f / 30.f;
    in.values.edgeSmooth = 0.5f;
    in.values.maskSource = 1.f;
    FramePlan plan = fx::planFrame(in);
    EXPECT_EQ(plan.maskMode, 1);
    const double edge = std::pow(0.45, 60.0 * static_cast<double>(1.f / 30.f));
    EXPECT_DOUBLE_EQ(plan.edgeFactor, edge) << "(0.9 x Edge_Smooth) to the power 60 x the previous interval";
    EXPECT_FLOAT_EQ(plan.stabilisationAmin, static_cast<float>(1.0 - edge));
    EXPECT_FLOAT_EQ(plan.smoothingAmin, plan.stabilisationAmin);
    EXPECT_DOUBLE_EQ(plan.echoDelay, static_cast<double>(0.1f))
        << "the effect's default delay without a Delay parameter";
    in.values.edgeSmooth = 0.f;
    in.values.scope = 0.f;
    plan = fx::planFrame(in);
    EXPECT_EQ(plan.maskMode, 2) << "Full Frame";
    EXPECT_FLOAT_EQ(plan.smoothingAmin, 1.f) << "no smoothing at Edge_Smooth 0";
    in.values.hasDelay = true;
    in.values.delay = 0.f;
    EXPECT_DOUBLE_EQ(fx::planFrame(in).echoDelay, 0.02) << "at least 0.02 s";
}

}  // namespace

namespace {

// Every record's reads that bind a sampler name a uniform of its program, on a unit of its own; the
// shared fields' units are distinct. (A read on a unit another read of the pass uses, or a sampler
// the program does not list, would bind the wrong texture or none.)
TEST(PassRecords, SamplersAreUniformsOfTheirProgramOnUnitsOfTheirOwn) {
    EXPECT_EQ(fx::unitClash(), nullptr) << fx::unitClash();
    for (const fx::PassRecord& record : fx::passRecords()) {
        for (const fx::PassRead& read : record.reads) {
            if (read.sampler == nullptr) continue;
            EXPECT_TRUE(record.hasProgram()) << record.name;
            bool named = false;
            for (const char* uniform : record.uniforms) named = named || std::string(uniform) == read.sampler;
            EXPECT_TRUE(named) << record.name << " reads " << read.sampler << " that its program does not name";
            EXPECT_NE(read.unit, fx::PassRead::kNoUnit) << record.name;
        }
        EXPECT_FALSE(record.writes.empty()) << record.name;
        EXPECT_NE(record.draw, nullptr) << record.name;
        EXPECT_NE(record.runs, nullptr) << record.name;
        EXPECT_NE(record.size, nullptr) << record.name;
    }
    for (std::size_t i = 0; i < fx::kResourceCount; ++i)
        EXPECT_EQ(static_cast<std::size_t>(fx::resourceRecords()[i].resource), i) << fx::resourceRecords()[i].name;
}

// The tile grid of a pre target covers every texel: whole tiles, and one more row or column for a
// remainder, at least one tile.
TEST(FramePlanning, PreTileGridCoversThePreTarget) {
    EXPECT_EQ(fx::tileGrid({1280, 720}), (Size{20, 12}));
    EXPECT_EQ(fx::tileGrid({1281, 704}), (Size{21, 11}));
    EXPECT_EQ(fx::tileGrid({8, 8}), (Size{1, 1}));
    EXPECT_EQ(fx::tileGrid({0, 0}), (Size{1, 1}));
}

// A tiled pre pass runs its tile bound just before it, one texel per tile of the pre target; an
// effect without tiles runs the pre pass alone.
// The field max pyramid the bounds read runs in every frame with a tile bound, before them, at
// half the field's size (rounded up), and in no other frame.
TEST(FramePlanning, TheTileBoundRunsBeforeATiledPrePass) {
    FrameInputs in = nimbraFrame(1920, 1080);
    in.switches.mainTiles = false;
    EXPECT_FALSE(fx::planFrame(in).runs(Pass::PreTiles));
    EXPECT_FALSE(fx::planFrame(in).runs(Pass::FieldMaxPyramid)) << "no tile bound, no pyramid";
    in.switches.preTiles = true;
    const FramePlan plan = fx::planFrame(in);
    ASSERT_TRUE(plan.runs(Pass::PreTiles));
    EXPECT_EQ(plan.indexOf(Pass::PreTiles) + 1, plan.indexOf(Pass::Pre));
    EXPECT_EQ(plan.targetOf(Pass::PreTiles), fx::tileGrid(plan.targetOf(Pass::Pre)));
    ASSERT_TRUE(plan.runs(Pass::FieldMaxPyramid));
    EXPECT_LT(plan.indexOf(Pass::FieldMaxPyramid), plan.indexOf(Pass::PreTiles));
    EXPECT_EQ(plan.targetOf(Pass::FieldMaxPyramid),
              (fx::Size{(plan.field.width + 1) / 2, (plan.field.height + 1) / 2}));
    EXPECT_EQ(fx::unsatisfiedRead(plan), nullptr);
    in.switches.preOn = false;
    EXPECT_FALSE(fx::planFrame(in).runs(Pass::PreTiles)) << "no pre pass, no tile bound";
    EXPECT_FALSE(fx::planFrame(in).runs(Pass::FieldMaxPyramid));
    in.switches.mainTiles = true;
    const FramePlan mainOnly = fx::planFrame(in);
    ASSERT_TRUE(mainOnly.runs(Pass::MainTiles)) << "the defaults allow the main pass in tiles";
    ASSERT_TRUE(mainOnly.runs(Pass::FieldMaxPyramid));
    EXPECT_LT(mainOnly.indexOf(Pass::FieldMaxPyramid), mainOnly.indexOf(Pass::MainTiles));
}

// The main pass is drawn in tiles only where nothing after the body can paint over a transparent
// result, and where the mask field's sub-samples lie at most two input texels apart (an input of at
// most four texels per field texel each way).
TEST(FramePlanning, TheMainPassIsTiledOnlyWhereItsBoundHolds) {
    struct Case {
        const char* name;
        bool mainTiles, brand;
        fx::MainSteps active;
        int inputWidth, inputHeight;
        bool allowed;
    };
    const Size field{480, 270};
    const Case cases[] = {
        {"inertia on, input the field's size", true, false, fx::kStepInertia, 480, 270, true},
        {"no step, 1920 x 1080 input: sub-samples two texels apart", true, false, 0, 1920, 1080, true},
        {"an input one texel too wide", true, false, 0, 1921, 1080, false},
        {"an input one texel too high", true, false, 0, 1920, 1081, false},
        {"the effect has no bound", false, false, 0, 480, 270, false},
        {"the 3D finish on", true, false, fx::kStepInertia | fx::kStep3D, 480, 270, false},
        {"the motion reveal on", true, false, fx::kStepReveal, 480, 270, false},
        {"the brand mark", true, true, 0, 480, 270, false},
    };
    for (const Case& c : cases) {
        fx::FrameworkSwitches sw;
        sw.mainTiles = c.mainTiles;
        sw.brand = c.brand;
        EXPECT_EQ(fx::mainTilesAllowed(sw, c.active, field, c.inputWidth, c.inputHeight), c.allowed) << c.name;
    }
}

// The main tile bound runs just before the main pass, one texel per tile of what the main pass
// draws into: the host viewport, or the smaller render target of a scaled frame.
TEST(FramePlanning, TheMainTileBoundRunsBeforeTheMainPassAtItsTargetsTiles) {
    FrameInputs in = nimbraFrame(1920, 1080);
    EXPECT_FALSE(fx::planFrame(in).runs(Pass::MainTiles)) << "an effect without a main bound";
    in.switches.mainTiles = true;
    for (const float renderScale : {1.f, 3.f}) {  // Full, 50 %
        in.values.renderScale = renderScale;
        const FramePlan plan = fx::planFrame(in);
        ASSERT_TRUE(plan.runs(Pass::MainTiles)) << renderScale;
        EXPECT_EQ(plan.indexOf(Pass::MainTiles) + 1, plan.indexOf(Pass::Main));
        EXPECT_EQ(plan.targetOf(Pass::MainTiles), fx::tileGrid(plan.targetOf(Pass::Main))) << renderScale;
        EXPECT_EQ(fx::unsatisfiedRead(plan), nullptr);
    }
    EXPECT_EQ(fx::planFrame(in).targetOf(Pass::Main), (Size{960, 540}));
    in.switches.make3D = true;
    in.values.hasStudio3D = true;
    in.values.studio3D = 0.5f;
    EXPECT_FALSE(fx::planFrame(in).runs(Pass::MainTiles)) << "the 3D finish paints over transparency";
}

// The pre pass binds its tile bound beside the shared fields its program reads: on a unit none of
// them uses.
TEST(PassRecords, ThePreTileBoundUnitIsNoSharedFieldsUnit) {
    const fx::PassRecord& pre = fx::describe(Pass::Pre);
    ASSERT_EQ(pre.reads.size(), 1u);
    EXPECT_EQ(pre.reads.front().resource, fx::Resource::PreTileBound);
    for (const fx::ResourceRecord& resource : fx::resourceRecords()) {
        if (resource.shared.sampler == nullptr) continue;
        EXPECT_NE(resource.shared.unit, pre.reads.front().unit) << resource.name;
    }
}

// Every resource the executor keeps has a pass that writes it, whose size it is made at.
TEST(PassRecords, EveryKeptResourceHasAWriter) {
    for (const fx::ResourceRecord& resource : fx::resourceRecords()) {
        if (resource.kind == fx::TargetKind::None || resource.kind == fx::TargetKind::Own) continue;
        EXPECT_NE(fx::writerOf(resource.resource), Pass::Count) << resource.name;
        EXPECT_NE(resource.format, 0u) << resource.name;
    }
}

}  // namespace
