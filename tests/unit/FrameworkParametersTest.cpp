// The framework's parameter block as declared for each kind of effect, and where each of its values
// lands when a frame reads them.
#include "framework/FrameworkParameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fx::FrameworkValues;

// When a parameter belongs to the block.
enum class Only { Always, FrameworkMotion, Make3D };

struct ExpectedParameter {
    const char* name;
    const char* display;
    bool option;
    float defaultValue;
    float minimum;
    float maximum;
    std::vector<std::string> labels;
    Only only;
};

// The block in its order. Scope's and Mask_Source's defaults here are those of defaultsKind 0.
const std::vector<ExpectedParameter>& expectedBlock() {
    static const std::vector<ExpectedParameter> block = {
        {"Motion_Mode", "Motion Mode", true, 0, 0, 1, {"No Motion", "Motion"}, Only::FrameworkMotion},
        {"Motion", "Motion", false, 1.0f, 0, 1, {}, Only::FrameworkMotion},
        {"Motion_Sens", "Motion Sens", false, 0.6f, 0, 1, {}, Only::FrameworkMotion},
        {"Motion_Decay", "Motion Decay", false, 0.92f, 0, 0.99f, {}, Only::FrameworkMotion},
        {"Studio_3D", "Studio 3D", false, 0.0f, 0, 1, {}, Only::Make3D},
        {"Debris", "Debris", false, 0.35f, 0, 1, {}, Only::Always},
        {"Collide", "Collide", false, 1.0f, 0, 1, {}, Only::Always},
        {"Ground", "Ground", false, 1.0f, 0, 1, {}, Only::Always},
        {"Material",
         "Material",
         true,
         0,
         0,
         11,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"},
         Only::Always},
        {"Edge_Smooth", "Edge Smooth", false, 0.8f, 0, 1, {}, Only::Always},
        {"Inertia", "Inertia", false, 1.0f, 0, 2, {}, Only::Always},
        {"Scope", "Scope", true, 1, 0, 1, {"Full Frame", "Person"}, Only::Always},
        {"Mask_Source", "Mask Source", true, 0, 0, 1, {"Alpha (QivAlpha)", "Luma Key"}, Only::Always},
        {"Luma_Key", "Luma Key", false, 0.12f, 0, 1, {}, Only::Always},
        {"Render_Scale", "Render Scale", true, 0, 0, 3, {"Auto", "Full", "75%", "50%"}, Only::Always},
    };
    return block;
}

TEST(FrameworkParameters, DeclaresTheWholeBlockForEveryKindOfEffect) {
    struct KindDefaults {
        int defaultsKind;
        float scope;
        float maskSource;
    };
    const KindDefaults kinds[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}, {7, 1, 0}};

    for (bool make3D : {false, true}) {
        for (bool ownMotionSens : {false, true}) {
            for (const KindDefaults& kind : kinds) {
                SCOPED_TRACE(testing::Message() << "make3D " << make3D << ", own Motion_Sens " << ownMotionSens
                                                << ", defaultsKind " << kind.defaultsKind);
                ffgl::ParameterSet set;
                const std::string own = ownMotionSens ? "Motion_Sens" : "Amount";
                set.addRange(own, 0.5f, 0.f, 1.f);
                fx::FrameworkParameterOptions options;
                options.make3D = make3D;
                options.defaultsKind = kind.defaultsKind;
                const fx::FrameworkParameterResult result = fx::declareFrameworkParameters(set, options);
                EXPECT_EQ(result.frameworkMotion, !ownMotionSens);

                std::vector<ExpectedParameter> expected;
                for (ExpectedParameter p : expectedBlock()) {
                    if (p.only == Only::FrameworkMotion && ownMotionSens) continue;
                    if (p.only == Only::Make3D && !make3D) continue;
                    if (std::string(p.name) == "Scope") p.defaultValue = kind.scope;
                    if (std::string(p.name) == "Mask_Source") p.defaultValue = kind.maskSource;
                    expected.push_back(p);
                }

                ASSERT_EQ(set.size(), expected.size() + 1);
                EXPECT_EQ(set.at(0)->name, own);
                EXPECT_EQ(set.at(0)->displayName, ownMotionSens ? "Motion Sens" : "Amount");
                for (std::uint32_t i = 0; i < expected.size(); ++i) {
                    const ExpectedParameter& e = expected[i];
                    const ffgl::Parameter& p = *set.at(i + 1);
                    SCOPED_TRACE(e.name);
                    EXPECT_EQ(p.name, e.name);
                    EXPECT_EQ(p.displayName, e.display);
                    EXPECT_EQ(p.kind, e.option ? ffgl::ParameterKind::Option : ffgl::ParameterKind::Range);
                    EXPECT_FLOAT_EQ(p.defaultValue, e.defaultValue);
                    EXPECT_FLOAT_EQ(p.value, e.defaultValue);
                    EXPECT_FLOAT_EQ(p.minimum, e.minimum);
                    EXPECT_FLOAT_EQ(p.maximum, e.maximum);
                    EXPECT_EQ(p.labels, e.labels);
                }
            }
        }
    }
}

// Where each parameter's value must land, and a value unlike its default to send it.
struct Destination {
    const char* name;
    float FrameworkValues::*member;
    bool FrameworkValues::*has;  // null for parameters every effect has
    float sent;
};

const std::vector<Destination>& destinations() {
    static const std::vector<Destination> rows = {
        {"Motion_Mode", &FrameworkValues::motionMode, &FrameworkValues::hasMotion, 1},
        {"Motion", &FrameworkValues::motion, &FrameworkValues::hasMotion, 0.25f},
        {"Motion_Sens", &FrameworkValues::motionSens, nullptr, 0.3f},
        {"Motion_Decay", &FrameworkValues::motionDecay, nullptr, 0.5f},
        {"Studio_3D", &FrameworkValues::studio3D, &FrameworkValues::hasStudio3D, 0.7f},
        {"Debris", &FrameworkValues::debris, nullptr, 0.9f},
        {"Collide", &FrameworkValues::collide, nullptr, 0.2f},
        {"Ground", &FrameworkValues::ground, nullptr, 0.4f},
        {"Material", &FrameworkValues::material, nullptr, 7},
        {"Edge_Smooth", &FrameworkValues::edgeSmooth, nullptr, 0.1f},
        {"Inertia", &FrameworkValues::inertia, nullptr, 1.5f},
        {"Scope", &FrameworkValues::scope, nullptr, 0},
        {"Mask_Source", &FrameworkValues::maskSource, nullptr, 1},
        {"Luma_Key", &FrameworkValues::lumaKey, nullptr, 0.6f},
        {"Render_Scale", &FrameworkValues::renderScale, &FrameworkValues::hasRenderScale, 3},
        {"Delay", &FrameworkValues::delay, &FrameworkValues::hasDelay, 0.5f},
    };
    return rows;
}

const std::vector<bool FrameworkValues::*>& hasFlags() {
    static const std::vector<bool FrameworkValues::*> flags = {
        &FrameworkValues::hasMotion, &FrameworkValues::hasStudio3D, &FrameworkValues::hasRenderScale,
        &FrameworkValues::hasDelay};
    return flags;
}

// Every parameter read: the effect's own Delay (the framework reads it but never declares it) and
// the framework block with 3D.
ffgl::ParameterSet fullSet() {
    ffgl::ParameterSet set;
    set.addRange("Delay", 0.1f, 0.f, 1.f);
    fx::FrameworkParameterOptions options;
    options.make3D = true;
    fx::declareFrameworkParameters(set, options);
    return set;
}

fx::FrameworkValues readAll(const ffgl::ParameterSet& set) {
    fx::FrameworkParameterIndices indices;
    indices.resolve(set);
    return indices.read(set);
}

ffgl::ParameterSet without(const ffgl::ParameterSet& full, const std::string& name) {
    ffgl::ParameterSet set;
    for (const ffgl::Parameter& p : full.all()) {
        if (p.name == name) continue;
        if (p.kind == ffgl::ParameterKind::Option)
            set.addOption(p.name, p.labels, static_cast<std::uint32_t>(p.defaultValue));
        else
            set.addRange(p.name, p.defaultValue, p.minimum, p.maximum);
    }
    return set;
}

TEST(FrameworkParameters, EachValueLandsInItsOwnMember) {
    const ffgl::ParameterSet full = fullSet();
    const FrameworkValues baseline = readAll(full);
    for (const Destination& d : destinations()) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(full.contains(d.name));
        EXPECT_FLOAT_EQ(baseline.*d.member, full.value(d.name));
        ASSERT_NE(d.sent, full.value(d.name)) << "the sent value must differ from the default";
    }
    for (bool FrameworkValues::*flag : hasFlags()) EXPECT_TRUE(baseline.*flag);

    // One parameter changed at a time: its member follows, every other member keeps its value.
    for (const Destination& changed : destinations()) {
        SCOPED_TRACE(changed.name);
        ffgl::ParameterSet set = full;
        ASSERT_TRUE(set.setFromHost(static_cast<std::uint32_t>(set.indexOf(changed.name)), changed.sent));
        const FrameworkValues values = readAll(set);
        for (const Destination& d : destinations()) {
            EXPECT_FLOAT_EQ(values.*d.member, &d == &changed ? changed.sent : baseline.*d.member) << d.name;
        }
    }
}

TEST(FrameworkParameters, AMissingParameterReadsNeutralAndClearsItsFlag) {
    const ffgl::ParameterSet full = fullSet();
    const FrameworkValues neutral;
    for (const Destination& missing : destinations()) {
        SCOPED_TRACE(missing.name);
        const ffgl::ParameterSet set = without(full, missing.name);
        const FrameworkValues values = readAll(set);
        EXPECT_FLOAT_EQ(values.*missing.member, neutral.*missing.member);
        for (bool FrameworkValues::*flag : hasFlags()) EXPECT_EQ(values.*flag, flag != missing.has);
        // The others still read from their parameters, found by name although their indices moved.
        for (const Destination& d : destinations()) {
            if (&d == &missing) continue;
            EXPECT_FLOAT_EQ(values.*d.member, set.value(d.name)) << d.name;
        }
    }
}

TEST(FrameworkParameters, ReadsNothingBeforeResolving) {
    const ffgl::ParameterSet full = fullSet();
    const FrameworkValues values = fx::FrameworkParameterIndices().read(full);
    const FrameworkValues neutral;
    for (const Destination& d : destinations()) EXPECT_FLOAT_EQ(values.*d.member, neutral.*d.member) << d.name;
    for (bool FrameworkValues::*flag : hasFlags()) EXPECT_FALSE(values.*flag);
}

// An effect with its own Motion_Sens gets no framework motion block, but its Motion_Sens is still
// what the motion stage reads.
TEST(FrameworkParameters, ReadsTheEffectsOwnMotionSens) {
    ffgl::ParameterSet set;
    set.addRange("Motion_Sens", 0.5f, 0.f, 1.f);
    ASSERT_FALSE(fx::declareFrameworkParameters(set, {}).frameworkMotion);
    ASSERT_TRUE(set.setFromHost(0, 0.75f));
    const FrameworkValues values = readAll(set);
    EXPECT_FLOAT_EQ(values.motionSens, 0.75f);
    EXPECT_FALSE(values.hasMotion);
    EXPECT_FALSE(values.hasStudio3D);
    EXPECT_FALSE(values.hasDelay);
    EXPECT_TRUE(values.hasRenderScale);
}

}  // namespace
