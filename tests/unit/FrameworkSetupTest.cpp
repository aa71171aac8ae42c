// What the framework's setup call declares and derives, for Nimbra and for small test effects.
#include "effects/nimbra/Nimbra.h"
#include "framework/FXBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TestEffect : public fx::FXBase {
public:
    TestEffect(std::vector<std::string> ownRanges, const std::string& body, bool make3D, int debrisMaterial,
               int defaultsKind) {
        for (const std::string& name : ownRanges) parameters().addRange(name, 0.5f, 0.f, 1.f);
        Setup(body, make3D, debrisMaterial, defaultsKind);
    }
};

std::vector<std::string> names(const fx::FXBase& effect) {
    std::vector<std::string> result;
    for (const auto& p : effect.parameters().all()) result.push_back(p.name);
    return result;
}

const std::vector<std::string> kFrameworkTail = {"Debris",  "Collide", "Ground",      "Material", "Edge_Smooth",
                                                 "Inertia", "Scope",   "Mask_Source", "Luma_Key", "Render_Scale"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameworkSetup, ParameterBlockDependsOnTheEffect) {
    struct Case {
        const char* name;
        std::vector<std::string> own;
        bool make3D;
        std::vector<std::string> expected;
        bool frameworkMotion;
    };
    const std::vector<std::string> motion = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
    const Case cases[] = {
        {"plain effect with 3D",
         {"Amount"},
         true,
         join(join(join({"Amount"}, motion), {"Studio_3D"}), kFrameworkTail),
         true},
        {"own Motion_Sens: no framework motion, Studio_3D follows the effect's own",
         {"Amount", "Motion_Sens"},
         true,
         join({"Amount", "Motion_Sens", "Studio_3D"}, kFrameworkTail),
         false},
        {"no 3D: Debris follows the motion block",
         {"Amount"},
         false,
         join(join({"Amount"}, motion), kFrameworkTail),
         true},
        {"a name merely containing Motion_Sens does not count",
         {"Motion_Sensitivity"},
         false,
         join(join({"Motion_Sensitivity"}, motion), kFrameworkTail),
         true},
    };
    for (const Case& c : cases) {
        TestEffect effect(c.own, "void main() { fragColor = vec4(0.0); }", c.make3D, 0, 0);
        EXPECT_EQ(names(effect), c.expected) << c.name;
        EXPECT_EQ(effect.switches().frameworkMotion, c.frameworkMotion) << c.name;
        for (const auto& p : effect.parameters().all()) {
            std::string spaced = p.name;
            for (char& ch : spaced) ch = ch == '_' ? ' ' : ch;
            EXPECT_EQ(p.displayName, spaced) << c.name;
        }
    }
}

TEST(FrameworkSetup, DefaultsKindChoosesScopeAndMaskSourceDefaults) {
    struct Case {
        int kind;
        float scope;
        float maskSource;
    };
    const Case cases[] = {{0, 1.f, 0.f}, {1, 1.f, 1.f}, {2, 0.f, 0.f}, {7, 1.f, 0.f}};
    for (const Case& c : cases) {
        TestEffect effect({}, "void main() {}", true, 0, c.kind);
        const auto& p = effect.parameters();
        EXPECT_FLOAT_EQ(p.at(static_cast<std::uint32_t>(p.indexOf("Scope")))->defaultValue, c.scope)
            << "kind " << c.kind;
        EXPECT_FLOAT_EQ(p.at(static_cast<std::uint32_t>(p.indexOf("Mask_Source")))->defaultValue, c.maskSource)
            << "kind " << c.kind;
    }
}

TEST(FrameworkSetup, DerivesInertiaAndDebrisSwitchesFromItsArguments) {
    struct Case {
        const char* name;
        const char* body;
        int material;
        bool genericInertia;
        int storedMaterial;
    };
    const Case cases[] = {
        {"neither word", "void main() { fragColor = vec4(1.0); }", 5, true, 5},
        {"inertia only in a comment", "// follows inertia\nvoid main() {}", 3, false, 3},
        {"bodyVel used", "void main() { vec2 v = bodyVel(vec2(0.5)); }", 0, false, 0},
        {"case matters", "// Inertia\nvoid main() {}", 9, true, 9},
        {"material below range clamps", "void main() {}", -4, true, 0},
        {"material above range clamps", "void main() {}", 12, true, 9},
    };
    for (const Case& c : cases) {
        TestEffect effect({}, c.body, true, c.material, 0);
        EXPECT_EQ(effect.switches().genericInertia, c.genericInertia) << c.name;
        EXPECT_EQ(effect.switches().defaultDebrisMaterial, c.storedMaterial) << c.name;
    }
}

TEST(FrameworkSetup, NimbraConfiguresTheFramework) {
    nimbra::Nimbra effect;
    const fx::FrameworkSwitches& s = effect.switches();
    EXPECT_TRUE(s.preOn);
    EXPECT_FLOAT_EQ(s.preScale, 0.5f);
    EXPECT_DOUBLE_EQ(s.prePixelBudget, 2073600.0);
    EXPECT_EQ(s.preFixedWidth, 0);
    EXPECT_FALSE(s.stateOn);
    EXPECT_EQ(s.echoCount, 0);
    EXPECT_FALSE(s.brand);
    EXPECT_TRUE(s.make3D);
    EXPECT_EQ(s.defaultDebrisMaterial, 5);
    EXPECT_EQ(s.defaultsKind, 0);
    EXPECT_TRUE(s.frameworkMotion);
    EXPECT_TRUE(s.genericInertia);
    EXPECT_EQ(effect.parameters().size(), 23u);
}

}  // namespace
