// The debris renderer (one instanced draw of the pieces into half-float layers, then one composite
// into the host's framebuffer) on small scenes made by uploading the piece state (four 96 x 1
// RGBA32F textures), an atlas and an effect picture:
// - against a per-pixel loop over all 96 pieces written on its own from the rules of the look
//   (debris_render_reference.glsl), for every shape, pieces in front and behind, glowing and not,
//   near the floor, fast and stretched, fluttering, snapped to cells, 96 at once; and soft clouds
//   of their on-screen sizes drawn into half-size layers, with a tolerance of their own (below);
// - behaviours with expectations of their own: no living piece gives the effect picture clamped
//   to valid premultiplied colour; depth decides whether the effect covers a piece; stars and
//   sparks add only glow; Digital snaps to cells; pieces whose state is not finite draw nothing;
//   the host's GL state is unchanged at either layer size; steady state creates no GL object; a
//   failed prepare, or layers prepared for another viewport, draw nothing.
//
// Tolerance against the loop: both draw into an RGBA32F framebuffer, and both compute each pixel's
// uv from its centre, so every texture read is at the same place in both (the texture units'
// filter weights are quantised, so a different rounding of uv alone could move a read across a
// sharp edge). What remains is the renderer's half-float layers: Mesa's llvmpipe truncates a float
// to half (it does not round), so each blend into a layer loses up to one unit in the last place,
// 2^-11 for values in [0.5, 1), always downwards, and a pixel collects that once per piece of the
// same layer over it. The floor contact shadow is left out where it is below 2^-12 (so at most
// that much alpha is missing), and a piece's quad ends only where its coverage is provably below
// the skip threshold (nothing missing). Measured over these scenes: at most 0.0013 (a third of an
// 8-bit step). The
// tolerance is half an 8-bit step, so an 8-bit frame differs from the loop's by at most one step.
// The mean must stay within a twentieth of it, so a small systematic fault cannot hide under the
// maximum.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debris/DebrisMaterials.h"
#include "debris/DebrisRenderer.h"
#include "gl/Bindings.h"
#include "gl/HostStateGuard.h"
#include "gl/ScreenQuad.h"
#include "shader/FieldPassTestSupport.h"
#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/Image.h"

namespace qivtest {
namespace {

using fieldpass::Rgba;
using fieldpass::Sequence;

constexpr int kPieces = 96;
constexpr float kLoopTolerance = 0.5f / 255.f;
constexpr float kLoopMeanTolerance = kLoopTolerance / 20.f;
// Half-size layers (soft materials) against the loop: the layers are drawn at the centres of texels
// two pixels apart and filtered back up linearly. Between texels that misses a lobe of standard
// deviation s pixels and height A by at most A / (2 s^2) (a second difference over 2 pixels); the
// clouds' narrowest lobes are 0.38 of their half-size, at least 14 pixels in these scenes (as at
// 720 lines), so s >= 5.3 and with A <= 0.74 that is 0.013, 3.4 steps. The light of lit clouds,
// read from the effect picture around them, moves with the texel over the picture's sharp edges:
// measured at most 0.0166 (4.2 steps) over these scenes, the mean at most 0.0004 and 0.2% of the
// channels more than one step off. The floor contact shadow is drawn at the full size (a band
// along the bottom, 8 bits). Tolerances: 6 steps at most, a fifth of a step on average, 0.5% of
// the channels beyond one step; a filter off by half a texel, or nearest instead of linear
// filtering, exceeds them.
constexpr float kHalfLoopTolerance = 6.f / 255.f;
constexpr float kHalfLoopMeanTolerance = 0.2f / 255.f;
constexpr double kHalfLoopBeyondStepShare = 0.005;
// Quarter-size layers (soft materials on viewports of 1080 lines or more): texels four pixels apart
// miss a lobe by at most 2 A / s^2; the narrowest lobes are at least 8.2 pixels there (half-sizes
// from 21.6 pixels), so that is 0.022, 5.6 steps. Measured over these scenes: at most 0.0148
// (3.8 steps) for the clouds as Gas Fire draws them and 0.0286 (7.3 steps) for lit ones, the mean
// at most 0.0008, and up to 2% of the channels more than one step off (1.5% for Gas Fire's own).
// Tolerances: 8 steps at most, 0.3 of a step on average, 3% of the channels beyond one step.
constexpr float kQuarterLoopTolerance = 8.f / 255.f;
constexpr float kQuarterLoopMeanTolerance = 0.3f / 255.f;
constexpr double kQuarterLoopBeyondStepShare = 0.03;

// ---- scenes -------------------------------------------------------------------------------------

// One piece's state texels: s0 (position, velocity), s1 (life, gravity, angle, spin), s2 (size,
// phase, spawned, life factor), s3 (z, z speed, tilt, tilt speed). Positions in picture units.
struct Piece {
    Rgba s0{}, s1{}, s2{}, s3{};
};

Piece makePiece(float x, float y, float size, float life, float z) {
    Piece p;
    p.s0 = {x, y, 0.f, 0.f};
    p.s1 = {life, 1.f, 0.f, 0.f};
    p.s2 = {size, 11.3f, 0.f, 1.f};
    p.s3 = {z, 0.f, 0.f, 0.f};
    return p;
}

struct Scene {
    std::array<Piece, kPieces> pieces{};  // all dead (zero) unless set
    debris::RenderMaterial material{};
    float ptime = 7.3f;
    float lastDt = 1.f / 30.f;
};

debris::RenderMaterial materialRow(int row) {
    return debris::renderMaterial(debris::materialTable()[static_cast<size_t>(row)]);
}

// Piece k of a scene goes to slot k x 37 mod 96, so scenes use tiles in every atlas row and the
// drawing order is not simply the order pieces were made in.
void place(Scene& scene, int k, const Piece& piece) { scene.pieces[static_cast<size_t>((k * 37) % kPieces)] = piece; }

// A crowd over the middle of the frame, clear of the floor: a third in front (z < -0.05), a third
// at the body's depth, a third far behind (`allBehind`: none in front); all ages, phases and
// orientations, backs showing too. Pieces k = 0..count-1.
void fillAirborne(Scene& scene, std::uint32_t seed, int count, bool allBehind = false) {
    Sequence r(seed);
    for (int k = 0; k < count; ++k) {
        Piece p = makePiece(r.between(0.3f, 0.7f), r.between(0.25f, 0.75f), r.between(0.03f, 0.08f),
                            k % 4 == 0 ? 1.f : r.between(0.05f, 1.f), 0.f);
        p.s3[0] = k % 3 == 0 ? r.between(-0.9f, -0.1f) : k % 3 == 1 ? 0.f : r.between(0.1f, 2.5f);
        if (allBehind) p.s3[0] = std::fabs(p.s3[0]);
        p.s0[2] = r.between(-0.3f, 0.3f);
        p.s0[3] = r.between(-0.3f, 0.3f);
        p.s1[2] = r.between(-3.f, 3.f);
        p.s2[1] = r.between(0.f, 97.f);
        p.s3[2] = r.between(-3.1f, 3.1f);
        place(scene, k, p);
    }
}

// The airborne crowd, then the special cases: resting, sliding and hovering on the floor, fast
// ones, the depth threshold either side, a piece alive but too close to death to cast a shadow, a
// dead piece left near the floor, pieces near death near and far.
void fillMixed(Scene& scene, std::uint32_t seed, int crowd) {
    fillAirborne(scene, seed, crowd);
    std::array<Piece, 11> s{};
    s[0] = makePiece(0.45f, 0.03f + 0.025f, 0.05f, 0.8f, 0.f);  // resting on the floor
    s[1] = makePiece(0.62f, 0.05f, 0.04f, 0.6f, 0.f);           // sliding
    s[1].s0[2] = 0.4f;
    s[2] = makePiece(0.3f, 0.16f, 0.06f, 0.9f, 0.2f);  // hovering above the floor
    s[3] = makePiece(0.5f, 0.5f, 0.04f, 0.7f, 0.f);    // fast
    s[3].s0[2] = 2.5f;
    s[3].s0[3] = -1.2f;
    s[4] = makePiece(0.4f, 0.6f, 0.05f, 0.9f, -0.4f);  // fast, in front
    s[4].s0[2] = -1.8f;
    s[4].s0[3] = 2.2f;
    s[5] = makePiece(0.55f, 0.45f, 0.07f, 1.f, -0.05f);   // at the threshold: behind
    s[6] = makePiece(0.57f, 0.47f, 0.07f, 1.f, -0.06f);   // just past it: in front
    s[7] = makePiece(0.7f, 0.06f, 0.05f, 0.0005f, 0.f);   // alive, casts no shadow
    s[8] = makePiece(0.2f, 0.05f, 0.05f, 0.f, 0.f);       // dead
    s[9] = makePiece(0.5f, 0.35f, 0.09f, 0.3f, -0.7f);    // near death, near the camera
    s[10] = makePiece(0.35f, 0.55f, 0.06f, 0.02f, 1.2f);  // almost gone, far
    for (size_t i = 0; i < s.size(); ++i) {
        s[i].s2[1] = 3.7f + 8.9f * static_cast<float>(i);
        s[i].s1[2] = 0.6f * static_cast<float>(i);
        s[i].s3[2] = -1.9f + 0.5f * static_cast<float>(i);
        place(scene, crowd + static_cast<int>(i), s[i]);
    }
}

// Pieces low over the floor, small and large, from resting to 0.22 above it, across the width.
void fillFloor(Scene& scene) {
    const float sizes[] = {0.004f, 0.01f, 0.03f, 0.06f, 0.1f};
    const float heights[] = {0.f, 0.02f, 0.08f, 0.15f, 0.19f, 0.22f};
    int k = 0;
    for (float size : sizes) {
        for (float h : heights) {
            Piece p = makePiece(0.05f + 0.03f * static_cast<float>(k), 0.03f + h, size,
                                0.5f + 0.015f * static_cast<float>(k), k % 2 == 0 ? 0.f : -0.3f);
            p.s2[1] = 1.3f * static_cast<float>(k);
            place(scene, k++, p);
        }
    }
}

// Every slot alive, piled over each other.
void fillCrowd(Scene& scene, std::uint32_t seed) {
    Sequence r(seed);
    for (int i = 0; i < kPieces; ++i) {
        Piece p = makePiece(r.between(0.15f, 0.85f), r.between(0.05f, 0.9f), r.between(0.02f, 0.06f),
                            r.between(0.05f, 1.f), r.between(-0.6f, 1.f));
        p.s0[2] = r.between(-1.f, 1.f);
        p.s0[3] = r.between(-1.f, 1.f);
        p.s1[2] = r.between(-3.f, 3.f);
        p.s2[1] = r.between(0.f, 97.f);
        p.s3[2] = r.between(-3.f, 3.f);
        scene.pieces[static_cast<size_t>(i)] = p;
    }
}

// ---- pictures -----------------------------------------------------------------------------------

std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// An RGBA8 picture from a function of the texel centre (u, v; v = 0 at the bottom) giving straight
// colour and alpha; stored premultiplied, top row first.
template <typename Straight>
ffglhost::Image makePicture(int width, int height, Straight straight) {
    ffglhost::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = straight(texelCentre(x, width), texelCentre(y, height));
            std::uint8_t* p = image.pixel(x, height - 1 - y);
            p[0] = byte(c[0] * c[3]);
            p[1] = byte(c[1] * c[3]);
            p[2] = byte(c[2] * c[3]);
            p[3] = byte(c[3]);
        }
    }
    return image;
}

// Twelve by eight tiles, each its own colour with a gradient and a stripe, some with soft
// transparent corners, tile 5 fully transparent (the shapes' fallback colours).
ffglhost::Image makeAtlas() {
    return makePicture(384, 256, [](float u, float v) -> Rgba {
        const int col = std::min(static_cast<int>(u * 12.f), 11);
        const int row = std::min(static_cast<int>(v * 8.f), 7);
        const int i = row * 12 + col;
        const float lu = u * 12.f - static_cast<float>(col), lv = v * 8.f - static_cast<float>(row);
        if (i == 5) return {0.f, 0.f, 0.f, 0.f};
        const float shade = 0.6f + 0.4f * lu;
        const float stripe = std::fabs(lv - 0.5f) < 0.08f ? 0.25f : 0.f;
        Rgba c = {(0.15f + static_cast<float>((i * 53) % 80) / 100.f) * shade + stripe,
                  (0.15f + static_cast<float>((i * 97) % 80) / 100.f) * shade,
                  (0.15f + static_cast<float>((i * 31) % 80) / 100.f) * shade + stripe, 1.f};
        if (i % 3 == 0) {
            const float d = std::hypot(lu - 0.5f, lv - 0.5f);
            c[3] = std::clamp(1.4f - 1.6f * d, 0.f, 1.f);
        }
        return c;
    });
}

// The effect picture: transparent around an opaque warm body, a half-transparent band on the right
// and a lit floor on the left (the floor bounce reads it).
ffglhost::Image makeEffect(int width, int height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    return makePicture(width, height, [aspect](float u, float v) -> Rgba {
        const float d = std::hypot((u - 0.38f) * aspect, v - 0.55f);
        if (d < 0.22f) return {0.9f, 0.45f + 0.4f * v, 0.15f, 1.f};
        if (u > 0.62f && u < 0.78f) return {0.2f, 0.7f, 0.9f, 0.5f};
        if (v < 0.06f && u < 0.5f) return {0.3f, 0.5f, 1.f, 1.f};
        return {0.f, 0.f, 0.f, 0.f};
    });
}

ffglhost::Image uniformPicture(int width, int height, std::array<std::uint8_t, 4> rgba) {
    ffglhost::Image image(width, height);
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = rgba[i % 4];
    return image;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- GL side --------------------------------------------------------------------------------------

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
};

// A scene's state as four 96 x 1 RGBA32F textures.
class StateTextures {
public:
    explicit StateTextures(const Scene& scene) {
        for (size_t t = 0; t < 4; ++t) {
            std::vector<float> texels;
            for (const Piece& p : scene.pieces) {
                const Rgba& v = t == 0 ? p.s0 : t == 1 ? p.s1 : t == 2 ? p.s2 : p.s3;
                texels.insert(texels.end(), v.begin(), v.end());
            }
            mTextures[t] = std::make_unique<FloatTexture>(kPieces, 1, texels, GL_NEAREST);
        }
    }
    std::array<GLuint, 4> ids() const {
        return {mTextures[0]->id(), mTextures[1]->id(), mTextures[2]->id(), mTextures[3]->id()};
    }

private:
    std::array<std::unique_ptr<FloatTexture>, 4> mTextures;
};

class DebrisRendererGLTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(mAtlas.upload(makeAtlas(), 0, error)) << error;
        ASSERT_TRUE(mQuad.create());
        ASSERT_TRUE(mRenderer.init());
    }
    void TearDown() override {
        mRenderer.release();
        mQuad.release();
        mAtlas.release();
        mEffect.release();
        mReference.reset();
        GlTest::TearDown();
    }

    void useEffect(const ffglhost::Image& picture) {
        std::string error;
        ASSERT_TRUE(mEffect.upload(picture, 0, error)) << error;
        mEffectWidth = picture.width;
        mEffectHeight = picture.height;
    }
    float aspect() const { return static_cast<float>(mEffectWidth) / static_cast<float>(mEffectHeight); }

    debris::DebrisRenderInputs inputs(const Scene& scene, const StateTextures& state, GLuint framebuffer,
                                      const Viewport& v) const {
        debris::DebrisRenderInputs in;
        in.effectPicture = mEffect.handle();
        in.atlas = mAtlas.handle();
        in.state = state.ids();
        in.hostFramebuffer = framebuffer;
        in.viewport = {v.x, v.y, v.width, v.height};
        in.lastDt = scene.lastDt;
        in.aspect = aspect();
        in.ptime = scene.ptime;
        in.material = scene.material;
        return in;
    }

    // The renderer's frame of `scene` in `target` at `v`, with layers of the given size.
    void drawRenderer(const Scene& scene, ffglhost::HostFramebuffer& target, const Viewport& v,
                      debris::LayerSize layers = debris::LayerSize::Full) {
        const StateTextures state(scene);
        ASSERT_TRUE(mRenderer.prepare(v.width, v.height, layers));
        mRenderer.render(inputs(scene, state, target.framebuffer(), v));
        ASSERT_EQ(ffglhost::takeGlErrorText(), "");
    }

    // The per-pixel loop's frame of `scene` in `target` at `v`.
    void drawReference(const Scene& scene, ffglhost::HostFramebuffer& target, const Viewport& v) {
        if (!mReference) {
            mReference = std::make_unique<fieldpass::PassProgram>(
                readText(std::string(QIV_SOURCE_DIR) + "/tests/shader/debris_render_reference.glsl"));
        }
        ASSERT_TRUE(mReference->ok());
        const StateTextures state(scene);
        const std::array<GLuint, 4> s = state.ids();
        gl::FramebufferBinding framebuffer(target.framebuffer());
        gl::ViewportBinding viewport(v.x, v.y, v.width, v.height);
        gl::ProgramBinding program(mReference->id());
        gl::TextureBinding fx(0, mEffect.handle()), atlas(1, mAtlas.handle());
        gl::TextureBinding s0(2, s[0]), s1(3, s[1]), s2(4, s[2]), s3(5, s[3]);
        const fieldpass::PassProgram& p = *mReference;
        p.set1i("fxTex", 0);
        p.set1i("atlasTex", 1);
        p.set1i("s0Tex", 2);
        p.set1i("s1Tex", 3);
        p.set1i("s2Tex", 4);
        p.set1i("s3Tex", 5);
        p.set1f("lastDt", scene.lastDt);
        p.set1f("aspect", aspect());
        p.set1f("ptime", scene.ptime);
        const debris::RenderMaterial& m = scene.material;
        p.set1f("mLife", m.mLife);
        p.set1f("mStretch", m.mStretch);
        p.set1f("mExpand", m.mExpand);
        p.set1f("mTwinkle", m.mTwinkle);
        p.set1f("mAdditive", m.mAdditive);
        p.set1f("mQuant", m.mQuant);
        p.set1f("mFlutA", m.mFlutA);
        p.set1f("mFlutW", m.mFlutW);
        p.set1i("mShape", m.mShape);
        glUniform4f(glGetUniformLocation(p.id(), "viewportRect"), static_cast<float>(v.x), static_cast<float>(v.y),
                    static_cast<float>(v.width), static_cast<float>(v.height));
        mQuad.draw();
        ASSERT_EQ(ffglhost::takeGlErrorText(), "");
    }

    // The renderer's frame at the effect picture's own size, as 8-bit bytes (top row first).
    ffglhost::Image renderAtEffectSize(const Scene& scene) {
        ffglhost::HostFramebuffer target;
        std::string error;
        EXPECT_TRUE(target.create(mEffectWidth, mEffectHeight, GL_RGBA8, error)) << error;
        target.clear(1.f, 0.f, 1.f, 1.f);
        drawRenderer(scene, target, {0, 0, mEffectWidth, mEffectHeight});
        ffglhost::Image image = target.readRgba8();
        target.release();
        return image;
    }

    debris::DebrisRenderer mRenderer;
    ffglhost::InputTexture mAtlas;
    ffglhost::InputTexture mEffect;
    int mEffectWidth = 0, mEffectHeight = 0;
    gl::ScreenQuad mQuad;
    std::unique_ptr<fieldpass::PassProgram> mReference;
};

// ---- against the per-pixel loop -----------------------------------------------------------------

struct LoopCase {
    const char* name;
    int row;         // material row
    int shape;       // -1: the row's own shape
    float additive;  // < 0: the row's own mAdditive
    enum Fill { Mixed, Floor, Crowd } fill;
};

// The renderer's frame `a` against the loop's `b`, both drawn at `v` into a framebuffer cleared to
// magenta, `bare` the loop's frame without pieces.
struct LoopComparison {
    double maxDiff = 0.0, meanDiff = 0.0;
    int invalid = 0;     // pixels that are not valid premultiplied colour
    int spilled = 0;     // pixels changed outside the viewport
    int changed = 0;     // pixels where the loop's pieces change the picture by more than 2 steps
    int beyondStep = 0;  // channels more than one 8-bit step apart
};

float largestDifference(const ffglhost::FloatImage& a, const ffglhost::FloatImage& b) {
    float largest = 0.f;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
        largest = std::max(largest, std::fabs(a.rgba[i] - b.rgba[i]));
    return largest;
}

LoopComparison compareWithLoop(const ffglhost::FloatImage& a, const ffglhost::FloatImage& b,
                               const ffglhost::FloatImage& bare, const Viewport& v) {
    LoopComparison out;
    double sumDiff = 0.0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const float* p = a.pixel(x, y);
            const float* q = b.pixel(x, y);
            const int glY = a.height - 1 - y;
            const bool inside = x >= v.x && x < v.x + v.width && glY >= v.y && glY < v.y + v.height;
            if (!inside) {
                out.spilled += p[0] != 1.f || p[1] != 0.f || p[2] != 1.f || p[3] != 1.f;
                continue;
            }
            bool differs = false;
            for (int i = 0; i < 4; ++i) {
                const double d = std::fabs(static_cast<double>(p[i]) - q[i]);
                out.maxDiff = std::max(out.maxDiff, d);
                sumDiff += d;
                out.beyondStep += d > 1.0 / 255.0;
                differs = differs || std::fabs(q[i] - bare.pixel(x, y)[i]) > 2.f / 255.f;
            }
            out.changed += differs;
            out.invalid += !(p[3] >= 0.f && p[3] <= 1.f && p[0] >= 0.f && p[0] <= p[3] && p[1] >= 0.f && p[1] <= p[3] &&
                             p[2] >= 0.f && p[2] <= p[3]);
        }
    }
    out.meanDiff = sumDiff / (4.0 * v.width * v.height);
    return out;
}

TEST_F(DebrisRendererGLTest, MatchesThePerPixelLoop) {
    // The effect picture at one size, the host viewport at another, offset in a larger framebuffer.
    useEffect(makeEffect(160, 90));
    const Viewport v{6, 4, 200, 112};
    const LoopCase cases[] = {
        {"flake (Fragment)", debris::kFragment, -1, -1.f, LoopCase::Mixed},
        {"shard (Solid)", debris::kSolid, -1, -1.f, LoopCase::Mixed},
        {"leaf, fluttering (Leaf Paper)", debris::kLeafPaper, -1, -1.f, LoopCase::Mixed},
        {"drop (Water)", debris::kWater, -1, -1.f, LoopCase::Mixed},
        {"drop, more stretch (Viscous)", debris::kViscous, -1, -1.f, LoopCase::Mixed},
        {"cloud, half glowing (Gas Fire)", debris::kGasFire, -1, -1.f, LoopCase::Mixed},
        {"cloud, lit", debris::kGasFire, -1, 0.2f, LoopCase::Mixed},
        {"star (Light)", debris::kLight, -1, -1.f, LoopCase::Mixed},
        {"spark (Sparks)", debris::kSparks, -1, -1.f, LoopCase::Mixed},
        {"grain (Sand Dust)", debris::kSandDust, -1, -1.f, LoopCase::Mixed},
        {"pixel, snapped (Digital)", debris::kDigital, -1, -1.f, LoopCase::Mixed},
        {"shape code out of range", debris::kDigital, 12, -1.f, LoopCase::Mixed},
        {"contact shadows on the floor", debris::kSolid, -1, -1.f, LoopCase::Floor},
        {"96 living pieces piled up (Solid)", debris::kSolid, -1, -1.f, LoopCase::Crowd},
        {"96 living pieces piled up (Gas Fire)", debris::kGasFire, -1, -1.f, LoopCase::Crowd},
    };
    ffglhost::HostFramebuffer ours, loop;
    std::string error;
    ASSERT_TRUE(ours.create(212, 120, GL_RGBA32F, error)) << error;
    ASSERT_TRUE(loop.create(212, 120, GL_RGBA32F, error)) << error;
    // The frame without pieces, to make sure each scene draws something.
    loop.clear(1.f, 0.f, 1.f, 1.f);
    drawReference(Scene{}, loop, v);
    const ffglhost::FloatImage bare = loop.readRgba32f();
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.material = materialRow(c.row);
        if (c.shape >= 0) scene.material.mShape = c.shape;
        if (c.additive >= 0.f) scene.material.mAdditive = c.additive;
        if (c.fill == LoopCase::Mixed) fillMixed(scene, static_cast<std::uint32_t>(c.row * 7 + 3), 14);
        if (c.fill == LoopCase::Floor) fillFloor(scene);
        if (c.fill == LoopCase::Crowd) fillCrowd(scene, static_cast<std::uint32_t>(c.row + 40));

        ours.clear(1.f, 0.f, 1.f, 1.f);
        loop.clear(1.f, 0.f, 1.f, 1.f);
        drawRenderer(scene, ours, v);
        drawReference(scene, loop, v);
        const LoopComparison d = compareWithLoop(ours.readRgba32f(), loop.readRgba32f(), bare, v);
        RecordProperty(std::string(c.name) + " max difference", std::to_string(d.maxDiff));
        EXPECT_LE(d.maxDiff, kLoopTolerance);
        EXPECT_LE(d.meanDiff, kLoopMeanTolerance);
        EXPECT_EQ(d.invalid, 0) << "pixels that are not valid premultiplied colour";
        EXPECT_EQ(d.spilled, 0) << "pixels drawn outside the host viewport";
        EXPECT_GT(d.changed, 300) << "the scene hardly changes the picture, so it proves little";
    }
    ours.release();
    loop.release();
}

// Soft pieces of the sizes they have on screen in a show. The scenes are a quarter of 1280 x 720
// high with the pieces four times their material's sizes in frame heights, so they have as many
// pixels as at 720 lines (half-sizes from 14 to 29 pixels here); with `scale` 1.5 as many as at
// 1080 lines, where the layers are a quarter of the viewport's size. Clouds at every age (from
// fresh to grown 3.2 times and fading), in front and behind, glowing and lit, piled up, resting on
// the floor with their contact shadows.
void fillSoft(Scene& scene, std::uint32_t seed, int count, bool nearFloor, float scale = 1.f) {
    Sequence r(seed);
    for (int k = 0; k < count; ++k) {
        Piece p = makePiece(r.between(0.2f, 0.8f), nearFloor ? r.between(0.03f, 0.2f) : r.between(0.2f, 0.8f),
                            scale * r.between(0.08f, 0.16f), k % 5 == 0 ? 1.f : r.between(0.03f, 1.f),
                            k % 3 == 0 ? r.between(-0.8f, -0.1f) : r.between(0.f, 1.5f));
        p.s0[2] = r.between(-0.2f, 0.2f);
        p.s0[3] = r.between(-0.2f, 0.2f);
        p.s1[2] = r.between(-3.f, 3.f);
        p.s2[1] = r.between(0.f, 97.f);
        p.s3[2] = r.between(-3.1f, 3.1f);
        place(scene, k, p);
    }
}

TEST_F(DebrisRendererGLTest, SmallerLayersStayCloseToThePerPixelLoop) {
    // An odd-sized viewport, so the smaller layers do not divide it evenly.
    useEffect(makeEffect(160, 90));
    const Viewport v{6, 4, 321, 181};
    struct Case {
        const char* name;
        float additive;  // < 0: the row's own mAdditive
        int count;
        bool nearFloor;
    };
    const Case cases[] = {
        {"clouds, half glowing (Gas Fire)", -1.f, 24, false},
        {"clouds, lit", 0.2f, 24, false},
        {"clouds, all glowing", 1.f, 24, false},
        {"96 clouds piled up", -1.f, 96, false},
        {"clouds over the floor", -1.f, 30, true},
    };
    // Each layer size with the pieces as large on screen as at the smallest viewport it is used at.
    struct Layers {
        const char* name;
        debris::LayerSize size;
        int viewportHeight;  // where layerSizeFor picks it for Gas Fire
        float pieceScale;
        float maxDiff, meanDiff;
        double beyondStepShare;
    };
    const Layers layerCases[] = {
        {"half size", debris::LayerSize::Half, 720, 1.f, kHalfLoopTolerance, kHalfLoopMeanTolerance,
         kHalfLoopBeyondStepShare},
        {"quarter size", debris::LayerSize::Quarter, debris::kQuarterLayersFromHeight, 1.5f, kQuarterLoopTolerance,
         kQuarterLoopMeanTolerance, kQuarterLoopBeyondStepShare},
    };
    ffglhost::HostFramebuffer smaller, full, loop;
    std::string error;
    ASSERT_TRUE(smaller.create(333, 189, GL_RGBA32F, error)) << error;
    ASSERT_TRUE(full.create(333, 189, GL_RGBA32F, error)) << error;
    ASSERT_TRUE(loop.create(333, 189, GL_RGBA32F, error)) << error;
    loop.clear(1.f, 0.f, 1.f, 1.f);
    drawReference(Scene{}, loop, v);
    const ffglhost::FloatImage bare = loop.readRgba32f();
    for (const Layers& layers : layerCases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layers.name) + ": " + c.name);
            Scene scene;
            scene.material = materialRow(debris::kGasFire);
            ASSERT_EQ(debris::layerSizeFor(scene.material, layers.viewportHeight), layers.size);
            if (c.additive >= 0.f) scene.material.mAdditive = c.additive;
            fillSoft(scene, static_cast<std::uint32_t>(c.count * 3 + c.nearFloor), c.count, c.nearFloor,
                     layers.pieceScale);

            smaller.clear(1.f, 0.f, 1.f, 1.f);
            full.clear(1.f, 0.f, 1.f, 1.f);
            loop.clear(1.f, 0.f, 1.f, 1.f);
            drawRenderer(scene, smaller, v, layers.size);
            drawRenderer(scene, full, v, debris::LayerSize::Full);
            drawReference(scene, loop, v);
            const ffglhost::FloatImage a = smaller.readRgba32f();
            const LoopComparison d = compareWithLoop(a, loop.readRgba32f(), bare, v);
            const double pixels = 4.0 * v.width * v.height;
            RecordProperty(std::string(layers.name) + ", " + c.name + " max difference", std::to_string(d.maxDiff));
            RecordProperty(std::string(layers.name) + ", " + c.name + " mean difference", std::to_string(d.meanDiff));
            RecordProperty(std::string(layers.name) + ", " + c.name + " beyond a step",
                           std::to_string(d.beyondStep / pixels));
            EXPECT_LE(d.maxDiff, layers.maxDiff);
            EXPECT_LE(d.meanDiff, layers.meanDiff);
            EXPECT_LE(d.beyondStep, layers.beyondStepShare * pixels) << "channels more than one 8-bit step off";
            EXPECT_EQ(d.invalid, 0) << "pixels that are not valid premultiplied colour";
            EXPECT_EQ(d.spilled, 0) << "pixels drawn outside the host viewport";
            EXPECT_GT(d.changed, 3000) << "the scene hardly changes the picture, so it proves little";
            // The smaller layers were really used: the frame is not the full-size one.
            EXPECT_GT(largestDifference(a, full.readRgba32f()), 0.f);
        }
    }
    // Full size, then half and quarter size, then full size again: the second full-size frame is the
    // first.
    Scene scene;
    scene.material = materialRow(debris::kGasFire);
    fillSoft(scene, 5, 24, false);
    full.clear(1.f, 0.f, 1.f, 1.f);
    drawRenderer(scene, full, v, debris::LayerSize::Full);
    const ffglhost::FloatImage first = full.readRgba32f();
    drawRenderer(scene, smaller, v, debris::LayerSize::Half);
    drawRenderer(scene, smaller, v, debris::LayerSize::Quarter);
    full.clear(1.f, 0.f, 1.f, 1.f);
    drawRenderer(scene, full, v, debris::LayerSize::Full);
    EXPECT_EQ(largestDifference(full.readRgba32f(), first), 0.f);
    smaller.release();
    full.release();
    loop.release();
}

// ---- behaviours ---------------------------------------------------------------------------------

std::array<int, 4> at(const ffglhost::Image& image, int x, int glY) {
    const std::uint8_t* p = image.pixel(x, image.height - 1 - glY);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(DebrisRendererGLTest, WithoutALivingPieceTheFrameIsTheEffectPictureClampedToValidColour) {
    // An effect picture with texels that are not valid premultiplied colour (rgb above alpha).
    ffglhost::Image effect = makeEffect(160, 90);
    for (size_t i = 0; i < effect.rgba.size(); i += 4 * 7) {
        effect.rgba[i + 0] = 200;
        effect.rgba[i + 1] = 90;
        effect.rgba[i + 2] = 255;
        effect.rgba[i + 3] = 120;
    }
    useEffect(effect);
    // The pieces' state is left over from earlier lives (positions near the floor, sizes, depths):
    // only the life says they are dead.
    Scene scene;
    scene.material = materialRow(debris::kSolid);
    fillMixed(scene, 5, 14);
    for (Piece& p : scene.pieces) p.s1[0] = 0.f;
    const ffglhost::Image out = renderAtEffectSize(scene);
    int wrong = 0;
    for (int y = 0; y < effect.height; ++y) {
        for (int x = 0; x < effect.width; ++x) {
            const std::uint8_t* e = effect.pixel(x, y);
            const std::uint8_t* o = out.pixel(x, y);
            const std::uint8_t expected[4] = {std::min(e[0], e[3]), std::min(e[1], e[3]), std::min(e[2], e[3]), e[3]};
            if (!std::equal(expected, expected + 4, o) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(o[0]) << " " << int(o[1]) << " "
                              << int(o[2]) << " " << int(o[3]) << ", expected " << int(expected[0]) << " "
                              << int(expected[1]) << " " << int(expected[2]) << " " << int(expected[3]);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(DebrisRendererGLTest, OnlyPiecesFlyingAtTheCameraCoverTheEffect) {
    // Left half opaque grey, right half transparent; one round grain across the border.
    constexpr int kW = 160, kH = 90;
    useEffect(makePicture(kW, kH, [](float u, float) -> Rgba {
        return u < 0.5f ? Rgba{0.5f, 0.5f, 0.5f, 1.f} : Rgba{0.f, 0.f, 0.f, 0.f};
    }));
    struct Case {
        const char* name;
        float z;
        bool covers;
    };
    const Case cases[] = {
        {"at the body's depth", 0.f, false},
        {"far behind", 0.5f, false},
        {"just short of the camera side", -0.04f, false},
        {"flying at the camera", -0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.material = materialRow(debris::kSandDust);
        const float size = 0.15f;
        scene.pieces[1] = makePiece(0.5f, 0.5f, size, 1.f, c.z);
        const ffglhost::Image out = renderAtEffectSize(scene);
        // Pixels well inside the grain (which is centred on the frame's centre at any depth).
        const float radius = 0.4f * size * 2.f / (2.f + c.z) * static_cast<float>(kH);
        int effectSide = 0, openSide = 0, effectKept = 0, pieceShownOpen = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - kW / 2.f, dy = static_cast<float>(y) + 0.5f - kH / 2.f;
                if (std::hypot(dx, dy) > radius || std::fabs(dx) < 1.f) continue;
                const std::array<int, 4> o = at(out, x, y);
                if (dx < 0.f) {
                    ++effectSide;
                    effectKept += o == std::array<int, 4>{128, 128, 128, 255};
                } else {
                    ++openSide;
                    pieceShownOpen += o[3] > 200;
                }
            }
        }
        ASSERT_GT(effectSide, 20);
        EXPECT_EQ(pieceShownOpen, openSide) << "the piece shows where the effect is transparent";
        if (c.covers)
            EXPECT_EQ(effectKept, 0) << "the piece covers the effect";
        else
            EXPECT_EQ(effectKept, effectSide) << "the effect covers the piece";
    }
}

TEST_F(DebrisRendererGLTest, StarsAndSparksShowOnlyAsGlowWhoseAlphaIsItsBrightestChannel) {
    useEffect(uniformPicture(160, 90, {0, 0, 0, 0}));
    struct Case {
        const char* name;
        int row;
        bool glowOnly;
    };
    // Grain covers with its own alpha: the check below must tell it apart.
    const Case cases[] = {
        {"star", debris::kLight, true}, {"spark", debris::kSparks, true}, {"grain", debris::kSandDust, false}};
    for (const Case& c : cases) {
        for (bool behind : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (behind ? ", behind" : ", in front"));
            Scene scene;
            scene.material = materialRow(c.row);
            fillAirborne(scene, 21, 18, true);
            if (!behind) {
                for (Piece& p : scene.pieces) p.s3[0] = -0.2f - 0.5f * p.s3[0];
            }
            const ffglhost::Image out = renderAtEffectSize(scene);
            int lit = 0, offGlow = 0;
            for (int y = 0; y < out.height; ++y) {
                for (int x = 0; x < out.width; ++x) {
                    const std::array<int, 4> o = at(out, x, y);
                    lit += o[3] > 20;
                    offGlow += std::abs(o[3] - std::max({o[0], o[1], o[2]})) > 1;
                }
            }
            EXPECT_GT(lit, 200);
            if (c.glowOnly)
                EXPECT_EQ(offGlow, 0) << "pixels whose alpha is not the brightest channel";
            else
                EXPECT_GT(offGlow, 50);
        }
    }
}

// h21 of the piece shaders, in float as the GPU runs it.
float hash21(float a, float b) {
    float px = a * 123.34f, py = b * 456.21f;
    px -= std::floor(px);
    py -= std::floor(py);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    const float v = px * py;
    return v - std::floor(v);
}

TEST_F(DebrisRendererGLTest, DigitalPiecesJumpFromCellToCellOfTheirOwnSize) {
    // 100 pixels high: a piece of half-size 0.05 frame heights has cells of exactly 5 pixels.
    constexpr int kW = 160, kH = 100;
    const float aspect = static_cast<float>(kW) / kH;
    useEffect(uniformPicture(kW, kH, {0, 0, 0, 0}));
    Scene base;
    base.material = materialRow(debris::kDigital);
    base.ptime = 0.5f;
    // A slot that is not blinked off in this 1/15 s slot.
    size_t slot = 10;
    while (hash21(static_cast<float>(slot), std::floor(15.f * base.ptime)) < 0.4f) ++slot;
    ASSERT_LT(slot, static_cast<size_t>(kPieces));

    auto frameWithCentreAt = [&](float px, float py, float quant) {
        Scene scene = base;
        scene.material.mQuant = quant;
        scene.pieces[slot] = makePiece(px / aspect, py, 0.05f, 1.f, 0.f);
        return renderAtEffectSize(scene);
    };
    auto litBox = [&](const ffglhost::Image& image) {
        std::array<int, 4> box = {kW, kH, -1, -1};  // x0, y0, x1, y1 (GL rows)
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (at(image, x, y)[3] == 0) continue;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        }
        return box;
    };

    // Centres anywhere in the cell [0.5, 0.55)^2 draw the same square, centred on the cell
    // (0.525 = pixel 52.5, half-size 0.7 x 5 pixels: pixels 49..55).
    const ffglhost::Image a = frameWithCentreAt(0.51f, 0.512f, 1.f);
    EXPECT_EQ(litBox(a), (std::array<int, 4>{49, 49, 55, 55}));
    EXPECT_EQ(frameWithCentreAt(0.525f, 0.53f, 1.f).rgba, a.rgba);
    EXPECT_EQ(frameWithCentreAt(0.539f, 0.54f, 1.f).rgba, a.rgba);
    // The next cell to the right: the same square, 5 pixels on.
    EXPECT_EQ(litBox(frameWithCentreAt(0.561f, 0.512f, 1.f)), (std::array<int, 4>{54, 49, 60, 55}));
    // Without the snap the square slides with its centre.
    EXPECT_NE(frameWithCentreAt(0.51f, 0.512f, 0.f).rgba, frameWithCentreAt(0.53f, 0.512f, 0.f).rgba);
}

// The blend state and colour mask of one draw buffer.
struct DrawBufferState {
    GLboolean blend = GL_FALSE;
    std::array<GLint, 6> funcs{};
    std::array<GLboolean, 4> mask{};
    bool operator==(const DrawBufferState& o) const { return blend == o.blend && funcs == o.funcs && mask == o.mask; }
};

std::array<DrawBufferState, 8> captureDrawBuffers() {
    std::array<DrawBufferState, 8> out{};
    const GLenum names[6] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                             GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
    for (GLuint i = 0; i < 8; ++i) {
        DrawBufferState& s = out[i];
        s.blend = glIsEnabledi(GL_BLEND, i);
        for (size_t k = 0; k < 6; ++k) glGetIntegeri_v(names[k], i, &s.funcs[k]);
        glGetBooleani_v(GL_COLOR_WRITEMASK, i, s.mask.data());
    }
    return out;
}

TEST_F(DebrisRendererGLTest, LeavesTheHostsGlStateAsItFoundIt) {
    useEffect(makeEffect(96, 54));
    Scene scene;
    scene.material = materialRow(debris::kGasFire);
    fillMixed(scene, 9, 10);
    const StateTextures state(scene);
    ffglhost::HostFramebuffer target, otherDraw, otherRead;
    std::string error;
    ASSERT_TRUE(target.create(120, 70, GL_RGBA8, error)) << error;
    ASSERT_TRUE(otherDraw.create(8, 8, GL_RGBA8, error)) << error;
    ASSERT_TRUE(otherRead.create(8, 8, GL_RGBA8, error)) << error;
    LinkedProgram hostProgram(effectVertexSource(), "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ASSERT_TRUE(hostProgram.ok()) << hostProgram.log();
    GLuint vertexArray = 0, sampler = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenSamplers(1, &sampler);

    struct Case {
        const char* name;
        bool insideHostCall;  // a HostStateGuard is active, as in the plugin
        debris::LayerSize layers;
    };
    for (const Case& c : {Case{"called directly", false, debris::LayerSize::Full},
                          Case{"inside a host call", true, debris::LayerSize::Full},
                          Case{"called directly, half-size layers", false, debris::LayerSize::Half},
                          Case{"inside a host call, half-size layers", true, debris::LayerSize::Half},
                          Case{"inside a host call, quarter-size layers", true, debris::LayerSize::Quarter}}) {
        SCOPED_TRACE(c.name);
        // A host that left plenty set: its own framebuffers, viewport, program, vertex array,
        // textures and a sampler, and per draw buffer its own blending and colour masks.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, otherDraw.framebuffer());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, otherRead.framebuffer());
        glViewport(3, 5, 17, 19);
        glUseProgram(hostProgram.id());
        glBindVertexArray(vertexArray);
        for (GLuint unit = 0; unit < 8; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, unit % 2 == 0 ? otherDraw.colourTexture() : otherRead.colourTexture());
        }
        glBindSampler(0, sampler);
        glBindSampler(3, sampler);
        glActiveTexture(GL_TEXTURE6);
        const GLenum equations[] = {GL_FUNC_SUBTRACT, GL_MIN, GL_FUNC_REVERSE_SUBTRACT, GL_MAX, GL_FUNC_ADD};
        for (GLuint i = 0; i < 8; ++i) {
            // Inside a host call the framework's raster guard owns the whole-context blend switch.
            if (c.insideHostCall || i % 3 == 0)
                glEnablei(GL_BLEND, i);
            else
                glDisablei(GL_BLEND, i);
            glBlendFuncSeparatei(i, GL_SRC_ALPHA, GL_DST_COLOR, i % 2 == 0 ? GL_ZERO : GL_ONE_MINUS_DST_ALPHA,
                                 GL_CONSTANT_COLOR);
            glBlendEquationSeparatei(i, equations[i % 5], equations[(i + 2) % 5]);
            if (i > 0) glColorMaski(i, i % 2 == 0, GL_TRUE, i % 3 == 0, GL_FALSE);
        }
        const ffglhost::GlStateSnapshot before = ffglhost::GlStateSnapshot::capture();
        const std::array<DrawBufferState, 8> buffersBefore = captureDrawBuffers();

        target.clear(1.f, 0.f, 1.f, 1.f);
        ASSERT_TRUE(mRenderer.prepare(100, 60, c.layers));
        if (c.insideHostCall) {
            gl::HostStateGuard guard;
            mRenderer.render(inputs(scene, state, target.framebuffer(), {10, 5, 100, 60}));
        } else {
            mRenderer.render(inputs(scene, state, target.framebuffer(), {10, 5, 100, 60}));
        }
        EXPECT_EQ(ffglhost::takeGlErrorText(), "");
        const ffglhost::GlStateSnapshot after = ffglhost::GlStateSnapshot::capture();
        EXPECT_EQ(ffglhost::describeDifferences(before, after), "");
        const std::array<DrawBufferState, 8> buffersAfter = captureDrawBuffers();
        for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(buffersAfter[i] == buffersBefore[i]) << "draw buffer " << i;

        // And it drew: the viewport's pixels are the effect's, no longer the clear colour.
        const ffglhost::Image out = target.readRgba8();
        EXPECT_NE(at(out, 60, 35), (std::array<int, 4>{255, 0, 255, 255}));
        EXPECT_EQ(at(out, 5, 35), (std::array<int, 4>{255, 0, 255, 255})) << "drawn outside the viewport";
    }
    // Back to GL's defaults for the tests that follow.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    for (GLuint unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteSamplers(1, &sampler);
    target.release();
    otherDraw.release();
    otherRead.release();
}

TEST_F(DebrisRendererGLTest, SteadyStateCreatesNoGlObjectsAndReleaseLeavesNone) {
    useEffect(makeEffect(96, 54));
    Scene scene;
    scene.material = materialRow(debris::kSolid);
    fillMixed(scene, 11, 10);
    const StateTextures state(scene);
    ffglhost::HostFramebuffer target;
    std::string error;
    ASSERT_TRUE(target.create(100, 60, GL_RGBA8, error)) << error;
    mRenderer.release();
    const LiveGlObjects bare = countLiveGlObjects();

    ASSERT_TRUE(mRenderer.init());
    ASSERT_TRUE(mRenderer.prepare(100, 60, debris::LayerSize::Full));
    mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 100, 60}));
    const LiveGlObjects first = countLiveGlObjects();
    // Four layers and their framebuffer, the shadow unit's 1 x 1 stand-in, one vertex array, two
    // programs.
    EXPECT_EQ(first.textures, bare.textures + 5);
    EXPECT_EQ(first.framebuffers, bare.framebuffers + 1);
    EXPECT_EQ(first.programs, bare.programs + 2);

    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(mRenderer.init());
        ASSERT_TRUE(mRenderer.prepare(100, 60, debris::LayerSize::Full));
        mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 100, 60}));
    }
    EXPECT_EQ(describe(countLiveGlObjects()), describe(first)) << "objects made in steady state";

    // A new size replaces the layers instead of adding to them, and so do half-size layers.
    ASSERT_TRUE(mRenderer.prepare(80, 50, debris::LayerSize::Full));
    mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 80, 50}));
    EXPECT_EQ(describe(countLiveGlObjects()), describe(first));
    // Half-size layers come with the floor shadow's band in place of the stand-in: one more
    // framebuffer.
    LiveGlObjects withBand = first;
    withBand.framebuffers += 1;
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(mRenderer.prepare(80, 50, debris::LayerSize::Half));
        mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 80, 50}));
        EXPECT_EQ(describe(countLiveGlObjects()), describe(withBand));
    }
    ASSERT_TRUE(mRenderer.prepare(80, 50, debris::LayerSize::Full));
    EXPECT_EQ(describe(countLiveGlObjects()), describe(first)) << "the band goes with the half-size layers";

    mRenderer.release();
    EXPECT_EQ(describe(countLiveGlObjects()), describe(bare)) << "objects left after release";
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    target.release();
}

TEST_F(DebrisRendererGLTest, DrawsNothingWithoutLayersOfTheViewportsSize) {
    useEffect(makeEffect(96, 54));
    Scene scene;
    scene.material = materialRow(debris::kSolid);
    fillMixed(scene, 13, 10);
    const StateTextures state(scene);
    ffglhost::HostFramebuffer target;
    std::string error;
    ASSERT_TRUE(target.create(100, 60, GL_RGBA8, error)) << error;
    const std::array<int, 4> loud = {255, 0, 255, 255};

    const LiveGlObjects bare = countLiveGlObjects();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_FALSE(mRenderer.prepare(maxSize + 1, 60, debris::LayerSize::Full));
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");
    const LiveGlObjects failed = countLiveGlObjects();
    EXPECT_LE(failed.textures, bare.textures);
    EXPECT_LE(failed.framebuffers, bare.framebuffers);

    // After the failure, and with layers of another size than the viewport, render draws nothing.
    target.clear(1.f, 0.f, 1.f, 1.f);
    mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 100, 60}));
    EXPECT_EQ(at(target.readRgba8(), 50, 30), loud);
    ASSERT_TRUE(mRenderer.prepare(90, 60, debris::LayerSize::Full));
    mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 100, 60}));
    EXPECT_EQ(at(target.readRgba8(), 50, 30), loud);
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");

    // Half-size layers prepared for another viewport draw nothing either, also when they are the
    // half of this one's size (a 99 x 59 viewport has 50 x 30 of them, as 100 x 60 has).
    ASSERT_TRUE(mRenderer.prepare(99, 59, debris::LayerSize::Half));
    mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 100, 60}));
    EXPECT_EQ(at(target.readRgba8(), 50, 30), loud);
    EXPECT_EQ(ffglhost::takeGlErrorText(), "");

    // Prepared for the viewport again, at either layer size, it draws.
    for (const debris::LayerSize layers :
         {debris::LayerSize::Full, debris::LayerSize::Half, debris::LayerSize::Quarter}) {
        target.clear(1.f, 0.f, 1.f, 1.f);
        ASSERT_TRUE(mRenderer.prepare(100, 60, layers));
        mRenderer.render(inputs(scene, state, target.framebuffer(), {0, 0, 100, 60}));
        EXPECT_NE(at(target.readRgba8(), 50, 30), loud);
    }
    target.release();
}

TEST_F(DebrisRendererGLTest, PiecesWithoutAUsableStateDrawNothing) {
    // State that no simulation step should leave, but a frame must survive: values that are not
    // finite, and a living piece without a size (its shape would divide by zero).
    useEffect(makeEffect(160, 90));
    Scene scene;
    scene.material = materialRow(debris::kSolid);
    fillAirborne(scene, 17, 12);
    const ffglhost::Image clean = renderAtEffectSize(scene);
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        size_t texture, channel;
        float value;
    };
    const Case cases[] = {
        {"position not a number", 0, 0, nan}, {"infinite velocity", 0, 3, inf}, {"life not a number", 1, 0, nan},
        {"infinite size", 2, 0, inf},         {"no size", 2, 0, 0.f},           {"depth not a number", 3, 0, nan},
        {"infinite tilt", 3, 2, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene bad = scene;
        // Two extra pieces, one of them over the others, in slots the crowd does not use.
        for (size_t slot : {size_t{1}, size_t{95}}) {
            Piece p = makePiece(0.5f, 0.5f, 0.06f, 0.8f, slot == 1 ? -0.3f : 0.f);
            p.s0[2] = 0.5f;
            Rgba& texel = c.texture == 0 ? p.s0 : c.texture == 1 ? p.s1 : c.texture == 2 ? p.s2 : p.s3;
            texel[c.channel] = c.value;
            bad.pieces[slot] = p;
        }
        EXPECT_EQ(renderAtEffectSize(bad).rgba, clean.rgba);
    }
}

// ---- cost (not run by default) ----------------------------------------------------------------

// 96 living pieces of a material's own sizes (with the spread of the simulation's log-normal
// sizes), over the whole frame, at all depths and ages, moving.
void fillLiving(Scene& scene, const debris::Material& row, std::uint32_t seed) {
    Sequence r(seed);
    for (Piece& p : scene.pieces) {
        const float size = std::clamp(r.between(row.mSizeMin, row.mSizeMax) * std::exp(r.between(-0.95f, 0.95f)),
                                      0.4f * row.mSizeMin, 2.f * row.mSizeMax);
        p = makePiece(r.between(0.05f, 0.95f), r.between(0.03f, 0.95f), size, r.between(0.05f, 1.f),
                      r.between(-0.8f, 1.5f));
        p.s0[2] = r.between(-0.8f, 0.8f);
        p.s0[3] = r.between(-1.5f, 0.5f);
        p.s1[2] = r.between(-3.f, 3.f);
        p.s2[1] = r.between(0.f, 97.f);
        p.s3[2] = r.between(-3.f, 3.f);
    }
}

// Run with --gtest_also_run_disabled_tests. Prints milliseconds per frame (median of a few, the
// GPU waited for after each) of the renderer, of the renderer with no living piece (clearing the
// layers and the composite alone) and of the per-pixel loop, at 1920 x 1080 and 3840 x 2160.
TEST_F(DebrisRendererGLTest, DISABLED_CostAgainstThePerPixelLoop) {
    using Clock = std::chrono::steady_clock;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (const Viewport size : {Viewport{0, 0, 1920, 1080}, Viewport{0, 0, 3840, 2160}}) {
        useEffect(makeEffect(size.width, size.height));
        ffglhost::HostFramebuffer target;
        std::string error;
        ASSERT_TRUE(target.create(size.width, size.height, GL_RGBA8, error)) << error;
        for (int row : {debris::kSolid, debris::kGasFire, debris::kSparks}) {
            Scene scene;
            scene.material = materialRow(row);
            fillLiving(scene, debris::materialTable()[static_cast<size_t>(row)], 77);
            Scene empty = scene;
            for (Piece& p : empty.pieces) p.s1[0] = 0.f;
            // Each draw once at a small size first, so shader compilation is not timed.
            auto time = [&](auto&& draw, int runs) {
                draw(Viewport{0, 0, 64, 36});
                glFinish();
                std::vector<double> ms;
                for (int i = 0; i < runs; ++i) {
                    const Clock::time_point start = Clock::now();
                    draw(size);
                    glFinish();
                    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                }
                return median(ms);
            };
            const double pieces = time([&](const Viewport& v) { drawRenderer(scene, target, v); }, 5);
            const double bare = time([&](const Viewport& v) { drawRenderer(empty, target, v); }, 5);
            const double loop = time([&](const Viewport& v) { drawReference(scene, target, v); }, 1);
            std::printf(
                "%d x %d, %-9s renderer %8.1f ms (no living piece %6.1f ms), per-pixel loop %8.1f ms, ratio %.3f\n",
                size.width, size.height,
                row == debris::kSolid     ? "Solid"
                : row == debris::kGasFire ? "Gas Fire"
                                          : "Sparks",
                pieces, bare, loop, pieces / loop);
        }
        target.release();
    }
}

}  // namespace
}  // namespace qivtest
