// The generic main on the GPU against CPU models: the inertia displacement (the main source
// assembled for a body that prints its displaced picture coordinate, drawn with an inertia field
// made here, so the low-passed spring displacement it applies is chosen by the test), the motion
// reveal's gate, and each specialised variant against the full program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/EffectPreamble.h"
#include "framework/ShaderAssembly.h"
#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

using qivtest::FloatTexture;
using qivtest::LinkedProgram;
using qivtest::ProbeCase;
using qivtest::Vec4;

constexpr int kWidth = 32, kHeight = 16;  // the drawn target: one case per pixel
constexpr GLuint kPhysUnit = 5, kRevealWideUnit = 14, kInertiaUnit = 15;
constexpr int kField = 16;  // inertia field texels a side

// The body prints its picture coordinate (i_uv, which the main source turns into the displaced
// fxUV), moved into 0..1 so the final guard keeps it.
const char* kBody = "void main() { fragColor = vec4(i_uv * 0.5 + 0.25, 0.0, 1.0); }\n";

std::string mainSource() {
    fx::AssemblyOptions options;
    options.genericInertia = true;
    const fx::AssembledSources sources = fx::assembleSources(kBody, options);
    ffgl::ParameterSet prefix;
    for (const std::string& name : qivtest::libraryParameters()) prefix.addRange(name, 0.f, 0.f, 2.f);
    return fx::completeFragmentSource(sources.main.text, prefix);
}

using Displacement = std::function<std::array<double, 2>(double u, double v)>;

struct Case {
    const char* name;
    float inertia;
    float maxU, maxV;
    float resX, resY;
    Displacement spring;  // inertiaField.rg at uv: the low-passed spring displacement
    bool linearField;     // the field varies: read with linear filtering, checked inside only
    bool fieldMade;       // fxInertiaPre 1: this frame has an inertia field
};

std::vector<float> fieldTexels(const Displacement& d) {
    std::vector<float> data;
    for (int j = 0; j < kField; ++j)
        for (int i = 0; i < kField; ++i) {
            const auto v = d((i + 0.5) / kField, (j + 0.5) / kField);
            data.insert(data.end(), {static_cast<float>(v[0]), static_cast<float>(v[1]), 0.f, 1.f});
        }
    return data;
}

double smoothstepM(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The displaced coordinate fxUV at picture position (u, v); `inside` is cleared when a tap leaves
// the part of the field where linear filtering reproduces a linear function.
std::array<double, 2> displacedModel(const Case& c, double u, double v, bool& inside) {
    const double iu = u * c.maxU, iv = v * c.maxV;
    if (c.inertia <= 0 || !c.fieldMade) return {iu, iv};
    const double lo = 0.5 / kField, hi = 1 - 0.5 / kField;
    if (u < lo || u > hi || v < lo || v > hi) inside = false;
    const auto d = c.spring(u, v);
    double dx = d[0], dy = d[1];
    const double dl = std::hypot(dx, dy);
    if (dl > 0.02) {
        dx *= 0.02 / dl;
        dy *= 0.02 / dl;
    }
    // The dead zone shrinks the capped length by 0.0015.
    const double capped = std::min(dl, 0.02);
    const double fade = capped > 0.0015 ? (capped - 0.0015) / capped : 0.0;
    return {iu - dx * fade * c.inertia * c.maxU, iv - dy * fade * c.inertia * c.maxV};
}

class GenericMainGLTest : public qivtest::GlTest {};

TEST_F(GenericMainGLTest, InertiaDisplacesThePictureCoordinateAgainstTheSpring) {
    auto constant = [](double x, double y) -> Displacement {
        return [x, y](double, double) { return std::array<double, 2>{x, y}; };
    };
    const Case table[] = {
        {"Inertia 0: no displacement", 0.f, 1, 1, kWidth, kHeight, constant(0.01, -0.006), false, true},
        {"a spring of 0.0117 at Inertia 1", 1.f, 1, 1, kWidth, kHeight, constant(0.01, -0.006), false, true},
        {"Inertia 2 in a padded texture", 2.f, 0.5f, 0.75f, kWidth, kHeight, constant(0.01, -0.006), false, true},
        {"a spring above 0.02 is cut to 0.02", 1.f, 1, 1, kWidth, kHeight, constant(0.03, 0.04), false, true},
        {"a spring inside the dead zone does nothing", 1.5f, 1, 1, kWidth, kHeight, constant(0.001, -0.0005), false,
         true},
        {"a spring on the dead zone's ramp", 1.f, 1, 1, kWidth, kHeight, constant(0.003, 0.0), false, true},
        {"a sloping field on a wide picture", 1.f, 1, 1, 64, 16,
         [](double u, double v) {
             return std::array<double, 2>{0.02 * u - 0.004, 0.012 * v - 0.003};
         },
         true, true},
        {"a sloping field in a padded texture", 0.5f, 0.75f, 1, 16, 64,
         [](double u, double v) {
             return std::array<double, 2>{-0.016 * v + 0.002, 0.01 * u + 0.004};
         },
         true, true},
        {"no inertia field this frame: nothing moves", 1.f, 1, 1, kWidth, kHeight, constant(0.01, -0.006), false,
         false},
    };
    LinkedProgram program(qivtest::effectVertexSource(), mainSource());
    ASSERT_TRUE(program.ok()) << program.log();
    const std::vector<ProbeCase> pixels(kWidth * kHeight);
    for (const Case& c : table) {
        FloatTexture inertia(kField, kField, fieldTexels(c.spring), c.linearField ? GL_LINEAR : GL_NEAREST);
        // A physics field whose own displacement differs: the main pass must not read it.
        FloatTexture phys(kField, kField, std::vector<float>(kField * kField * 4, 0.015f));
        std::string error;
        const std::vector<Vec4> got = qivtest::runProbe(
            program, pixels,
            [&](GLuint id) {
                qivtest::setUniform1f(id, "Inertia", c.inertia);
                qivtest::setUniform2f(id, "maxUV", c.maxU, c.maxV);
                qivtest::setUniform2f(id, "resolution", c.resX, c.resY);
                qivtest::setUniform1i(id, "physField", kPhysUnit);
                qivtest::setUniform1i(id, "inertiaField", kInertiaUnit);
                qivtest::setUniform1f(id, "fxInertiaPre", c.fieldMade ? 1.f : 0.f);
            },
            {{kPhysUnit, phys.id()}, {kInertiaUnit, inertia.id()}}, error);
        ASSERT_EQ(error, "") << c.name;
        ASSERT_EQ(got.size(), pixels.size()) << c.name;
        int compared = 0, wrong = 0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            const double u = (static_cast<double>(k % kWidth) + 0.5) / kWidth;
            const double v = (static_cast<double>(k / kWidth) + 0.5) / kHeight;
            bool inside = true;
            const auto want = displacedModel(c, u, v, inside);
            if (c.linearField && !inside) continue;
            ++compared;
            for (std::size_t i = 0; i < 2; ++i) {
                const double printed = (got[k][i] - 0.25) * 2.0;
                if (!(std::abs(printed - want[i]) <= 2e-6) && wrong++ < 4)
                    ADD_FAILURE() << c.name << ": at uv (" << u << ", " << v << ") fxUV[" << i << "] is " << printed
                                  << ", expected " << want[i] << " (undisplaced " << (i ? v * c.maxV : u * c.maxU)
                                  << ")";
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_GT(compared, 100) << c.name;
    }
}

// The motion reveal's gate: the effect is kept by smoothstep(0.02, 0.5, max(reveal x source alpha,
// 2.5 x wide)), mixed by Motion, where reveal is revealField.r at the host texture coordinate i_uv
// and wide is revealWide.r at the picture position uv0. The input is black, opaque on a checker
// and transparent elsewhere, so the output's red is 0.6 (the body's red) times the gate. A padded
// texture tells the two coordinates apart.
TEST_F(GenericMainGLTest, TheRevealGateTakesTheRevealOrItsWideLowPass) {
    fx::AssemblyOptions options;
    options.motionReveal = true;
    const fx::AssembledSources sources =
        fx::assembleSources("void main() { fragColor = vec4(0.6, 0.4, 0.2, 1.0); }\n", options);
    ffgl::ParameterSet prefix;
    for (const std::string& name : qivtest::libraryParameters()) prefix.addRange(name, 0.f, 0.f, 2.f);
    for (const char* name : {"Motion_Mode", "Motion"}) prefix.addRange(name, 0.f, 0.f, 2.f);
    LinkedProgram program(qivtest::effectVertexSource(), fx::completeFragmentSource(sources.main.text, prefix));
    ASSERT_TRUE(program.ok()) << program.log();

    constexpr GLuint kInputUnit = 0, kRevealUnit = 6;
    auto revealAt = [](int i, int j) { return 0.06 * ((i * 7 + j * 3) % 11); };  // 0 .. 0.6
    auto wideAt = [](int i, int j) { return 0.0375 * ((i * 5 + j * 2) % 9); };   // 0 .. 0.3
    std::vector<float> revealTexels, wideTexels;
    for (int j = 0; j < kField; ++j)
        for (int i = 0; i < kField; ++i) {
            revealTexels.insert(revealTexels.end(), {static_cast<float>(revealAt(i, j)), 0.f, 0.f, 1.f});
            wideTexels.insert(wideTexels.end(), {static_cast<float>(wideAt(i, j)), 0.f, 0.f, 1.f});
        }
    FloatTexture reveal(kField, kField, revealTexels);
    FloatTexture wide(kField, kField, wideTexels);
    auto opaqueAt = [](int i, int j) { return (i + j) % 2 == 0; };
    std::vector<float> inputTexels;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) inputTexels.insert(inputTexels.end(), {0.f, 0.f, 0.f, opaqueAt(i, j) ? 1.f : 0.f});
    FloatTexture input(4, 4, inputTexels);

    struct GateCase {
        const char* name;
        float motionMode, motion;
        float maxU, maxV;
    };
    const GateCase cases[] = {
        {"Motion 1", 1.f, 1.f, 1.f, 1.f},
        {"Motion 0.75 in a padded texture", 1.f, 0.75f, 0.5f, 0.75f},
        {"No Motion: the whole effect", 0.f, 1.f, 1.f, 1.f},
    };
    const std::vector<ProbeCase> pixels(kWidth * kHeight);
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<Vec4> got = qivtest::runProbe(
            program, pixels,
            [&](GLuint id) {
                qivtest::setUniform1f(id, "Motion_Mode", c.motionMode);
                qivtest::setUniform1f(id, "Motion", c.motion);
                qivtest::setUniform2f(id, "maxUV", c.maxU, c.maxV);
                qivtest::setUniform1i(id, "inputTexture", kInputUnit);
                qivtest::setUniform1i(id, "revealField", kRevealUnit);
                qivtest::setUniform1i(id, "revealWide", kRevealWideUnit);
            },
            {{kInputUnit, input.id()}, {kRevealUnit, reveal.id()}, {kRevealWideUnit, wide.id()}}, error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(got.size(), pixels.size());
        int wrong = 0, fromWide = 0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            const double u = (static_cast<double>(k % kWidth) + 0.5) / kWidth;
            const double v = (static_cast<double>(k / kWidth) + 0.5) / kHeight;
            const bool opaque = opaqueAt(static_cast<int>(u * c.maxU * 4), static_cast<int>(v * c.maxV * 4));
            const double r =
                opaque ? revealAt(static_cast<int>(u * c.maxU * kField), static_cast<int>(v * c.maxV * kField)) : 0.0;
            const double w = 2.5 * wideAt(static_cast<int>(u * kField), static_cast<int>(v * kField));
            fromWide += w > r;
            const double mv = smoothstepM(0.02, 0.5, std::max(r, w));
            const double gate = c.motionMode > 0.5f ? 1.0 + (mv - 1.0) * c.motion : 1.0;
            const double printed = got[k][0] / 0.6;
            if (!(std::abs(printed - gate) <= 1e-5) && wrong++ < 4)
                ADD_FAILURE() << "at uv (" << u << ", " << v << ") the gate is " << printed << ", expected " << gate;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(fromWide, 50) << "the wide low-pass must decide in places";
        EXPECT_LT(fromWide, kWidth * kHeight - 50) << "and the reveal (where the source is opaque) in others";
    }
}

// A picture with every channel varying, for the fields the optional steps read.
std::vector<float> patternTexels(int width, int height, float seed) {
    std::vector<float> data;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const float u = qivtest::texelCentre(i, width), v = qivtest::texelCentre(j, height);
            const float a = 0.5f + 0.5f * std::sin(6.f * u + seed);
            const float b = 0.5f + 0.5f * std::cos(5.f * v - seed);
            data.insert(data.end(), {a * b, a * (1.f - b), 0.25f + 0.5f * u * v, 0.3f + 0.7f * a});
        }
    return data;
}

// Each specialised variant of the main program draws exactly what the full program draws at every
// setting it is meant for (the parameters of the steps it leaves out switched off), and something
// else when a step it leaves out is switched on, which shows that the step is really gone: a
// variant whose defines drop the wrong step, keep one they should drop, or lose the run-time test
// of a step it keeps fails here. Every step changes the picture, so none of that can hide.
TEST_F(GenericMainGLTest, EachVariantDrawsTheFullPictureWithoutTheStepsItLeavesOut) {
    using fx::MainSteps;
    fx::AssemblyOptions options;
    options.genericInertia = options.make3D = options.motionReveal = true;
    const fx::AssembledSources sources =
        fx::assembleSources("void main() { fragColor = vec4(i_uv * 0.5 + 0.25, 0.4, 1.0); }\n", options);
    ffgl::ParameterSet prefix;
    for (const std::string& name : qivtest::libraryParameters()) prefix.addRange(name, 0.f, 0.f, 2.f);
    for (const char* name : {"Studio_3D", "Motion_Mode", "Motion"}) prefix.addRange(name, 0.f, 0.f, 2.f);

    // Index: the steps a program keeps; the full program keeps all three.
    std::vector<std::unique_ptr<LinkedProgram>> programs(fx::kMainStepSets);
    programs[fx::kEveryMainStep] = std::make_unique<LinkedProgram>(
        qivtest::effectVertexSource(), fx::completeFragmentSource(sources.main.text, prefix));
    ASSERT_EQ(sources.mainVariants.size(), 7u);
    for (const fx::MainVariantSource& variant : sources.mainVariants)
        programs[variant.steps] = std::make_unique<LinkedProgram>(
            qivtest::effectVertexSource(), fx::completeFragmentSource(variant.source.text, prefix));

    constexpr GLuint kInputUnit = 0, kMaskUnit = 1, kRevealUnit = 6;
    FloatTexture input(8, 8, patternTexels(8, 8, 0.3f), GL_LINEAR);
    FloatTexture mask(8, 8, patternTexels(8, 8, 1.7f), GL_LINEAR);
    FloatTexture reveal(8, 8, patternTexels(8, 8, 2.9f), GL_LINEAR);
    std::vector<float> wideTexels = patternTexels(8, 8, 3.3f);
    for (std::size_t k = 0; k < wideTexels.size(); k += 4) wideTexels[k] *= 0.3f;  // below the reveal in places
    FloatTexture revealWide(8, 8, wideTexels, GL_LINEAR);
    FloatTexture phys(8, 8, patternTexels(8, 8, 4.1f), GL_LINEAR);
    std::vector<float> inertiaTexels = patternTexels(8, 8, 5.2f);
    for (std::size_t k = 0; k < inertiaTexels.size(); k += 4) {
        inertiaTexels[k] = 0.01f;  // a spring beyond the dead zone: the picture shifts
        inertiaTexels[k + 1] = -0.006f;
    }
    FloatTexture inertia(8, 8, inertiaTexels, GL_LINEAR);

    const std::vector<ProbeCase> pixels(kWidth * kHeight);
    // pictures[kept][on]: the program keeping `kept` with the parameters of the steps in `on` on.
    std::vector<std::vector<std::vector<Vec4>>> pictures(fx::kMainStepSets,
                                                         std::vector<std::vector<Vec4>>(fx::kMainStepSets));
    for (MainSteps kept = 0; kept < fx::kMainStepSets; ++kept) {
        ASSERT_TRUE(programs[kept]->ok()) << "variant " << kept << ": " << programs[kept]->log();
        for (MainSteps on = 0; on < fx::kMainStepSets; ++on) {
            std::string error;
            pictures[kept][on] = qivtest::runProbe(
                *programs[kept], pixels,
                [&](GLuint id) {
                    qivtest::setUniform1f(id, "Inertia", (on & fx::kStepInertia) ? 1.5f : 0.f);
                    qivtest::setUniform1f(id, "Studio_3D", (on & fx::kStep3D) ? 0.8f : 0.f);
                    qivtest::setUniform1f(id, "Motion_Mode", (on & fx::kStepReveal) ? 1.f : 0.f);
                    qivtest::setUniform1f(id, "Motion", 0.75f);
                    qivtest::setUniform1f(id, "fxInertiaPre", 1.f);
                    qivtest::setUniform1i(id, "inputTexture", kInputUnit);
                    qivtest::setUniform1i(id, "maskField", kMaskUnit);
                    qivtest::setUniform1i(id, "physField", kPhysUnit);
                    qivtest::setUniform1i(id, "revealField", kRevealUnit);
                    qivtest::setUniform1i(id, "revealWide", kRevealWideUnit);
                    qivtest::setUniform1i(id, "inertiaField", kInertiaUnit);
                },
                {{kInputUnit, input.id()},
                 {kMaskUnit, mask.id()},
                 {kPhysUnit, phys.id()},
                 {kRevealUnit, reveal.id()},
                 {kRevealWideUnit, revealWide.id()},
                 {kInertiaUnit, inertia.id()}},
                error);
            ASSERT_EQ(error, "") << "variant " << kept << ", steps on " << on;
            ASSERT_EQ(pictures[kept][on].size(), pixels.size());
        }
    }
    auto same = [](const std::vector<Vec4>& a, const std::vector<Vec4>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec4)) == 0;
    };
    const std::vector<std::vector<Vec4>>& full = pictures[fx::kEveryMainStep];
    for (MainSteps on = 0; on < fx::kMainStepSets; ++on) {
        for (MainSteps step : {fx::kStepInertia, fx::kStep3D, fx::kStepReveal}) {
            if ((on & step) == 0) continue;
            EXPECT_FALSE(same(full[on], full[on & ~step]))
                << "switching " << fx::describeSteps(step) << " off changes nothing with " << fx::describeSteps(on)
                << " on: the comparisons below could not tell a missing step";
        }
        for (MainSteps kept = 0; kept < fx::kMainStepSets; ++kept) {
            if ((on & ~kept) == 0) {
                EXPECT_TRUE(same(pictures[kept][on], full[on]))
                    << "the variant keeping " << fx::describeSteps(kept) << " differs from the full program with "
                    << fx::describeSteps(on) << " on";
            } else {
                EXPECT_FALSE(same(pictures[kept][on], full[on]))
                    << "the variant keeping " << fx::describeSteps(kept) << " draws " << fx::describeSteps(on & ~kept)
                    << " all the same";
            }
        }
    }
}

}  // namespace
