// The motion, reveal, physics gradient and physics passes, each drawn on tiny float textures and
// compared with a CPU model of its formula, plus the behaviours the models stand for: the reveal's
// count of changed texels, a still picture leaving no trail, the spring's damped step response at
// 60 and at 15 frames per second, the flow of a translating disc and the physics warm-up. The
// physics pass is always run after the gradient pass, as the pipeline runs them, and its model
// samples the field itself: the two passes must give what the one-pass window sums gave.
//
// Tolerances: inputs are RGBA32F, read on texel centres or at positions whose filter weights are
// exact in float, so the single-step models agree to float rounding (1e-5) for the motion and
// reveal passes. The physics pass divides gradient differences by 2 texels and by dt and
// solves a 2 x 2 system, which scales a rounding of 1e-7 in the field up by about 1e4 in the flow;
// its velocities are compared relative to their size (see kPhysicsTolerance).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "shader/FieldPassTestSupport.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/SyntheticDancer.h"

namespace qivtest {
namespace {

using fieldpass::drawPass;
using fieldpass::expectPicturesNear;
using fieldpass::FloatTexture;
using fieldpass::PassProgram;
using fieldpass::Picture;
using fieldpass::Rgba;
using fieldpass::sampleBilinear;
using fieldpass::Sequence;
using fieldpass::texelCentre;
using fieldpass::texelClamped;

constexpr float kFloatTolerance = 1e-5f;

double smoothstepModel(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double lumaModel(const Rgba& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// ---- CPU models -------------------------------------------------------------------------------

struct MotionUniforms {
    float maxU = 1.f, maxV = 1.f;
    float texelU = 0.f, texelV = 0.f;
    float sens = 0.6f, decay = 0.92f, warm = 1.f;
};

// Four luma taps a quarter field texel around the centre (kept half a texel inside the picture),
// raw change against the stored luma, history carried over from the texel and its four neighbours.
Rgba motionModel(const Picture& input, const Picture& prev, const MotionUniforms& m, float u, float v) {
    const float ou = m.texelU * 0.25f, ov = m.texelV * 0.25f;
    const float du[4] = {-ou, ou, -ou, ou}, dv[4] = {-ov, -ov, ov, ov};
    const float hu = 0.5f / static_cast<float>(input.width), hv = 0.5f / static_cast<float>(input.height);
    double lc = 0.0;
    for (int t = 0; t < 4; ++t) {
        const float qu = std::clamp(std::clamp(u + du[t], 0.f, 1.f) * m.maxU, hu, m.maxU - hu);
        const float qv = std::clamp(std::clamp(v + dv[t], 0.f, 1.f) * m.maxV, hv, m.maxV - hv);
        lc += lumaModel(sampleBilinear(input, qu, qv)) / 4.0;
    }
    const Rgba p = sampleBilinear(prev, u, v);
    const double thr = 0.14 + (0.012 - 0.14) * m.sens;
    const double raw = smoothstepModel(thr, thr * 2.5 + 0.02, std::fabs(lc - p[2])) * m.warm;
    const double nb = 0.25 * (sampleBilinear(prev, u + m.texelU, v)[0] + sampleBilinear(prev, u - m.texelU, v)[0] +
                              sampleBilinear(prev, u, v + m.texelV)[0] + sampleBilinear(prev, u, v - m.texelV)[0]);
    const double h = std::max(raw, (p[0] + (nb - p[0]) * 0.5) * m.decay);
    return {static_cast<float>(h), static_cast<float>(raw), static_cast<float>(lc), 1.f};
}

struct RevealUniforms {
    float thr = 0.074f, decay = 0.92f, warm = 1.f;
};

// Texel (x, y) of the reveal pass: changed texels of the 3 x 3 window counted with a hard step.
Rgba revealModel(const Picture& cur, const Picture& prev, const Picture& hist, const RevealUniforms& r, int x, int y) {
    int n = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const Rgba c = texelClamped(cur, x + i, y + j), p = texelClamped(prev, x + i, y + j);
            const double change =
                std::max(std::fabs(lumaModel(c) - lumaModel(p)), std::fabs(double(c[3]) - p[3]) * 0.8);
            n += change >= r.thr ? 1 : 0;
        }
    }
    const double raw = smoothstepModel(2.5, 5.0, n) * r.warm;
    const double hb =
        0.5 * texelClamped(hist, x, y)[0] + 0.125 * (texelClamped(hist, x + 2, y)[0] + texelClamped(hist, x - 2, y)[0] +
                                                     texelClamped(hist, x, y + 2)[0] + texelClamped(hist, x, y - 2)[0]);
    return {static_cast<float>(std::max(raw, hb * r.decay)), static_cast<float>(raw), 0.f, 1.f};
}

// Texel (x, y) of the physics gradient's target, field texel (x - 1, y - 1): the central
// differences of s = 0.75 soft mask + 0.25 luma over two texels per uv, and s minus the s of the
// stored spring state, every fetch clamped to the field's edge.
Rgba gradientModel(const Picture& field, const Picture& physV, int x, int y) {
    auto sig = [&](int cx, int cy) {
        const Rgba f = texelClamped(field, cx, cy);
        return 0.75 * f[1] + 0.25 * f[3];
    };
    const int cx = x - 1, cy = y - 1;
    const double gx = (sig(cx + 1, cy) - sig(cx - 1, cy)) * field.width / 2.0;
    const double gy = (sig(cx, cy + 1) - sig(cx, cy - 1)) * field.height / 2.0;
    const Rgba stored = texelClamped(physV, cx, cy);
    const double change = sig(cx, cy) - (0.75 * stored[2] + 0.25 * stored[3]);
    return {static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(change), 0.f};
}

struct PhysicsUniforms {
    float dt = 1.f / 60.f, warm = 1.f, inertia = 1.f;
};

// One texel of both physics outputs: {spring state, physics field}.
std::array<Rgba, 2> physicsModel(const Picture& field, const Picture& phys, const Picture& physV,
                                 const PhysicsUniforms& m, float u, float v) {
    const double ex = 1.0 / field.width, ey = 1.0 / field.height;
    auto at = [](const Picture& p, double su, double sv) {
        return sampleBilinear(p, static_cast<float>(su), static_cast<float>(sv));
    };
    auto sig = [&](double su, double sv) {
        const Rgba f = at(field, su, sv);
        return 0.75 * f[1] + 0.25 * f[3];
    };
    const Rgba F = at(field, u, v), Pp = at(phys, u, v), Vp = at(physV, u, v);
    double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            const double qu = u + i * ex * 1.5, qv = v + j * ey * 1.5;
            const double gx = (sig(qu + ex, qv) - sig(qu - ex, qv)) / (2 * ex);
            const double gy = (sig(qu, qv + ey) - sig(qu, qv - ey)) / (2 * ey);
            const Rgba stored = at(physV, qu, qv);
            const double t = (sig(qu, qv) - (0.75 * stored[2] + 0.25 * stored[3])) / m.dt;
            const double w = std::exp(-(i * i + j * j) * 0.25);
            sxx += gx * gx * w;
            sxy += gx * gy * w;
            syy += gy * gy * w;
            sxt += gx * t * w;
            syt += gy * t * w;
        }
    }
    const double tr = sxx + syy, lam = 0.02 * tr + 0.001;
    const double det = (sxx + lam) * (syy + lam) - sxy * sxy;
    double vnx = -((syy + lam) * sxt - sxy * syt) / std::max(det, 1e-6);
    double vny = -((sxx + lam) * syt - sxy * sxt) / std::max(det, 1e-6);
    vnx = std::clamp(vnx, -4.0, 4.0);
    vny = std::clamp(vny, -4.0, 4.0);
    const double gate = smoothstepModel(0.03, 0.09, std::hypot(vnx, vny));
    vnx *= gate;
    vny *= gate;
    const double trust = smoothstepModel(20.0, 200.0, tr) * m.warm;
    double nx = 0, ny = 0, msum = 0;
    for (int k = 0; k < 8; ++k) {
        const double a = 6.2831853 * k / 8.0;
        const double qu = u + std::cos(a) * ex * 2.5, qv = v + std::sin(a) * ey * 2.5;
        const double w = 0.3 + at(field, qu, qv)[1];
        const Rgba p = at(phys, qu, qv);
        nx += p[0] * w;
        ny += p[1] * w;
        msum += w;
    }
    nx /= msum;
    ny /= msum;
    const double inside = smoothstepModel(0.3, 0.7, F[1]);
    const double keep = std::exp(-m.dt * (4.0 + (1.5 - 4.0) * inside));
    auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
    const double velx = mix(mix(nx, Pp[0], 0.35) * keep, vnx, 0.6 * trust) * m.warm;
    const double vely = mix(mix(ny, Pp[1], 0.35) * keep, vny, 0.6 * trust) * m.warm;
    // Both limits hold the length and keep the direction.
    auto limitLength = [](double& x, double& y, double limit) {
        const double l = std::hypot(x, y);
        if (l > limit) {
            x *= limit / l;
            y *= limit / l;
        }
    };
    double accx = (velx - Pp[0]) / m.dt, accy = (vely - Pp[1]) / m.dt;
    limitLength(accx, accy, 6.0);
    const double kick = 3.0 * std::min(static_cast<double>(m.inertia), 1.0);
    const double k = 101.0, c = 2.0 * 0.35 * std::sqrt(k);
    const double svx = Vp[0] + (-k * Pp[2] - c * Vp[0] - kick * accx) * m.dt;
    const double svy = Vp[1] + (-k * Pp[3] - c * Vp[1] - kick * accy) * m.dt;
    double dx = Pp[2] + svx * m.dt, dy = Pp[3] + svy * m.dt;
    limitLength(dx, dy, 0.08);
    const Rgba spring = {static_cast<float>(svx * m.warm), static_cast<float>(svy * m.warm), F[1], F[3]};
    const Rgba physics = {static_cast<float>(velx), static_cast<float>(vely), static_cast<float>(dx * m.warm),
                          static_cast<float>(dy * m.warm)};
    return {spring, physics};
}

// ---- running the passes -------------------------------------------------------------------------

class MotionPhysicsGLTest : public GlTest {};

Picture runMotion(const PassProgram& program, const Picture& input, const Picture& prev, const MotionUniforms& m,
                  int width, int height) {
    FloatTexture in(input), history(prev);
    return drawPass(program, width, height,
                    {program.read("inputTexture", in.id()), program.read("prevTex", history.id())}, [&] {
                        program.set2f("maxUV", m.maxU, m.maxV);
                        program.set2f("fieldTexel", m.texelU, m.texelV);
                        program.set1f("sens", m.sens);
                        program.set1f("decay", m.decay);
                        program.set1f("warm", m.warm);
                    });
}

Picture runReveal(const PassProgram& program, const Picture& cur, const Picture& prev, const Picture& hist,
                  const RevealUniforms& r) {
    FloatTexture c(cur), p(prev), h(hist);
    return drawPass(
        program, cur.width, cur.height,
        {program.read("curTex", c.id()), program.read("prevTex", p.id()), program.read("histTex", h.id())}, [&] {
            program.set2f("texel", 1.f / static_cast<float>(cur.width), 1.f / static_cast<float>(cur.height));
            program.set1f("thr", r.thr);
            program.set1f("decay", r.decay);
            program.set1f("warm", r.warm);
        });
}

struct PhysicsState {
    Picture phys, physV;
};

// The physics gradient pass over the field and last frame's spring state, at the field size plus
// a texel each side, as the pipeline draws it.
Picture runGradient(const PassProgram& program, const Picture& field, const Picture& physV) {
    FloatTexture f(field), pv(physV);
    return drawPass(program, field.width + 2, field.height + 2,
                    {program.read("fieldTex", f.id()), program.read("physVTex", pv.id())}, [&] {
                        program.set2f("fieldTexel", 1.f / static_cast<float>(field.width),
                                      1.f / static_cast<float>(field.height));
                    });
}

// The two programs of a physics step.
struct PhysicsPasses {
    PassProgram gradient{fx::Pass::PhysicsGradient};
    PassProgram physics{fx::Pass::Physics};
    bool ok() const { return gradient.ok() && physics.ok(); }
};

// A physics step as the pipeline draws it: the gradient pass, then the physics pass, whose one draw
// writes the spring state (output 0) and the physics field (output 1).
PhysicsState runPhysics(const PhysicsPasses& passes, const Picture& field, const PhysicsState& last,
                        const PhysicsUniforms& m) {
    const PassProgram& program = passes.physics;
    FloatTexture f(field), p(last.phys), pv(last.physV), g(runGradient(passes.gradient, field, last.physV));
    std::vector<Picture> out = drawPassOutputs(program, field.width, field.height, 2,
                                               {program.read("fieldTex", f.id()), program.read("physTex", p.id()),
                                                program.read("physVTex", pv.id()), program.read("gradientTex", g.id())},
                                               [&] {
                                                   program.set2f("fieldTexel", 1.f / static_cast<float>(field.width),
                                                                 1.f / static_cast<float>(field.height));
                                                   program.set1f("dt", m.dt);
                                                   program.set1f("warm", m.warm);
                                                   program.set1f("inertia", m.inertia);
                                               });
    PhysicsState next;
    next.physV = std::move(out[0]);
    next.phys = std::move(out[1]);
    return next;
}

// ---- interface ----------------------------------------------------------------------------------

// (Each pass record's uniforms against its program: FieldPassesGLTest.)

// ---- motion -------------------------------------------------------------------------------------

// An 8 x 6 field over a padded 16 x 12 picture, with a stored history of arbitrary values.
TEST_F(MotionPhysicsGLTest, MotionMatchesItsModel) {
    struct Case {
        const char* name;
        float sens, decay, warm;
        float lumaShift;  // the stored luma is the picture's own plus this, so raw spans its ramp
    };
    const Case cases[] = {
        {"defaults", 0.6f, 0.92f, 1.f, 0.f},
        {"insensitive", 0.f, 0.92f, 1.f, 0.1f},
        {"most sensitive", 1.f, 0.5f, 1.f, 0.02f},
        {"decay 0 keeps only this frame's change", 0.6f, 0.f, 1.f, 0.05f},
        {"cold: no raw change, history still carried", 0.6f, 0.92f, 0.f, 0.3f},
    };
    constexpr int kW = 8, kH = 6;
    PassProgram program(fx::Pass::Motion);
    ASSERT_TRUE(program.ok());
    for (const Case& c : cases) {
        Sequence s(5);
        Picture input(20, 15, {1.f, 0.f, 1.f, 1.f});  // padding that must not be read
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const float a = s.between(0.f, 1.f);
                input.at(x, y) = {s.next() * a, s.next() * a, s.next() * a, a};
            }
        Picture prev(kW, kH);
        for (Rgba& t : prev.texels) t = {s.next(), 0.f, std::clamp(s.next() * 0.6f + c.lumaShift, 0.f, 1.f), 1.f};
        MotionUniforms m;
        m.maxU = 16.f / 20.f;
        m.maxV = 12.f / 15.f;
        m.texelU = 1.f / kW;
        m.texelV = 1.f / kH;
        m.sens = c.sens;
        m.decay = c.decay;
        m.warm = c.warm;
        const Picture actual = runMotion(program, input, prev, m, kW, kH);
        Picture expected(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                expected.at(x, y) = motionModel(input, prev, m, texelCentre(x, kW), texelCentre(y, kH));
        expectPicturesNear(c.name, actual, expected, kFloatTolerance);
        if (c.warm == 0.f) {
            for (const Rgba& t : actual.texels) EXPECT_EQ(t[1], 0.f) << c.name;
        }
    }
}

// A still picture fed back frame after frame: raw 0 everywhere and the old trail fades to nothing.
TEST_F(MotionPhysicsGLTest, AStillPictureLeavesNoMotionTrail) {
    constexpr int kW = 12, kH = 8;
    PassProgram program(fx::Pass::Motion);
    ASSERT_TRUE(program.ok());
    Picture input(kW * 2, kH * 2);
    Sequence s(9);
    for (Rgba& t : input.texels) t = {s.next(), s.next(), s.next(), 1.f};
    MotionUniforms m;
    m.texelU = 1.f / kW;
    m.texelV = 1.f / kH;
    m.decay = 0.92f;
    // A full trail to start with, and the picture's luma already stored.
    Picture field(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            field.at(x, y) = {1.f, 0.f, motionModel(input, field, m, texelCentre(x, kW), texelCentre(y, kH))[2], 1.f};
    for (int frame = 0; frame < 120; ++frame) {
        field = runMotion(program, input, field, m, kW, kH);
        for (const Rgba& t : field.texels) ASSERT_EQ(t[1], 0.f) << "frame " << frame;
    }
    // 0.92^120 is 4.6e-5; the spread can only lower a trail that is the same everywhere.
    for (const Rgba& t : field.texels) EXPECT_LE(t[0], 5e-5f);
}

// ---- reveal -------------------------------------------------------------------------------------

// n changed texels in the 3 x 3 window around texel (4, 4) of a 9 x 9 picture and none elsewhere
// nearby: up to two count for nothing, three and four partly, five and more fully.
TEST_F(MotionPhysicsGLTest, RevealCountsChangedTexelsInTheWindow) {
    struct Case {
        int changed;
        float raw;
    };
    const Case cases[] = {{0, 0.f}, {1, 0.f}, {2, 0.f}, {3, 0.104f}, {4, 0.648f}, {5, 1.f}, {9, 1.f}};
    // Window offsets in the order they are switched on: corners first, so a count leaks into no
    // other window that is checked below.
    const int order[9][2] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}, {0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    PassProgram program(fx::Pass::Reveal);
    ASSERT_TRUE(program.ok());
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.changed) + " changed texels";
        Picture prev(9, 9, {0.2f, 0.2f, 0.2f, 1.f}), cur = prev, hist(9, 9, {0.f, 0.f, 0.f, 1.f});
        for (int i = 0; i < c.changed; ++i) {
            // Alternately a luma change and an alpha-only change, each well above thr 0.074.
            Rgba& t = cur.at(4 + order[i][0], 4 + order[i][1]);
            t = i % 2 == 0 ? Rgba{0.5f, 0.5f, 0.5f, 1.f} : Rgba{0.1f, 0.1f, 0.1f, 0.5f};
        }
        // A luma change just below the threshold never counts.
        cur.at(0, 8) = {0.27f, 0.27f, 0.27f, 1.f};
        const Picture actual = runReveal(program, cur, prev, hist, RevealUniforms{});
        EXPECT_NEAR(actual.at(4, 4)[1], c.raw, 1e-3f) << name;
        EXPECT_NEAR(actual.at(4, 4)[0], c.raw, 1e-3f) << name << ": an empty history";
        EXPECT_EQ(actual.at(0, 8)[1], 0.f) << name;
    }
}

// The threshold is a hard step that includes its own value: a change of exactly thr counts, one a
// float step smaller than thr does not. Every texel's alpha moves by 0.125 (luma stays), which
// the pass weighs as 0.125 x 0.8, the same float product as the threshold given here.
TEST_F(MotionPhysicsGLTest, RevealCountsAChangeOfExactlyTheThreshold) {
    const float change = 0.125f * 0.8f;
    struct Case {
        const char* name;
        float thr;
        float raw;
    };
    const Case cases[] = {
        {"change equal to thr", change, 1.f},
        {"change a float step below thr", std::nextafter(change, 1.f), 0.f},
    };
    PassProgram program(fx::Pass::Reveal);
    ASSERT_TRUE(program.ok());
    const Picture prev(5, 5, {0.2f, 0.2f, 0.2f, 0.5f});
    const Picture cur(5, 5, {0.2f, 0.2f, 0.2f, 0.625f});
    const Picture hist(5, 5, {0.f, 0.f, 0.f, 1.f});
    for (const Case& c : cases) {
        RevealUniforms uniforms;
        uniforms.thr = c.thr;
        const Picture actual = runReveal(program, cur, prev, hist, uniforms);
        EXPECT_EQ(actual.at(2, 2)[1], c.raw) << c.name;
    }
}

TEST_F(MotionPhysicsGLTest, RevealMatchesItsModel) {
    struct Case {
        const char* name;
        RevealUniforms uniforms;
    };
    const Case cases[] = {
        {"defaults", {0.074f, 0.92f, 1.f}},
        {"Motion_Sens 0", {0.14f, 0.92f, 1.f}},
        {"Motion_Sens 1, short trail", {0.03f, 0.3f, 1.f}},
        {"cold: history fades, nothing new", {0.074f, 0.92f, 0.f}},
    };
    constexpr int kW = 14, kH = 10;
    PassProgram program(fx::Pass::Reveal);
    ASSERT_TRUE(program.ok());
    for (const Case& c : cases) {
        Sequence s(31);
        Picture cur(kW, kH), prev(kW, kH), hist(kW, kH);
        for (std::size_t i = 0; i < cur.texels.size(); ++i) {
            const float a = s.next() < 0.3f ? 0.f : s.between(0.5f, 1.f);
            const float g = s.next();
            prev.texels[i] = {g * a, g * a, g * a, a};
            // Changes of 0 to 0.25 in luma, some of them alpha only, away from every threshold used.
            float d = s.between(0.f, 0.25f);
            for (float thr : {0.03f, 0.074f, 0.14f})
                if (std::fabs(d - thr) < 0.004f) d += 0.01f;
            const float g2 = std::clamp(g + (s.next() < 0.5f ? d : -d), 0.f, 1.f);
            cur.texels[i] = {g2 * a, g2 * a, g2 * a, a};
            hist.texels[i] = {s.next(), s.next(), 0.f, 1.f};
        }
        const Picture actual = runReveal(program, cur, prev, hist, c.uniforms);
        Picture expected(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) expected.at(x, y) = revealModel(cur, prev, hist, c.uniforms, x, y);
        expectPicturesNear(c.name, actual, expected, kFloatTolerance);
    }
}

// ---- physics ------------------------------------------------------------------------------------

// Relative tolerance for the physics outputs; see the file comment.
constexpr float kPhysicsTolerance = 2e-3f;

void expectPhysicsNear(const char* name, const PhysicsState& actual, const Picture& field, const PhysicsState& last,
                       const PhysicsUniforms& m) {
    int misses = 0;
    for (int y = 0; y < field.height; ++y) {
        for (int x = 0; x < field.width; ++x) {
            const auto expected = physicsModel(field, last.phys, last.physV, m, texelCentre(x, field.width),
                                               texelCentre(y, field.height));
            const Rgba got[2] = {actual.physV.at(x, y), actual.phys.at(x, y)};
            for (std::size_t output = 0; output < 2; ++output)
                for (std::size_t i = 0; i < 4; ++i) {
                    const float e = expected[output][i];
                    if (std::fabs(got[output][i] - e) > kPhysicsTolerance * std::max(1.f, std::fabs(e)) && misses++ < 5)
                        ADD_FAILURE() << name << ": output " << output << " texel (" << x << ", " << y << ") channel "
                                      << i << " is " << got[output][i] << ", expected " << e;
                }
        }
    }
}

// A soft disc: the mask field's g channel (soft mask) and a (luma), with r and b as the mask pass
// leaves them.
Picture discField(int width, int height, double cx, double cy, double radius) {
    Picture field(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const float m = static_cast<float>(1.0 - smoothstepModel(radius - 3.0, radius + 3.0, d));
            field.at(x, y) = {m, m, m, 0.4f * m};
        }
    return field;
}

// Every texel of the gradient target, the texel past each edge and the corners included, on fields
// with structure up to their edges (a gradient across an edge is 0 there, one along it is the edge
// texel's), and with a stored spring state or a cold one.
TEST_F(MotionPhysicsGLTest, PhysicsGradientMatchesItsModel) {
    struct Case {
        const char* name;
        int width, height;
        bool stored;  // last frame's spring state holds a picture; else it is cleared, as a new target
    };
    const Case cases[] = {
        {"a field with a stored frame", 9, 7, true},
        {"a cold spring state: the change is this frame's signal", 9, 7, false},
        {"a single row: nothing changes across it", 6, 1, true},
        {"a single column", 1, 5, true},
    };
    PassProgram program(fx::Pass::PhysicsGradient);
    ASSERT_TRUE(program.ok());
    for (const Case& c : cases) {
        Sequence s(17);
        Picture field(c.width, c.height), physV(c.width, c.height);
        for (Rgba& t : field.texels) t = {s.next(), s.next(), s.next(), s.next()};
        if (c.stored)
            for (Rgba& t : physV.texels) t = {s.between(-1.f, 1.f), s.between(-1.f, 1.f), s.next(), s.next()};
        const Picture actual = runGradient(program, field, physV);
        Picture expected(c.width + 2, c.height + 2);
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) expected.at(x, y) = gradientModel(field, physV, x, y);
        // The gradients reach half the field's width or height per uv; float rounding of that.
        expectPicturesNear(c.name, actual, expected, kFloatTolerance * static_cast<float>(std::max(c.width, c.height)));
    }
}

// A soft dancer field, the mask pass's layout (r and g coverage, a luma) softened by a 3 x 3 box as
// the blur passes soften it: frame `frame` of the built-in performer at 30 frames per second, drawn
// 32 texels taller than the field and cut 16 texels off at the top and at the bottom, so the body
// crosses the field's top and bottom edges.
Picture dancerField(int width, int height, int frame) {
    constexpr int kCut = 16;
    const ffglhost::Image image = ffglhost::renderDancer(width, height + 2 * kCut, frame, 30.0);
    Picture sharp(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* px = image.pixel(x, height + kCut - 1 - y);
            const float m = px[3] / 255.f;
            const float luma = (0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2]) / 255.f;
            sharp.at(x, y) = {m, m, 0.f, luma};
        }
    Picture field(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba sum{};
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    for (std::size_t k = 0; k < 4; ++k) sum[k] += texelClamped(sharp, x + i, y + j)[k] / 9.f;
            field.at(x, y) = sum;
        }
    return field;
}

// The built-in performer, moving: after a few steps the body velocity and the spring carry real
// history, and one more step of the two passes gives what the one-pass window sums give (the model
// samples the field itself), up to the rounding of the targets the pipeline stores them in (half
// floats). The body crosses two edges of the field, so the window's reach past an edge counts.
TEST_F(MotionPhysicsGLTest, ADancersPhysicsIsTheWindowSumsOfItsField) {
    constexpr int kW = 96, kH = 54;
    PhysicsPasses passes;
    ASSERT_TRUE(passes.ok());
    const PhysicsUniforms m{1.f / 30.f, 1.f, 1.f};
    PhysicsState state{Picture(kW, kH), Picture(kW, kH)};
    const Picture first = dancerField(kW, kH, 20);
    for (std::size_t i = 0; i < first.texels.size(); ++i)
        state.physV.texels[i] = {0.f, 0.f, first.texels[i][1], first.texels[i][3]};
    for (int frame = 21; frame < 26; ++frame) state = runPhysics(passes, dancerField(kW, kH, frame), state, m);
    const Picture field = dancerField(kW, kH, 26);
    bool acrossTheEdges[2] = {false, false};
    for (int x = 0; x < kW; ++x) {
        acrossTheEdges[0] = acrossTheEdges[0] || field.at(x, 0)[1] > 0.5f;
        acrossTheEdges[1] = acrossTheEdges[1] || field.at(x, kH - 1)[1] > 0.5f;
    }
    ASSERT_TRUE(acrossTheEdges[0] && acrossTheEdges[1]) << "the body should cross the field's bottom and top edges";
    const PhysicsState actual = runPhysics(passes, field, state, m);
    // Half a step of a half float (11 bits) of the value, or of 1/16 for smaller values, whose
    // rounding in single precision is amplified by the flow's solve as much as a large one's.
    constexpr double kHalfRounding = 1.0 / 2048.0;
    int misses = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto expected =
                physicsModel(field, state.phys, state.physV, m, texelCentre(x, kW), texelCentre(y, kH));
            const Rgba got[2] = {actual.physV.at(x, y), actual.phys.at(x, y)};
            for (std::size_t output = 0; output < 2; ++output)
                for (std::size_t i = 0; i < 4; ++i) {
                    const double e = expected[output][i];
                    if (std::fabs(got[output][i] - e) > kHalfRounding * std::max(std::fabs(e), 1.0 / 16.0) &&
                        misses++ < 5)
                        ADD_FAILURE() << "output " << output << " texel (" << x << ", " << y << ") channel " << i
                                      << " is " << got[output][i] << ", expected " << e;
                }
        }
    EXPECT_EQ(misses, 0);
}

TEST_F(MotionPhysicsGLTest, PhysicsMatchesItsModel) {
    struct Case {
        const char* name;
        PhysicsUniforms uniforms;
        double shift;  // the disc moved by this many texels to the right since the stored frame
    };
    const Case cases[] = {
        {"a moving disc at 60 fps", {1.f / 60.f, 1.f, 1.f}, 1.0},
        {"a moving disc at 15 fps, Inertia 2", {1.f / 15.f, 1.f, 2.f}, 2.0},
        {"a still disc, Inertia 0", {1.f / 60.f, 1.f, 0.f}, 0.0},
        {"warm-up: zeros, mask and luma stored", {1.f / 60.f, 0.f, 1.f}, 1.0},
    };
    constexpr int kW = 32, kH = 24;
    PhysicsPasses passes;
    ASSERT_TRUE(passes.ok());
    for (const Case& c : cases) {
        const Picture field = discField(kW, kH, 16.0 + c.shift, 12.0, 7.0);
        const Picture before = discField(kW, kH, 16.0, 12.0, 7.0);
        PhysicsState last{Picture(kW, kH), Picture(kW, kH)};
        Sequence s(3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Some velocity and a spring in motion already, the stored picture one frame back.
                last.phys.at(x, y) = {s.between(-0.3f, 0.3f), s.between(-0.3f, 0.3f), s.between(-0.02f, 0.02f),
                                      s.between(-0.02f, 0.02f)};
                last.physV.at(x, y) = {s.between(-0.2f, 0.2f), s.between(-0.2f, 0.2f), before.at(x, y)[1],
                                       before.at(x, y)[3]};
            }
        const PhysicsState actual = runPhysics(passes, field, last, c.uniforms);
        expectPhysicsNear(c.name, actual, field, last, c.uniforms);
        if (c.uniforms.warm == 0.f) {
            for (int i = 0; i < kW * kH; ++i) {
                const Rgba& v = actual.physV.texels[static_cast<std::size_t>(i)];
                const Rgba& p = actual.phys.texels[static_cast<std::size_t>(i)];
                ASSERT_TRUE(v[0] == 0.f && v[1] == 0.f && p[0] == 0.f && p[1] == 0.f && p[2] == 0.f && p[3] == 0.f)
                    << c.name << ": texel " << i;
                ASSERT_NEAR(v[2], field.texels[static_cast<std::size_t>(i)][1], 1e-6f)
                    << c.name << ": the soft mask is kept";
                ASSERT_NEAR(v[3], field.texels[static_cast<std::size_t>(i)][3], 1e-6f)
                    << c.name << ": the luma is kept";
            }
        }
    }
}

// A disc translating right at a known speed, frame after frame from rest: the body velocity takes
// that speed at the rims, where the flow is measured, and most of it inside (spread inwards), points
// along the motion, and outside the body stays small.
TEST_F(MotionPhysicsGLTest, ATranslatingDiscGetsItsSpeed) {
    constexpr int kW = 64, kH = 48;
    constexpr float kDt = 1.f / 60.f;
    constexpr double kTexelsPerFrame = 0.5;
    const double speed = kTexelsPerFrame / kW / kDt;  // in field uv per second: 0.47
    PhysicsPasses passes;
    ASSERT_TRUE(passes.ok());
    PhysicsState state{Picture(kW, kH), Picture(kW, kH)};
    PhysicsUniforms m{kDt, 1.f, 1.f};
    double cx = 20.0;
    // The stored mask of the frame before the first.
    const Picture first = discField(kW, kH, cx, 24.0, 9.0);
    for (std::size_t i = 0; i < first.texels.size(); ++i)
        state.physV.texels[i] = {0.f, 0.f, first.texels[i][1], first.texels[i][3]};
    for (int frame = 0; frame < 40; ++frame) {
        cx += kTexelsPerFrame;
        const Picture field = discField(kW, kH, cx, 24.0, 9.0);
        PhysicsState next = runPhysics(passes, field, state, m);
        if (frame % 10 == 0) expectPhysicsNear(("frame " + std::to_string(frame)).c_str(), next, field, state, m);
        state = std::move(next);
    }
    const Rgba centre = state.phys.at(static_cast<int>(cx), 24);
    // At the rims, where the flow is measured, the speed itself; in the middle, carried in from
    // the rims and decaying by keep on the way, a little less (0.8 of it here).
    EXPECT_GT(centre[0], 0.7 * speed) << "inside the body";
    EXPECT_LT(centre[0], 1.0 * speed) << "inside the body";
    EXPECT_NEAR(centre[1], 0.f, 0.05 * speed) << "no vertical motion";
    for (double rimX : {cx + 9.0, cx - 9.0}) {
        EXPECT_NEAR(state.phys.at(static_cast<int>(rimX), 24)[0], speed, 0.1 * speed) << "at the rim x " << rimX;
    }
    EXPECT_LT(std::fabs(state.phys.at(2, 45)[0]), 0.1f * speed) << "far from the body";
}

// A still body: the measured flow is 0 (below |vn| 0.03), the velocity it had decays and the
// spring settles at rest.
TEST_F(MotionPhysicsGLTest, AStillBodyComesToRest) {
    constexpr int kW = 32, kH = 24;
    PhysicsPasses passes;
    ASSERT_TRUE(passes.ok());
    const Picture field = discField(kW, kH, 16.0, 12.0, 7.0);
    PhysicsState state{Picture(kW, kH), Picture(kW, kH)};
    for (std::size_t i = 0; i < field.texels.size(); ++i) {
        state.phys.texels[i] = {0.4f, -0.2f, 0.01f, 0.f};
        // Tiny stored differences (sensor noise): a flow far below 0.03 uv per second.
        state.physV.texels[i] = {0.f, 0.f, field.texels[i][1] * 0.99999f, field.texels[i][3]};
    }
    PhysicsUniforms m{1.f / 60.f, 1.f, 1.f};
    state = runPhysics(passes, field, state, m);
    // The first frame: no measured flow anywhere, so every velocity is the carried one times keep.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_LT(state.phys.at(x, y)[0], 0.4f) << x << ", " << y;
    for (int frame = 1; frame < 300; ++frame) state = runPhysics(passes, field, state, m);
    for (const Rgba& t : state.phys.texels) {
        EXPECT_LT(std::fabs(t[0]) + std::fabs(t[1]), 0.01f);
        EXPECT_LT(std::fabs(t[2]) + std::fabs(t[3]), 1e-3f);
    }
}

// The spring alone (a flat field: no flow, no neighbours that differ): a single kick of spring
// velocity swings the displacement out, back past zero by the fraction a damping ratio of 0.35
// predicts, and settles; at 15 frames per second as well as at 60.
TEST_F(MotionPhysicsGLTest, TheSpringOvershootsAsItsDampingPredictsAndSettles) {
    struct Case {
        const char* name;
        float dt;
        double overshootTolerance;
    };
    const Case cases[] = {{"60 fps", 1.f / 60.f, 0.03}, {"15 fps", 1.f / 15.f, 0.12}};
    constexpr int kSize = 4;
    PhysicsPasses passes;
    ASSERT_TRUE(passes.ok());
    const double zeta = 0.35;
    const double predicted = std::exp(-3.14159265358979 * zeta / std::sqrt(1.0 - zeta * zeta));  // 0.309
    for (const Case& c : cases) {
        const Picture field(kSize, kSize, {1.f, 1.f, 1.f, 0.4f});
        PhysicsState state{Picture(kSize, kSize), Picture(kSize, kSize, {0.3f, 0.f, 1.f, 0.4f})};
        PhysicsUniforms m{c.dt, 1.f, 1.f};
        std::vector<double> d;
        const int frames = static_cast<int>(4.0 / c.dt);
        for (int frame = 0; frame < frames; ++frame) {
            state = runPhysics(passes, field, state, m);
            d.push_back(state.phys.at(1, 1)[2]);
            EXPECT_EQ(state.phys.at(1, 1)[3], 0.f) << c.name << ": nothing moves the other axis";
        }
        const double peak = *std::max_element(d.begin(), d.end());
        const double trough = *std::min_element(d.begin(), d.end());
        // A kick of 0.3 uv/s against a stiffness of 101: a first swing of about 0.3 / 10 x 0.64.
        EXPECT_GT(peak, 0.01) << c.name;
        EXPECT_LT(peak, 0.03) << c.name;
        EXPECT_LT(std::max_element(d.begin(), d.end()) - d.begin(), std::min_element(d.begin(), d.end()) - d.begin())
            << c.name << ": out first, then back past zero";
        EXPECT_NEAR(-trough / peak, predicted, c.overshootTolerance) << c.name;
        EXPECT_LT(std::fabs(d.back()), 2e-3 * peak) << c.name << ": settled after four seconds";
    }
}

}  // namespace
}  // namespace qivtest
