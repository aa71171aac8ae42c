/*
 * Gathers every complete fragment source under test and defines the test effect that supplies most
 * of them. allAssembledSources first checks that Nimbra really has a pre pass, a tiled pre pass
 * and its main variants, then adds its sources. It then builds one AssembledTestEffect per
 * configuration, checks that its main source opens with the expected defines, and adds that
 * effect's sources. addEffectSources names each source after the effect and its pass, so a failure
 * can point to it.
 */
#include "shader/AssembledSources.h"

#include <gtest/gtest.h>

#include <sstream>

#include "effects/nimbra/Nimbra.h"
#include "framework/EffectPreamble.h"

namespace qivtest {

const char* const kAssembledTestBody =
    "// A test effect: noise drawn ahead, a slow memory of the mask, the picture with both on top.\n"
    "vec4 fxPre(vec2 uv) {\n"
    "  return vec4(vnoise(uv * 8.0), fbm2(uv * 3.0), snoise(vec3(uv, time)), 1.0);\n"
    "}\n"
    "vec4 fxState(vec2 uv) {\n"
    "  vec4 last = stateAt(uv);\n"
    "  return mix(last, vec4(maskAt(uv)), 0.1);\n"
    "}\n"
    "void main() {\n"
    "  vec2 uv = i_uv / maxUV;\n"
    "  float g = pow(preAt(uv).r, 2.0) * Glow * stateAt(uv).r;\n"
    "  vec2 dir = normalize(fieldGrad(uv, 2));\n"
    "  fragColor = safePM(over(vec4(vec3(g) * 0.5 * (1.0 + dir.x), g), srcPM(uv)));\n"
    "}\n";

// Glow is always registered, and Motion_Sens only with ownMotion. So the parameter list handed to
// completeFragmentSource differs between configurations.
AssembledTestEffect::AssembledTestEffect(const std::string& body, const AssembledEffectOptions& options) {
    parameters().addRange("Glow", 0.5f, 0.f, 1.f);
    if (options.ownMotion) parameters().addRange("Motion_Sens", 0.5f, 0.f, 1.f);
    EnableState();
    EnablePre();
    if (options.brand) EnableBrand();
    Setup(body, options.make3D, 3, 0);
}

std::vector<AssembledConfiguration> assembledConfigurations() {
    // The same body doing its own inertia (it reads the body velocity), which switches generic
    // inertia off.
    const std::string ownInertiaBody =
        std::string(kAssembledTestBody) + "vec2 bodyDrift(vec2 uv) { return bodyVelP(uv); }\n";
    // Options are {make3D, brand, ownMotion} in field order. The first configuration turns every
    // define on. The other two use ownInertiaBody, which turns generic inertia off, so each define
    // appears as both 1 and 0 across the set.
    return {
        {"test effect, every feature",
         kAssembledTestBody,
         {true, true, false},
         "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 1\n"},
        {"test effect, no feature",
         ownInertiaBody,
         {false, false, true},
         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"},
        {"test effect, 3D with its own motion and inertia",
         ownInertiaBody,
         {true, false, true},
         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"},
    };
}

namespace {

void addEffectSources(std::vector<CompleteSource>& out, const std::string& name, const fx::FXBase& effect) {
    out.push_back({name + " main", fx::completeFragmentSource(effect.mainSource(), effect.parameters())});
    // The variant's name lists the steps it leaves out: the effect's compiled steps with the
    // variant's own steps masked away.
    for (const fx::MainVariantText& variant : effect.mainVariantSources())
        out.push_back(
            {name + " main without " + fx::describeSteps(fx::compiledSteps(effect.switches()) & ~variant.steps),
             fx::completeFragmentSource(variant.text, effect.parameters())});
    // An empty pre, tiled-pre or state source means the effect has no such pass, so nothing is
    // added for it.
    if (!effect.preSource().empty())
        out.push_back({name + " pre", fx::completeFragmentSource(effect.preSource(), effect.parameters())});
    if (!effect.preTilesSource().empty())
        out.push_back(
            {name + " pre tile bound", fx::completeFragmentSource(effect.preTilesSource(), effect.parameters())});
    if (!effect.stateSource().empty())
        out.push_back({name + " state", fx::completeFragmentSource(effect.stateSource(), effect.parameters())});
}

}  // namespace

std::vector<CompleteSource> allAssembledSources() {
    std::vector<CompleteSource> sources;
    nimbra::Nimbra nimbraEffect;
    EXPECT_FALSE(nimbraEffect.preSource().empty()) << "Nimbra draws a pre pass";
    EXPECT_FALSE(nimbraEffect.preTilesSource().empty()) << "in tiles";
    // Three steps give 2^3 = 8 subsets; leaving out the full set, which is the main source itself,
    // gives 7.
    EXPECT_EQ(nimbraEffect.mainVariantSources().size(), 7u) << "a variant for each set of its three steps but all";
    addEffectSources(sources, "Nimbra", nimbraEffect);
    for (const AssembledConfiguration& c : assembledConfigurations()) {
        AssembledTestEffect effect(c.body, c.options);
        // rfind with position 0 only matches at the start, so this tests that the source starts
        // with the define block.
        EXPECT_EQ(effect.mainSource().rfind(c.defines, 0), 0u) << c.name << ": the main source starts otherwise";
        EXPECT_FALSE(effect.preSource().empty()) << c.name;
        EXPECT_FALSE(effect.stateSource().empty()) << c.name;
        addEffectSources(sources, c.name, effect);
    }
    return sources;
}

std::string numberedSource(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream out;
    int n = 0;
    // Numbering starts at 1, and every line ends with a newline, including a last line that had
    // none.
    for (std::string line; std::getline(in, line);) out << ++n << ": " << line << "\n";
    return out.str();
}

}  // namespace qivtest
