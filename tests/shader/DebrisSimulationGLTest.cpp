// The debris simulation and atlas passes on tiny textures against a CPU model of one step: a handful
// of pieces in 96 x 1 state textures, small mask, physics, motion and effect pictures made in the
// test, the four stages drawn with identical inputs and read back. Besides agreeing with the model,
// each case checks the behaviour it stands for (drag without overshoot, floor and wall bounces,
// body contacts, the immunity after birth, leaving the frame, where pieces may be born).
//
// Tolerances: the state is RGBA32F and the model runs in single precision too, but exp() and the
// filtered reads differ from the C library by a few units in the last place, so values are compared
// to 2e-5 relative to their size (kTolerance). The hash ends in fract() of a product of numbers up
// to about 90, so one bit anywhere changes it completely; the shader evaluates it exactly as written
// (its steps are `precise`) and the model does the same in single precision, so the two agree bit
// for bit. A spawn decision within kHashMargin of its threshold is still not held against the model
// (the hash's arguments are computed outside it), and fixtures are uniform or linear where the
// candidate points fall, so a candidate that moves by a rounding reads the same values.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "debris/DebrisMaterials.h"
#include "debris/DebrisShaderSource.h"
#include "debris/ShaderTexts.h"
#include "shader/FieldPassTestSupport.h"
#include "support/GlTestContext.h"

namespace qivtest {
namespace {

using fieldpass::drawPass;
using fieldpass::FloatTexture;
using fieldpass::PassProgram;
using fieldpass::Picture;
using fieldpass::Rgba;
using fieldpass::sampleBilinear;

constexpr int kPieces = 96;
constexpr float kTolerance = 2e-5f;
constexpr float kHashMargin = 2e-3f;

// ---- CPU model ----------------------------------------------------------------------------------

float fract(float x) { return x - std::floor(x); }

float h21(float a, float b) {
    float px = fract(a * 123.34f), py = fract(b * 456.21f);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return fract(px * py);
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

struct Piece {
    std::array<Rgba, 4> s{};  // s0..s3
};

struct Pictures {
    Picture fx, phys, field, motion;
};

struct Uniforms {
    float useMotion = 0.f;
    float dt = 1.f / 60.f;
    float amount = 1.f;
    float inertia = 1.f;
    float seed = 1.61803f;
    float aspect = 16.f / 9.f;
    debris::SimulationMaterial m{};
};

// The material a case starts from: a table row with Collide and Ground at 1.
debris::SimulationMaterial material(int row, float collide = 1.f, float ground = 1.f) {
    return debris::simulationMaterial(debris::materialTable()[static_cast<std::size_t>(row)], collide, ground);
}

// How close a spawn decision of the model came to a hash threshold (for kHashMargin).
struct Decisions {
    float closest = 1.f;
    void note(float hash, float threshold) { closest = std::min(closest, std::fabs(hash - threshold)); }
};

// One step of piece i, as the simulation describes it, written from the description and not from
// the shader.
Piece stepModel(int index, const Piece& in, const Pictures& p, const Uniforms& u, Decisions* decisions = nullptr) {
    const float i = static_cast<float>(index);
    const debris::SimulationMaterial& m = u.m;
    const float aspect = u.aspect;
    float px = in.s[0][0], py = in.s[0][1], vx = in.s[0][2], vy = in.s[0][3];
    float life = in.s[1][0], grav = in.s[1][1], ang = in.s[1][2], spin = in.s[1][3];
    float size = in.s[2][0], sd = in.s[2][1], spawned = 0.f;
    float lifeS = in.s[2][3] > 0.1f ? in.s[2][3] : 1.f;
    float z = in.s[3][0], vz = in.s[3][1], tilt = in.s[3][2], tspd = in.s[3][3];
    auto at = [](const Picture& pic, float x, float y) { return sampleBilinear(pic, x, y); };
    auto gradient = [&](float x, float y) {
        const float e = 0.004f;
        return std::array<float, 2>{at(p.field, x + e, y)[2] - at(p.field, x - e, y)[2],
                                    at(p.field, x, y + e)[2] - at(p.field, x, y - e)[2]};
    };

    if (life > 0.f) {
        const float sizeMid = (m.mSizeMin + m.mSizeMax) / 2.f;
        const float tau = m.mTau * std::clamp(size / std::max(sizeMid, 1e-4f), 0.35f, 2.8f);
        const float k = std::exp(-u.dt / tau);
        const float gvy = -grav * tau;  // terminal velocity (0, gvy)
        const float v0x = vx, v0y = vy;
        vx = v0x * k;
        vy = gvy + (v0y - gvy) * k;
        vx += (h21(i, u.seed) - 0.5f) * m.mTurb * (1.f / aspect) * std::sqrt(u.dt) * 4.f;
        vy += (h21(u.seed, i + 5.f) - 0.5f) * m.mTurb * std::sqrt(u.dt) * 4.f;
        px += v0x * tau * (1.f - k);
        py += gvy * u.dt + (v0y - gvy) * tau * (1.f - k);

        const float age = (1.f - life) * m.mLife;
        if (m.mCollide > 0.f && age > 0.08f && std::fabs(z) < 0.28f && at(p.field, px, py)[0] > 0.5f) {
            const auto gn = gradient(px, py);
            const float gx = gn[0] / aspect, gy = gn[1];
            const float len = std::hypot(gx, gy);
            if (len > 1e-6f) {
                const float nx = -gx / len, ny = -gy / len;
                const Rgba body = at(p.phys, px, py);
                const float bx = body[0] * 1.6f * aspect, by = body[1] * 1.6f;
                float rx = vx * aspect - bx, ry = vy - by;
                const float vn = rx * nx + ry * ny;
                if (vn < 0.f) {
                    const float tx = rx - vn * nx, ty = ry - vn * ny;
                    const float r = m.mRest * m.mCollide, f = m.mFric * m.mCollide;
                    rx = -r * vn * nx + tx * (1.f - f);
                    ry = -r * vn * ny + ty * (1.f - f);
                    spin += (tx * ny - ty * nx) * 40.f * f;
                    tspd += std::fabs(vn) * 6.f * f;
                    vx = (bx + rx) / aspect;
                    vy = by + ry;
                }
                const float pen = std::max((at(p.field, px, py)[1] - 0.5f) * 0.03f, 0.f) + 0.004f;
                px += nx / aspect * pen * m.mCollide;
                py += ny * pen * m.mCollide;
            }
        }

        if (m.mFloor > 0.5f && m.mCollide > 0.f && grav > 0.05f) {
            const float fy = 0.03f + size * 0.5f;
            if (py < fy) {
                py = fy;
                if (vy < 0.f) {
                    vy = -vy * m.mRest;
                    if (vy < 0.06f) vy = 0.f;
                    vx *= 1.f - 0.7f * m.mFric;
                    spin *= 0.4f;
                    tspd *= 0.3f;
                }
                vx *= std::exp(-6.f * u.dt * m.mFric);
                const float flat = std::floor(tilt / 3.14159f + 0.5f) * 3.14159f;
                tilt = tilt + (flat - tilt) * 0.25f;
            }
        }

        if (m.mCollide > 0.f) {
            if (px < 0.f && vx < 0.f) {
                px = 0.f;
                vx = -vx * m.mRest;
            }
            if (px > 1.f && vx > 0.f) {
                px = 1.f;
                vx = -vx * m.mRest;
            }
        }

        vz *= k;
        z = std::clamp(z + vz * u.dt, -1.1f, 3.f);
        ang += spin * u.dt;
        spin *= std::exp(-u.dt / 1.5f);
        tilt += tspd * u.dt;
        tspd *= std::exp(-u.dt / 2.f);
        life -= u.dt / (m.mLife * lifeS);
        if (px < -0.2f || px > 1.2f || py < -0.2f || py > 1.35f) life = 0.f;
    } else {
        const float chance = std::min(u.amount * 0.6f * m.mSpawn, 0.95f);
        const float roll = h21(i, u.seed);
        if (decisions) decisions->note(roll, chance);
        if (roll < chance) {
            for (int kk = 0; kk < 24; ++kk) {
                const float k = static_cast<float>(kk);
                const float cx = h21(i * 1.37f + k, u.seed * 1.1f), cy = h21(k * 2.11f + i, u.seed * 1.7f + 3.f);
                const Rgba body = at(p.phys, cx, cy);
                const float bvx = body[0] * 1.6f, bvy = body[1] * 1.6f;
                const float spd = std::hypot(bvx * aspect, bvy);
                const float edge = 1.f - std::fabs(at(p.field, cx, cy)[2] - 0.5f) * 2.f;
                const float mot = u.useMotion > 0.5f ? at(p.motion, cx, cy)[0] : 1.f;
                if (edge < 0.35f || mot < 0.3f || at(p.fx, cx, cy)[3] < 0.6f) continue;
                const auto gn = gradient(cx, cy);
                const float len = std::hypot(gn[0], gn[1]);
                const float nox = len > 1e-5f ? -gn[0] / len : 0.f, noy = len > 1e-5f ? -gn[1] / len : 0.f;
                const bool drip = m.mDrip > 0.f && noy < -0.55f && spd < 0.15f;
                if (spd < 0.15f && !drip) continue;
                if (drip) {
                    const float dripRoll = h21(i + 3.f, u.seed * 2.3f);
                    if (decisions) decisions->note(dripRoll, 0.25f);
                    if (dripRoll > 0.25f) continue;
                }
                const float hx = h21(i, u.seed + 7.f), hy = h21(i + 9.f, u.seed), hz = h21(u.seed, i * 3.f),
                            hw = h21(u.seed * 0.7f, i + 11.f);
                const float strong = smoothstep(0.15f, 1.2f, spd);
                const float Bx = bvx * m.mInherit * u.inertia, By = bvy * m.mInherit * u.inertia;
                px = cx;
                py = cy;
                z = 0.f;
                life = 1.f;
                ang = 0.f;
                tilt = 0.f;
                if (drip) {
                    vx = 0.f;
                    vy = -0.05f;
                    vz = 0.f;
                } else {
                    const float pop = m.mPop * (0.6f + 0.8f * hz) * (0.5f + strong) * u.inertia;
                    vx = Bx + nox * pop / aspect + (hx - 0.5f) * (0.14f / aspect) * (0.5f + strong);
                    vy = By + noy * pop + (hy - 0.5f) * 0.14f * (0.5f + strong);
                    vz = (hw - 0.5f) * 2.f * (m.mPop * 1.8f + 0.15f) * (0.4f + strong) * u.inertia;
                }
                grav = (m.mG >= 0.f && m.mG < 0.5f) ? 0.02f + 0.12f * hx : m.mG * (0.8f + 0.4f * hx);
                spin = (hy - 0.5f) * 2.f * m.mSpin * (0.5f + strong);
                tspd = (hz - 0.5f) * 2.f * (m.mSpin * 1.2f + 0.4f) * (0.4f + strong);
                const float sMid = (m.mSizeMin + m.mSizeMax) / 2.f;
                const float target = m.mSizeBy >= 0.f ? m.mSizeMax : m.mSizeMin;
                const float t = strong * std::fabs(m.mSizeBy);
                size = (sMid + (target - sMid) * t) * (0.65f + 0.7f * hz);
                size *= std::exp((hw - 0.5f) * 1.9f);
                size = std::clamp(size, 0.4f * m.mSizeMin, 2.f * m.mSizeMax);
                const float massK = std::clamp(size / std::max(sMid, 1e-4f), 0.4f, 2.5f);
                if (!drip) {
                    const float carry = 0.7f + 0.6f * fract(hy * 5.3f);
                    vx = (vx - Bx) / std::sqrt(massK) + Bx * carry;
                    vy = (vy - By) / std::sqrt(massK) + By * carry;
                }
                lifeS = 0.6f + 0.8f * fract(hx * 7.31f + hw);
                sd = hx * 97.f;
                spawned = 1.f;
                break;
            }
        }
    }
    Piece out;
    out.s[0] = {px, py, vx, vy};
    out.s[1] = {std::max(life, 0.f), grav, ang, spin};
    out.s[2] = {size, sd, spawned, lifeS};
    out.s[3] = {z, vz, tilt, tspd};
    return out;
}

// ---- running the pass ---------------------------------------------------------------------------

using State = std::array<Picture, 4>;

State emptyState() { return {Picture(kPieces, 1), Picture(kPieces, 1), Picture(kPieces, 1), Picture(kPieces, 1)}; }

void put(State& state, int i, const Piece& piece) {
    for (std::size_t s = 0; s < 4; ++s) state[s].at(i, 0) = piece.s[s];
}

Piece get(const State& state, int i) {
    Piece piece;
    for (std::size_t s = 0; s < 4; ++s) piece.s[s] = state[s].at(i, 0);
    return piece;
}

class DebrisSimulationGLTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        mProgram = std::make_unique<PassProgram>(debris::withDebrisHelpers(embedded::kDebrisSimulation));
        ASSERT_TRUE(mProgram->ok());
    }
    void TearDown() override {
        mProgram.reset();
        GlTest::TearDown();
    }

    // The four stages over the state with identical inputs, as the frame draws them.
    State step(const State& state, const Pictures& p, const Uniforms& u) const {
        const PassProgram& program = *mProgram;
        FloatTexture s0(state[0]), s1(state[1]), s2(state[2]), s3(state[3]);
        FloatTexture fx(p.fx), phys(p.phys), field(p.field), motion(p.motion);
        State next;
        for (int stage = 0; stage < 4; ++stage) {
            next[static_cast<std::size_t>(stage)] = drawPass(program, kPieces, 1,
                                                             {{0, fx.id()},
                                                              {1, s0.id()},
                                                              {2, s1.id()},
                                                              {3, s2.id()},
                                                              {4, phys.id()},
                                                              {5, field.id()},
                                                              {6, motion.id()},
                                                              {7, s3.id()}},
                                                             [&] {
                                                                 program.set1i("fxTex", 0);
                                                                 program.set1i("s0Tex", 1);
                                                                 program.set1i("s1Tex", 2);
                                                                 program.set1i("s2Tex", 3);
                                                                 program.set1i("physTex", 4);
                                                                 program.set1i("fieldTex", 5);
                                                                 program.set1i("motionTex", 6);
                                                                 program.set1i("s3Tex", 7);
                                                                 program.set1f("useMotion", u.useMotion);
                                                                 program.set1f("dt", u.dt);
                                                                 program.set1f("amount", u.amount);
                                                                 program.set1f("inertia", u.inertia);
                                                                 program.set1f("seed", u.seed);
                                                                 program.set1f("stage", static_cast<float>(stage));
                                                                 program.set1f("aspect", u.aspect);
                                                                 program.set1f("mG", u.m.mG);
                                                                 program.set1f("mTau", u.m.mTau);
                                                                 program.set1f("mInherit", u.m.mInherit);
                                                                 program.set1f("mPop", u.m.mPop);
                                                                 program.set1f("mSpin", u.m.mSpin);
                                                                 program.set1f("mLife", u.m.mLife);
                                                                 program.set1f("mSizeMin", u.m.mSizeMin);
                                                                 program.set1f("mSizeMax", u.m.mSizeMax);
                                                                 program.set1f("mSpawn", u.m.mSpawn);
                                                                 program.set1f("mDrip", u.m.mDrip);
                                                                 program.set1f("mTurb", u.m.mTurb);
                                                                 program.set1f("mSizeBy", u.m.mSizeBy);
                                                                 program.set1f("mRest", u.m.mRest);
                                                                 program.set1f("mFric", u.m.mFric);
                                                                 program.set1f("mCollide", u.m.mCollide);
                                                                 program.set1f("mFloor", u.m.mFloor);
                                                             });
        }
        return next;
    }

    std::unique_ptr<PassProgram> mProgram;
};

bool near(float actual, float expected) {
    return std::fabs(actual - expected) <= kTolerance * std::max(1.f, std::fabs(expected));
}

std::string describe(const Piece& p) {
    std::string text;
    for (const Rgba& s : p.s) text += fieldpass::describe(s) + " ";
    return text;
}

// Every texel of every stage as the model says; pieces not listed must be what the model makes of
// a cleared texel too.
void expectModel(const char* name, const State& before, const State& after, const Pictures& p, const Uniforms& u) {
    int misses = 0;
    for (int i = 0; i < kPieces; ++i) {
        const Piece expected = stepModel(i, get(before, i), p, u);
        const Piece actual = get(after, i);
        bool same = true;
        for (std::size_t s = 0; s < 4; ++s)
            for (std::size_t c = 0; c < 4; ++c) same = same && near(actual.s[s][c], expected.s[s][c]);
        if (!same && misses++ < 4)
            ADD_FAILURE() << name << ": piece " << i << " is " << describe(actual) << "\n  expected "
                          << describe(expected);
    }
}

// A still, empty scene: transparent picture, no body, no motion.
Pictures emptyScene() {
    Pictures p;
    p.fx = Picture(16, 16);
    p.phys = Picture(16, 16);
    p.field = Picture(16, 16);
    p.motion = Picture(16, 16);
    return p;
}

Piece alive(float x, float y, float vx, float vy, float size, float life = 0.5f, float grav = 4.9f) {
    Piece p;
    p.s[0] = {x, y, vx, vy};
    p.s[1] = {life, grav, 0.3f, 2.f};
    p.s[2] = {size, 12.f, 0.f, 1.f};
    p.s[3] = {0.f, 0.f, 0.4f, 1.f};
    return p;
}

// ---- interface ----------------------------------------------------------------------------------

TEST_F(DebrisSimulationGLTest, DeclaresExactlyTheUniformsThePipelineSets) {
    const std::vector<const char*> names = {
        "fxTex",     "s0Tex",    "s1Tex",   "s2Tex",   "physTex", "fieldTex", "motionTex", "s3Tex",
        "useMotion", "dt",       "amount",  "inertia", "seed",    "stage",    "aspect",    "mG",
        "mTau",      "mInherit", "mPop",    "mSpin",   "mLife",   "mSizeMin", "mSizeMax",  "mSpawn",
        "mDrip",     "mTurb",    "mSizeBy", "mRest",   "mFric",   "mCollide", "mFloor"};
    GLint active = 0;
    glGetProgramiv(mProgram->id(), GL_ACTIVE_UNIFORMS, &active);
    EXPECT_EQ(active, static_cast<GLint>(names.size()));
    for (const char* name : names) EXPECT_GE(glGetUniformLocation(mProgram->id(), name), 0) << name;
}

// ---- alive pieces -------------------------------------------------------------------------------

// At 15 frames per second a light leaf's drag time (0.09 s x 0.35 = 0.03 s) is half a frame: an
// explicit step would overshoot the terminal velocity and oscillate. The exact solution approaches
// it from either side, never crossing, with the position of the exact integral.
TEST_F(DebrisSimulationGLTest, ExactDragApproachesTerminalVelocityWithoutOvershoot) {
    Uniforms u;
    u.dt = 1.f / 15.f;
    u.m = material(debris::kLeafPaper, 0.f);  // no contacts: free flight only
    const Pictures scene = emptyScene();
    struct Case {
        const char* name;
        int index;
        Piece piece;
    };
    const Case cases[] = {
        {"small leaf from rest", 3, alive(0.5f, 0.9f, 0.f, 0.f, 0.004f)},
        {"small leaf thrown down faster than terminal", 4, alive(0.5f, 0.9f, 0.3f, -2.f, 0.004f)},
        {"middle leaf thrown up", 5, alive(0.4f, 0.5f, -0.2f, 1.5f, 0.024f)},
        {"big leaf, tau capped at 2.8 x", 6, alive(0.6f, 0.7f, 0.f, 0.f, 0.2f)},
    };
    State state = emptyState();
    for (const Case& c : cases) put(state, c.index, c.piece);
    const State first = step(state, scene, u);
    expectModel("one step at 1/15 s", state, first, scene, u);

    // Several frames: the vertical speed never crosses the terminal speed, and gets there.
    State s = state;
    std::array<float, 4> startGap{};
    for (std::size_t k = 0; k < 4; ++k) {
        const Piece& p = cases[k].piece;
        const float sizeMid = (u.m.mSizeMin + u.m.mSizeMax) / 2.f;
        const float tau = u.m.mTau * std::clamp(p.s[2][0] / sizeMid, 0.35f, 2.8f);
        startGap[k] = p.s[0][3] + p.s[1][1] * tau;
    }
    for (int frame = 0; frame < 12; ++frame) {
        s = step(s, scene, u);
        for (std::size_t k = 0; k < 4; ++k) {
            const Case& c = cases[k];
            const Piece p = get(s, c.index);
            const float sizeMid = (u.m.mSizeMin + u.m.mSizeMax) / 2.f;
            const float tau = u.m.mTau * std::clamp(c.piece.s[2][0] / sizeMid, 0.35f, 2.8f);
            const float gap = p.s[0][3] + c.piece.s[1][1] * tau;  // vy - terminal
            EXPECT_GE(gap * startGap[k], -1e-6f) << c.name << ", frame " << frame << ": crossed the terminal speed";
            EXPECT_LE(std::fabs(gap), std::fabs(startGap[k]) + 1e-6f) << c.name << ", frame " << frame;
            const float vx = c.piece.s[0][2] * std::exp(-static_cast<float>(frame + 1) * u.dt / tau);
            EXPECT_NEAR(p.s[0][2], vx, 1e-5f) << c.name << ": sideways the drag alone";
        }
    }
    const Piece small = get(s, 3);
    EXPECT_NEAR(small.s[0][3], -4.9f * 0.09f * 0.35f * 1.f, 1e-4f) << "the small leaf falls at its terminal speed";
}

// Falling pieces land on the floor (0.03 + half the size above the bottom): they bounce with the
// material's restitution unless the bounce is slower than 0.06, and lose sideways speed and spin.
TEST_F(DebrisSimulationGLTest, FloorLandingBouncesOrSettles) {
    struct Case {
        const char* name;
        Piece piece;
        float collide, ground;
        bool onFloor;  // ends at the floor height
        bool bounces;  // leaves it upwards
    };
    const float size = 0.02f;
    const float floorY = 0.03f + size * 0.5f;
    const Case cases[] = {
        {"fast landing bounces", alive(0.3f, floorY + 0.01f, 0.4f, -2.f, size), 1.f, 1.f, true, true},
        {"slow landing settles (bounce below 0.06)", alive(0.4f, floorY + 0.0005f, 0.4f, -0.02f, size), 1.f, 1.f, true,
         false},
        {"resting piece stays down and slides slower", alive(0.5f, floorY, 0.3f, 0.f, size), 1.f, 1.f, true, false},
        {"Ground 0.5 has no floor", alive(0.6f, floorY + 0.01f, 0.f, -2.f, size), 1.f, 0.5f, false, false},
        {"Collide 0 has no floor", alive(0.7f, floorY + 0.01f, 0.f, -2.f, size), 0.f, 1.f, false, false},
        {"a floating piece (gravity 0.05) ignores the floor",
         alive(0.8f, floorY + 0.001f, 0.f, -0.5f, size, 0.5f, 0.05f), 1.f, 1.f, false, false},
    };
    for (const Case& c : cases) {
        Uniforms u;
        u.m = material(debris::kSolid, c.collide, c.ground);
        State state = emptyState();
        put(state, 10, c.piece);
        const State next = step(state, emptyScene(), u);
        expectModel(c.name, state, next, emptyScene(), u);
        const Piece p = get(next, 10);
        if (c.onFloor) {
            EXPECT_FLOAT_EQ(p.s[0][1], floorY) << c.name;
            EXPECT_LT(std::fabs(p.s[0][2]), std::fabs(c.piece.s[0][2])) << c.name << ": slides slower";
        } else {
            EXPECT_LT(p.s[0][1], floorY) << c.name << ": passes the floor height";
        }
        if (c.onFloor && !c.bounces) {
            EXPECT_EQ(p.s[0][3], 0.f) << c.name << ": at rest";
        }
        if (c.bounces) {
            EXPECT_GT(p.s[0][3], 0.06f) << c.name;
            EXPECT_LT(p.s[0][3], 2.2f * 0.45f) << c.name << ": restitution 0.45";
            EXPECT_NEAR(p.s[1][3], 2.f * 0.4f * std::exp(-u.dt / 1.5f), 1e-5f) << c.name << ": spin 0.4 x";
        }
    }
}

// Frame sides: a piece leaving through a side comes back with the restitution; without contacts it
// flies on, and past the margins it dies.
TEST_F(DebrisSimulationGLTest, WallsBounceAndTheFrameMarginsKill) {
    struct Case {
        const char* name;
        Piece piece;
        float collide;
        float x;  // expected position x; NaN: not checked
        bool bounced;
        bool dies;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"left wall", alive(0.001f, 0.5f, -1.f, 0.f, 0.02f), 1.f, 0.f, true, false},
        {"right wall", alive(0.999f, 0.5f, 1.f, 0.f, 0.02f), 1.f, 1.f, true, false},
        {"no walls without contacts", alive(0.001f, 0.5f, -1.f, 0.f, 0.02f), 0.f, nan, false, false},
        {"past the right margin", alive(1.199f, 0.5f, 1.f, 0.f, 0.02f), 0.f, nan, false, true},
        {"past the top margin", alive(0.5f, 1.349f, 0.f, 1.f, 0.02f, 0.5f, -0.9f), 0.f, nan, false, true},
        {"below the bottom margin", alive(0.5f, -0.199f, 0.f, -1.f, 0.02f), 0.f, nan, false, true},
        {"inside the margins lives", alive(0.5f, -0.15f, 0.f, 0.f, 0.02f, 0.5f, 0.f), 0.f, nan, false, false},
    };
    for (const Case& c : cases) {
        Uniforms u;
        u.m = material(debris::kSolid, c.collide);
        u.m.mFloor = 0.f;
        State state = emptyState();
        put(state, 40, c.piece);
        const State next = step(state, emptyScene(), u);
        expectModel(c.name, state, next, emptyScene(), u);
        const Piece p = get(next, 40);
        if (!std::isnan(c.x)) {
            EXPECT_EQ(p.s[0][0], c.x) << c.name;
        }
        if (c.bounced) {
            EXPECT_EQ(std::signbit(p.s[0][2]), !std::signbit(c.piece.s[0][2])) << c.name << ": turned round";
            EXPECT_NEAR(std::fabs(p.s[0][2]), 0.45f * std::fabs(c.piece.s[0][2]), 0.01f) << c.name;
        }
        EXPECT_EQ(p.s[1][0] == 0.f, c.dies) << c.name;
    }
}

// A body filling the left half of the picture: mask 1 there, the large blur falling from 1 to 0
// across x = 0.5 in a straight line, so its outward normal is +x everywhere in the test region;
// the small blur is 0.8 inside. phys gives the body's velocity.
Pictures leftBody(float bodyVx) {
    Pictures p = emptyScene();
    p.field = Picture(32, 32);
    p.phys = Picture(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float u = fieldpass::texelCentre(x, 32);
            p.field.at(x, y) = {u < 0.5f ? 1.f : 0.f, 0.8f, std::clamp(1.f - 2.f * (u - 0.25f), 0.f, 1.f), 0.5f};
            p.phys.at(x, y) = {bodyVx, 0.f, 0.f, 0.f};
        }
    return p;
}

// Pieces inside the body moving into it are turned back along the outward normal with the
// restitution; a grazing hit sets them spinning; every piece inside is pushed out. Young pieces
// (the first 0.08 s), pieces off the body's depth and Collide 0 have no contact.
TEST_F(DebrisSimulationGLTest, BodyContactsPushOutAlongTheNormal) {
    struct Case {
        const char* name;
        Piece piece;
        float collide;
        float bodyVx;
        bool contact;    // pushed out and turned
        bool spinsAnew;  // the hit changes the spin (beyond its decay)
    };
    const float lifeOld = 0.5f;                  // age 1.1 s for Solid (mLife 2.2)
    const float lifeYoung = 1.f - 0.05f / 2.2f;  // age 0.05 s
    auto at = [](float x, float vx, float vy, float life, float z = 0.f) {
        Piece p = alive(x, 0.5f, vx, vy, 0.02f, life, 0.f);  // no gravity: only the contact moves it
        p.s[1][3] = 0.f;                                     // no spin
        p.s[3] = {z, 0.f, 0.f, 0.f};
        return p;
    };
    const Case cases[] = {
        {"head-on into the body", at(0.4f, -0.5f, 0.f, lifeOld), 1.f, 0.f, true, false},
        {"grazing hit", at(0.4f, -0.2f, 1.f, lifeOld), 1.f, 0.f, true, true},
        {"moving out already: only pushed", at(0.4f, 0.3f, 0.f, lifeOld), 1.f, 0.f, true, false},
        {"the moving body throws a resting piece", at(0.4f, 0.f, 0.f, lifeOld), 1.f, 0.4f, true, false},
        {"younger than 0.08 s", at(0.4f, -0.5f, 0.f, lifeYoung), 1.f, 0.f, false, false},
        {"off the body's depth", at(0.4f, -0.5f, 0.f, lifeOld, 0.3f), 1.f, 0.f, false, false},
        {"Collide 0", at(0.4f, -0.5f, 0.f, lifeOld), 0.f, 0.f, false, false},
        {"outside the mask", at(0.6f, -0.5f, 0.f, lifeOld), 1.f, 0.f, false, false},
    };
    for (const Case& c : cases) {
        Uniforms u;
        u.m = material(debris::kSolid, c.collide);
        const Pictures scene = leftBody(c.bodyVx);
        State state = emptyState();
        put(state, 20, c.piece);
        const State next = step(state, scene, u);
        expectModel(c.name, state, next, scene, u);

        // The same piece in free flight, for comparison.
        Uniforms free = u;
        free.m.mCollide = 0.f;
        const Piece flight = stepModel(20, c.piece, scene, free);
        const Piece p = get(next, 20);
        if (c.contact) {
            EXPECT_GT(p.s[0][0], flight.s[0][0] + 0.003f / u.aspect) << c.name << ": pushed out along +x";
            EXPECT_NEAR(p.s[0][1], flight.s[0][1], 1e-6f) << c.name << ": not along y";
            EXPECT_GE(p.s[0][2], 0.f) << c.name << ": not moving into the body any more";
        } else {
            EXPECT_NEAR(p.s[0][0], flight.s[0][0], 1e-6f) << c.name;
            EXPECT_NEAR(p.s[0][2], flight.s[0][2], 1e-6f) << c.name;
        }
        EXPECT_EQ(std::fabs(p.s[1][3]) > 0.1f, c.spinsAnew) << c.name << ": spin " << p.s[1][3];
    }
}

// Depth, rotation and ageing: the depth speed decays with the drag, z is held to -1.1..3, spin and
// tumble decay, life falls by dt over the piece's own lifetime (a stored factor of 0.1 or less
// counts as 1).
TEST_F(DebrisSimulationGLTest, DepthRotationAndAgeing) {
    Uniforms u;
    u.m = material(debris::kFragment, 0.f);
    State state = emptyState();
    Piece a = alive(0.5f, 0.5f, 0.f, 0.f, 0.02f, 0.9f, 0.05f);
    a.s[3] = {2.99f, 5.f, 1.f, 3.f};  // flies away, clamped at 3
    a.s[2][3] = 1.4f;
    Piece b = alive(0.5f, 0.5f, 0.f, 0.f, 0.02f, 0.5f, 0.05f);
    b.s[3] = {-1.f, -10.f, 0.f, 0.f};  // at the camera, clamped at -1.1
    b.s[2][3] = 0.05f;                 // counts as 1
    Piece c = alive(0.5f, 0.5f, 0.f, 0.f, 0.02f, 0.005f, 0.05f);
    put(state, 0, a);
    put(state, 95, b);
    put(state, 50, c);
    const State next = step(state, emptyScene(), u);
    expectModel("depth and rotation", state, next, emptyScene(), u);
    EXPECT_EQ(get(next, 0).s[3][0], 3.f);
    EXPECT_EQ(get(next, 95).s[3][0], -1.1f);
    EXPECT_NEAR(get(next, 0).s[1][0], 0.9f - u.dt / (1.8f * 1.4f), 1e-6f);
    EXPECT_NEAR(get(next, 95).s[1][0], 0.5f - u.dt / 1.8f, 1e-6f) << "a life factor of 0.05 counts as 1";
    EXPECT_EQ(get(next, 50).s[1][0], 0.f) << "life runs out and is stored as 0, not below";
    EXPECT_NEAR(get(next, 0).s[3][1], 5.f * std::exp(-u.dt / (0.3f * 0.02f / 0.023f)), 1e-4f)
        << "the depth speed decays with the drag";
}

// ---- dead pieces: where they are born ----------------------------------------------------------

// A scene where every candidate point passes: an opaque picture, the outline band of the large
// blur everywhere (0.5 falling slowly upwards, so the outward normal points up), motion
// everywhere and the body moving at `speed` (picture units per second before the 1.6 scale).
Pictures spawnScene(float speed, float blurSlope = -0.3f) {
    Pictures p;
    p.fx = Picture(16, 16, {0.5f, 0.4f, 0.3f, 1.f});
    p.phys = Picture(16, 16, {speed, 0.f, 0.f, 0.f});
    p.motion = Picture(16, 16, {1.f, 0.f, 0.f, 1.f});
    p.field = Picture(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            p.field.at(x, y) = {1.f, 0.5f, 0.5f + blurSlope * (fieldpass::texelCentre(y, 16) - 0.5f), 0.5f};
    return p;
}

int spawnedCount(const State& s) {
    int n = 0;
    for (int i = 0; i < kPieces; ++i) n += s[2].at(i, 0)[2] == 1.f;
    return n;
}

// Seeds where no piece's spawn roll lies within the hash tolerance of its threshold.
std::vector<float> clearSeeds(const Pictures& scene, const Uniforms& base, int wanted) {
    std::vector<float> seeds;
    const State dead = emptyState();
    for (int count = 1; count < 400 && static_cast<int>(seeds.size()) < wanted; ++count) {
        Uniforms u = base;
        u.seed = static_cast<float>(count % 9973) * 0.61803f + 1.f;
        Decisions d;
        for (int i = 0; i < kPieces; ++i) stepModel(i, get(dead, i), scene, u, &d);
        if (d.closest > kHashMargin) seeds.push_back(u.seed);
    }
    return seeds;
}

// Dead pieces roll for a spawn with chance Debris x 0.6 x mSpawn, never above 0.95, and are born
// at the first candidate point that passes, with the model's values throughout.
TEST_F(DebrisSimulationGLTest, SpawnChanceIsCappedAndBirthsFollowTheModel) {
    const Pictures scene = spawnScene(0.5f);
    struct Case {
        const char* name;
        int row;
        float amount;
        float chance;
    };
    const Case cases[] = {
        {"Solid at Debris 1: 0.6", debris::kSolid, 1.f, 0.6f},
        {"Solid at Debris 0.25: 0.15", debris::kSolid, 0.25f, 0.15f},
        {"Sand Dust at Debris 1: 1.8 held to 0.95", debris::kSandDust, 1.f, 0.95f},
    };
    for (const Case& c : cases) {
        Uniforms u;
        u.m = material(c.row);
        u.amount = c.amount;
        const std::vector<float> seeds = clearSeeds(scene, u, 3);
        ASSERT_EQ(seeds.size(), 3u) << c.name;
        int spawned = 0, refusedAboveCap = 0;
        for (float seed : seeds) {
            u.seed = seed;
            const State next = step(emptyState(), scene, u);
            expectModel(c.name, emptyState(), next, scene, u);
            spawned += spawnedCount(next);
            for (int i = 0; i < kPieces; ++i) {
                const float roll = h21(static_cast<float>(i), seed);
                EXPECT_EQ(next[2].at(i, 0)[2] == 1.f, roll < c.chance) << c.name << ", piece " << i;
                refusedAboveCap += roll >= 0.95f;
            }
        }
        const float share = static_cast<float>(spawned) / (3.f * kPieces);
        EXPECT_NEAR(share, c.chance, 0.1f) << c.name;
        if (c.chance == 0.95f) {
            EXPECT_GT(refusedAboveCap, 0) << "the fixture must roll above the cap somewhere";
            EXPECT_LT(spawned, 3 * kPieces);
        }
    }
}

// No births where the body is still (unless it drips), where the picture is transparent, off the
// outline band, or, with motion on, where nothing moved. Liquids drip off the underside of a slow
// body.
TEST_F(DebrisSimulationGLTest, NoBirthsWhereTheBodyIsStillTransparentOrOffTheOutline) {
    struct Case {
        const char* name;
        Pictures scene;
        int row;
        float useMotion;
        bool births;
        bool drips;
    };
    std::vector<Case> cases;
    cases.push_back({"moving outline: births", spawnScene(0.5f), debris::kSolid, 1.f, true, false});
    // 0.04 x 1.6 x aspect: 0.114 frame heights per second.
    cases.push_back({"body slower than 0.15", spawnScene(0.04f), debris::kSolid, 1.f, false, false});
    {
        Pictures s = spawnScene(0.5f);
        for (Rgba& t : s.fx.texels) t = {0.2f, 0.2f, 0.2f, 0.55f};
        cases.push_back({"picture alpha below 0.6", s, debris::kSolid, 1.f, false, false});
    }
    cases.push_back(
        {"a flat band (no normal) still gives births", spawnScene(0.5f, 0.f), debris::kSolid, 1.f, true, false});
    {
        Pictures s = spawnScene(0.5f, 0.f);
        for (Rgba& t : s.field.texels) t[2] = 0.9f;  // edge 0.2
        cases.push_back({"deep inside the large blur", s, debris::kSolid, 1.f, false, false});
    }
    {
        Pictures s = spawnScene(0.5f);
        for (Rgba& t : s.motion.texels) t[0] = 0.25f;
        cases.push_back({"no motion history", s, debris::kSolid, 1.f, false, false});
        cases.push_back({"motion off: its field is not read", s, debris::kSolid, 0.f, true, false});
    }
    // The large blur rising upwards: the body is above, its outward normal points down.
    cases.push_back({"slow underside drips (Water)", spawnScene(0.04f, 0.3f), debris::kWater, 1.f, true, true});
    cases.push_back({"slow top side does not drip", spawnScene(0.04f, -0.3f), debris::kWater, 1.f, false, false});
    cases.push_back({"no drip for a solid", spawnScene(0.04f, 0.3f), debris::kSolid, 1.f, false, false});

    for (const Case& c : cases) {
        Uniforms u;
        u.m = material(c.row);
        u.useMotion = c.useMotion;
        const std::vector<float> seeds = clearSeeds(c.scene, u, 2);
        ASSERT_EQ(seeds.size(), 2u) << c.name;
        int births = 0;
        for (float seed : seeds) {
            u.seed = seed;
            const State next = step(emptyState(), c.scene, u);
            expectModel(c.name, emptyState(), next, c.scene, u);
            births += spawnedCount(next);
            for (int i = 0; i < kPieces; ++i) {
                if (next[2].at(i, 0)[2] != 1.f) {
                    EXPECT_EQ(next[1].at(i, 0)[0], 0.f) << c.name << ": an unborn piece stays dead";
                    continue;
                }
                const Piece p = get(next, i);
                EXPECT_EQ(p.s[1][0], 1.f) << c.name;
                if (c.drips) {
                    EXPECT_EQ(p.s[0][2], 0.f) << c.name << ": drips straight down";
                    EXPECT_EQ(p.s[0][3], -0.05f) << c.name;
                }
            }
        }
        EXPECT_EQ(births > 0, c.births) << c.name << ": " << births << " births";
    }
}

// A piece that neither lives nor spawns keeps everything; "spawned" is 1 only in the frame of birth.
TEST_F(DebrisSimulationGLTest, DeadPiecesCarryOverAndSpawnedLastsOneFrame) {
    Uniforms u;
    u.m = material(debris::kSolid);
    u.amount = 0.f;  // no spawn rolls succeed
    State state = emptyState();
    Piece dead = alive(0.3f, 0.2f, 0.1f, -0.2f, 0.02f, 0.f, 4.f);
    dead.s[2] = {0.02f, 33.f, 1.f, 1.2f};
    Piece young = alive(0.3f, 0.8f, 0.f, 0.f, 0.02f, 1.f, 4.f);
    young.s[2][2] = 1.f;
    put(state, 7, dead);
    put(state, 8, young);
    const State next = step(state, emptyScene(), u);
    expectModel("carry over", state, next, emptyScene(), u);
    Piece expected = dead;
    expected.s[2][2] = 0.f;
    for (std::size_t s = 0; s < 4; ++s)
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(get(next, 7).s[s][k], expected.s[s][k]) << s << "," << k;
    EXPECT_EQ(get(next, 8).s[2][2], 0.f);
}

// ---- atlas --------------------------------------------------------------------------------------

class DebrisAtlasGLTest : public GlTest {};

// A piece born this frame copies the patch of the effect picture around its birth point into its
// tile; every other tile keeps last frame's atlas exactly.
TEST_F(DebrisAtlasGLTest, ABornPieceCapturesItsPatchAndOtherTilesKeepTheirs) {
    PassProgram program(debris::withDebrisHelpers(embedded::kDebrisAtlas));
    ASSERT_TRUE(program.ok());
    const float aspect = 16.f / 9.f;
    // The effect picture: a smooth colour field, different in every channel.
    Picture fx(64, 36);
    for (int y = 0; y < fx.height; ++y)
        for (int x = 0; x < fx.width; ++x) {
            const float u = fieldpass::texelCentre(x, fx.width), v = fieldpass::texelCentre(y, fx.height);
            fx.at(x, y) = {u, v, 0.5f + 0.5f * std::sin(9.f * u + 4.f * v), 0.25f + 0.5f * u * v};
        }
    // Last frame's atlas: a value per texel that says where it is.
    Picture previous(384, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 384; ++x)
            previous.at(x, y) = {fieldpass::texelCentre(x, 384), fieldpass::texelCentre(y, 256), 0.75f, 1.f};
    State state = emptyState();
    struct Born {
        int index;
        float x, y, size;
    };
    const Born born[] = {{0, 0.5f, 0.5f, 0.05f}, {13, 0.2f, 0.7f, 0.1f}, {95, 0.9f, 0.1f, 0.03f}};
    for (const Born& b : born) {
        state[0].at(b.index, 0) = {b.x, b.y, 3.f, -1.f};
        state[2].at(b.index, 0) = {b.size, 5.f, 1.f, 1.f};
    }
    // Alive but not born this frame: keeps its tile.
    state[0].at(50, 0) = {0.5f, 0.5f, 0.f, 0.f};
    state[2].at(50, 0) = {0.05f, 5.f, 0.f, 1.f};

    FloatTexture fxTexture(fx), previousTexture(previous), s0(state[0]), s2(state[2]);
    const Picture atlas =
        drawPass(program, 384, 256, {{0, fxTexture.id()}, {1, previousTexture.id()}, {2, s0.id()}, {3, s2.id()}}, [&] {
            program.set1i("fxTex", 0);
            program.set1i("prevAtlas", 1);
            program.set1i("s0Tex", 2);
            program.set1i("s2Tex", 3);
            program.set1f("aspect", aspect);
        });
    ASSERT_EQ(atlas.width, 384);

    auto bornAt = [&](int tile) -> const Born* {
        for (const Born& b : born)
            if (b.index == tile) return &b;
        return nullptr;
    };
    int misses = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 384; ++x) {
            const int tile = (y / 32) * 12 + x / 32;
            Rgba expected = previous.at(x, y);
            if (const Born* b = bornAt(tile)) {
                const float lx = fieldpass::texelCentre(x % 32, 32) * 2.f - 1.f,
                            ly = fieldpass::texelCentre(y % 32, 32) * 2.f - 1.f;
                expected = sampleBilinear(fx, b->x + lx * b->size / aspect, b->y + ly * b->size);
            }
            const Rgba& actual = atlas.at(x, y);
            bool same = true;
            // Copied tiles are read on their texel centres (exact up to the interpolated uv's last
            // bit); captured ones agree to the filter's rounding.
            for (std::size_t k = 0; k < 4; ++k)
                same = same && std::fabs(actual[k] - expected[k]) <= (bornAt(tile) ? 1e-4f : 1e-6f);
            if (!same && misses++ < 5)
                ADD_FAILURE() << "atlas texel (" << x << ", " << y << ") of tile " << tile << " is "
                              << fieldpass::describe(actual) << ", expected " << fieldpass::describe(expected);
        }
    }
}

}  // namespace
}  // namespace qivtest
