// The generic main's inertia displacement on the GPU against a CPU model: the main source is
// assembled for a body that prints its (displaced) picture coordinate, and drawn with a physics
// field and an inertia field made here, so the spring displacement it applies is chosen by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/Effect.h"
#include "framework/ShaderAssembly.h"
#include "glsl/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

using qivtest::FloatTexture;
using qivtest::LinkedProgram;
using qivtest::ProbeCase;
using qivtest::Vec4;

constexpr int kWidth = 32, kHeight = 16;  // the drawn target: one case per pixel
constexpr GLuint kPhysUnit = 5, kInertiaUnit = 15;
constexpr int kField = 16;  // physics and inertia field texels a side

// The body prints its picture coordinate (i_uv, which the main source turns into the displaced
// fxUV), moved into 0..1 so the final guard keeps it.
const char* kBody = "void main() { fragColor = vec4(i_uv * 0.5 + 0.25, 0.0, 1.0); }\n";

std::string mainSource() {
    fx::AssemblyOptions options;
    options.genericInertia = true;
    const fx::AssembledSources sources = fx::assembleSources(kBody, options);
    ffgl::Effect prefix;
    for (const std::string& name : qivtest::libraryParameters()) prefix.parameters().addRange(name, 0.f, 0.f, 2.f);
    return prefix.completeFragmentSource(sources.main.text);
}

using Displacement = std::function<std::array<double, 2>(double u, double v)>;

struct Case {
    const char* name;
    float inertia;
    float maxU, maxV;
    float resX, resY;
    Displacement spring;                 // physField.ba at uv
    bool linearField;                    // the field varies: read with linear filtering, checked inside only
    bool precomputed;                    // fxInertiaPre 1: the inertia field is read instead
    std::array<double, 2> inertiaField;  // its constant rg
};

std::vector<float> fieldTexels(const Displacement& d) {
    std::vector<float> data;
    for (int j = 0; j < kField; ++j)
        for (int i = 0; i < kField; ++i) {
            const auto v = d((i + 0.5) / kField, (j + 0.5) / kField);
            data.insert(data.end(), {0.f, 0.f, static_cast<float>(v[0]), static_cast<float>(v[1])});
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
    if (c.inertia <= 0) return {iu, iv};
    double dx = 0, dy = 0;
    if (c.precomputed) {
        dx = c.inertiaField[0];
        dy = c.inertiaField[1];
    } else {
        for (int k = 0; k < 9; ++k) {
            const double a = 2.39996 * k, r = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
            const double tu = u + std::cos(a) * r * c.resY / c.resX, tv = v + std::sin(a) * r;
            const double lo = 0.5 / kField, hi = 1 - 0.5 / kField;
            if (tu < lo || tu > hi || tv < lo || tv > hi) inside = false;
            const auto d = c.spring(std::clamp(tu, 0.0, 1.0), std::clamp(tv, 0.0, 1.0));
            const double w = k == 0 ? 2.0 : 1.0;
            dx += w * d[0];
            dy += w * d[1];
        }
        dx /= 10;
        dy /= 10;
    }
    const double dl = std::hypot(dx, dy);
    if (dl > 0.02) {
        dx *= 0.02 / dl;
        dy *= 0.02 / dl;
    }
    const double fade = smoothstepM(0.0015, 0.005, dl);
    return {iu - dx * fade * c.inertia * c.maxU, iv - dy * fade * c.inertia * c.maxV};
}

class GenericMainGLTest : public qivtest::GlTest {};

TEST_F(GenericMainGLTest, InertiaDisplacesThePictureCoordinateAgainstTheSpring) {
    auto constant = [](double x, double y) -> Displacement {
        return [x, y](double, double) { return std::array<double, 2>{x, y}; };
    };
    const Case table[] = {
        {"Inertia 0: no displacement", 0.f, 1, 1, kWidth, kHeight, constant(0.01, -0.006), false, false, {}},
        {"a spring of 0.0117 at Inertia 1", 1.f, 1, 1, kWidth, kHeight, constant(0.01, -0.006), false, false, {}},
        {"Inertia 2 in a padded texture", 2.f, 0.5f, 0.75f, kWidth, kHeight, constant(0.01, -0.006), false, false, {}},
        {"a spring above 0.02 is cut to 0.02", 1.f, 1, 1, kWidth, kHeight, constant(0.03, 0.04), false, false, {}},
        {"a spring inside the dead zone does nothing",
         1.5f,
         1,
         1,
         kWidth,
         kHeight,
         constant(0.001, -0.0005),
         false,
         false,
         {}},
        {"a spring on the dead zone's ramp", 1.f, 1, 1, kWidth, kHeight, constant(0.003, 0.0), false, false, {}},
        {"a sloping spring field on a wide picture",
         1.f,
         1,
         1,
         64,
         16,
         [](double u, double v) {
             return std::array<double, 2>{0.02 * u - 0.004, 0.012 * v - 0.003};
         },
         true,
         false,
         {}},
        {"a sloping spring field on a tall picture",
         0.5f,
         0.75f,
         1,
         16,
         64,
         [](double u, double v) {
             return std::array<double, 2>{-0.016 * v + 0.002, 0.01 * u + 0.004};
         },
         true,
         false,
         {}},
        {"the precomputed inertia field replaces the taps",
         1.f,
         1,
         1,
         kWidth,
         kHeight,
         constant(0.01, -0.006),
         false,
         true,
         {-0.008, 0.004}},
    };
    LinkedProgram program(qivtest::effectVertexSource(), mainSource());
    ASSERT_TRUE(program.ok()) << program.log();
    const std::vector<ProbeCase> pixels(kWidth * kHeight);
    for (const Case& c : table) {
        FloatTexture phys(kField, kField, fieldTexels(c.spring), c.linearField ? GL_LINEAR : GL_NEAREST);
        const float inertiaTexel[4] = {static_cast<float>(c.inertiaField[0]), static_cast<float>(c.inertiaField[1]), 0,
                                       0};
        FloatTexture inertia(1, 1, std::vector<float>(inertiaTexel, inertiaTexel + 4));
        std::string error;
        const std::vector<Vec4> got = qivtest::runProbe(
            program, pixels,
            [&](GLuint id) {
                qivtest::setUniform1f(id, "Inertia", c.inertia);
                qivtest::setUniform2f(id, "maxUV", c.maxU, c.maxV);
                qivtest::setUniform2f(id, "resolution", c.resX, c.resY);
                qivtest::setUniform1i(id, "physField", kPhysUnit);
                qivtest::setUniform1i(id, "inertiaField", kInertiaUnit);
                qivtest::setUniform1f(id, "fxInertiaPre", c.precomputed ? 1.f : 0.f);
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
    ffgl::Effect prefix;
    for (const std::string& name : qivtest::libraryParameters()) prefix.parameters().addRange(name, 0.f, 0.f, 2.f);
    for (const char* name : {"Studio_3D", "Motion_Mode", "Motion"}) prefix.parameters().addRange(name, 0.f, 0.f, 2.f);

    // Index: the steps a program keeps; the full program keeps all three.
    std::vector<std::unique_ptr<LinkedProgram>> programs(fx::kMainStepSets);
    programs[fx::kEveryMainStep] = std::make_unique<LinkedProgram>(qivtest::effectVertexSource(),
                                                                   prefix.completeFragmentSource(sources.main.text));
    ASSERT_EQ(sources.mainVariants.size(), 7u);
    for (const fx::MainVariantSource& variant : sources.mainVariants)
        programs[variant.steps] = std::make_unique<LinkedProgram>(qivtest::effectVertexSource(),
                                                                  prefix.completeFragmentSource(variant.source.text));

    constexpr GLuint kInputUnit = 0, kMaskUnit = 1, kRevealUnit = 6;
    FloatTexture input(8, 8, patternTexels(8, 8, 0.3f), GL_LINEAR);
    FloatTexture mask(8, 8, patternTexels(8, 8, 1.7f), GL_LINEAR);
    FloatTexture reveal(8, 8, patternTexels(8, 8, 2.9f), GL_LINEAR);
    std::vector<float> physTexels = patternTexels(8, 8, 4.1f);
    for (std::size_t k = 0; k < physTexels.size(); k += 4) {
        physTexels[k + 2] = 0.01f;  // a spring beyond the dead zone: the picture shifts
        physTexels[k + 3] = -0.006f;
    }
    FloatTexture phys(8, 8, physTexels, GL_LINEAR);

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
                    qivtest::setUniform1f(id, "fxInertiaPre", 0.f);
                    qivtest::setUniform1i(id, "inputTexture", kInputUnit);
                    qivtest::setUniform1i(id, "maskField", kMaskUnit);
                    qivtest::setUniform1i(id, "physField", kPhysUnit);
                    qivtest::setUniform1i(id, "revealField", kRevealUnit);
                },
                {{kInputUnit, input.id()}, {kMaskUnit, mask.id()}, {kPhysUnit, phys.id()}, {kRevealUnit, reveal.id()}},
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
