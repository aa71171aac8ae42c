// The debris step through the frame pipeline, in-process as a host drives it (InitGL, ProcessOpenGL
// into a float host framebuffer, DeInitGL): Nimbra over the synthetic dancer throwing pieces, the
// main pass redirected into the debris input target, debris switched off and on again, failed
// setups, clean-up, and the host's GL state after every frame. The state textures are read through
// the effect's test accessor. The output picture is checked against the pieces' state (where they
// show, and where they cannot); how each piece looks is the renderer's own tests' business.
#include "debris/DebrisMaterials.h"
#include "debris/DebrisPieces.h"
#include "debris/DebrisRenderer.h"
#include "effects/nimbra/Nimbra.h"
#include "framework/FXBase.h"
#include "framework/FramePlan.h"
#include "gl/ProgramCache.h"
#include "gl/RenderTarget.h"
#include "gl/SharedTargetCache.h"
#include "pipeline/PipelineFixture.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ffgl::kSuccess;
using ffglhost::FloatImage;
using ffglhost::Image;

// A wide picture keeps the 480-wide field grid short (480 x 180), which is where a frame's time goes.
constexpr int kWidth = 128;
constexpr int kHeight = 48;
constexpr int kPieces = 96;

using qivtest::set;

// Prints the render size the main pass sees, opaque, wherever it draws.
class ResolutionEffect : public fx::FXBase {
public:
    ResolutionEffect() { Setup("void main() { fragColor = vec4(resolution / 4096.0, 0.0, 1.0); }\n", false, 0, 0); }
};

// A texture's texels as floats, bottom row first (GL order), read through a framebuffer made for it.
std::vector<std::array<float, 4>> readTexture(GLuint texture, int width, int height) {
    const FloatImage image = ffglhost::readTextureRgba32f(texture, 0, 0, width, height);
    std::vector<std::array<float, 4>> texels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float* p = image.pixel(x, height - 1 - y);
            texels[static_cast<std::size_t>(y * width + x)] = {p[0], p[1], p[2], p[3]};
        }
    return texels;
}

// A renderer of the test's own drawing what the effect's pieces hold now (with `atlas` and `dt`)
// into the fixture's target, over the effect picture of this frame; the result read back.
FloatImage drawnByRenderer(debris::DebrisRenderer& renderer, const debris::DebrisPieces& d, GLuint atlas, float dt,
                           const debris::RenderMaterial& material, ffglhost::HostFramebuffer& target) {
    debris::DebrisRenderInputs inputs;
    inputs.effectPicture = d.inputTarget()->texture();
    inputs.atlas = atlas;
    for (std::size_t s = 0; s < inputs.state.size(); ++s)
        inputs.state[s] = d.stateTexture(static_cast<debris::StateTexture>(s));
    inputs.hostFramebuffer = target.framebuffer();
    inputs.viewport = {0, 0, kWidth, kHeight};
    inputs.lastDt = dt;
    inputs.aspect = debris::pictureAspect(d.width(), d.height());
    inputs.ptime = d.particleClock();
    inputs.material = material;
    target.clear(-1.f, -1.f, -1.f, -1.f);
    renderer.render(inputs);
    return target.readRgba32f();
}

// The four state textures of an effect's pieces; piece i is element i of each.
struct PieceState {
    std::array<std::vector<std::array<float, 4>>, 4> s;

    static PieceState of(const fx::FXBase& effect) {
        PieceState state;
        const debris::DebrisPieces& d = effect.debrisPieces();
        for (int k = 0; k < 4; ++k) {
            const GLuint texture = d.stateTexture(static_cast<debris::StateTexture>(k));
            EXPECT_NE(texture, 0u) << "state texture " << k;
            if (texture != 0) state.s[static_cast<std::size_t>(k)] = readTexture(texture, kPieces, 1);
        }
        return state;
    }
    bool valid() const { return s[0].size() == kPieces; }
    float life(int i) const { return s[1][static_cast<std::size_t>(i)][0]; }
    bool alive(int i) const { return life(i) > 0.f; }
    bool born(int i) const { return s[2][static_cast<std::size_t>(i)][2] == 1.f; }
    int aliveCount() const {
        int n = 0;
        for (int i = 0; i < kPieces; ++i) n += alive(i);
        return n;
    }
};

class DebrisPipelineGLTest : public qivtest::PipelineFixture {
protected:
    template <typename Effect>
    Effect& start(int width, int height) {
        return startEffect<Effect>(width, height);
    }
    FloatImage frame(fx::FXBase& effect, double now) { return renderFrame(effect, now); }

    // Frame `i` of a dancer moving three times as fast as the demo's, at 30 frames per second.
    void dance(fx::FXBase& effect, int i) {
        upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
        frame(effect, 1.0 + i / 30.0);
    }
};

float largestDifference(const FloatImage& a, const FloatImage& b) {
    float worst = 0.f;
    for (std::size_t k = 0; k < a.rgba.size() && k < b.rgba.size(); ++k)
        worst = std::max(worst, std::fabs(a.rgba[k] - b.rgba[k]));
    return a.rgba.size() == b.rgba.size() ? worst : 1e9f;
}

// A fast dancer with Solid at Debris 1 throws pieces off its moving outline; they fly, fall and come
// to rest on the floor. Every frame runs one simulation step; a piece born this frame is new.
TEST_F(DebrisPipelineGLTest, AFastDancerThrowsSolidPiecesThatFallToTheFloor) {
    nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
    set(effect, "Material", 3.f);  // Solid
    set(effect, "Debris", 1.f);
    int births = 0;
    PieceState last;
    for (int i = 0; i < 10; ++i) {
        dance(effect, i);
        EXPECT_EQ(effect.debrisPieces().frameCount(), static_cast<std::uint64_t>(i + 1));
        const PieceState now = PieceState::of(effect);
        ASSERT_TRUE(now.valid());
        for (int p = 0; p < kPieces; ++p) {
            if (!now.born(p)) continue;
            ++births;
            EXPECT_EQ(now.life(p), 1.f) << "born with a full life";
            if (last.valid()) {
                EXPECT_FALSE(last.alive(p)) << "only a dead piece is born again";
            }
        }
        last = now;
    }
    ASSERT_GT(births, 5) << "the moving dancer throws pieces";
    EXPECT_GT(last.aliveCount(), 0);
    // The first frame's interval is 1/60 s (no earlier frame), then 1/30 s each.
    EXPECT_NEAR(effect.debrisPieces().particleClock(), 1.f / 60.f + 9.f / 30.f, 1e-5f)
        << "advanced by each frame's interval";

    // The dancer holds still; the thrown pieces fall under Solid's gravity to the floor (0.03 + half
    // their size above the bottom) within a second, here at 15 frames per second (the drag is
    // solved exactly, so the frame rate does not matter). At that rate a piece on the floor gains
    // 0.33 downward speed a frame and keeps hopping by a fraction of a millimetre of frame height.
    upload(ffglhost::renderDancer(kWidth, kHeight, 30, 30.0));
    for (int i = 1; i <= 15; ++i) frame(effect, 1.3 + i / 15.0);
    const PieceState settled = PieceState::of(effect);
    int onFloor = 0;
    for (int p = 0; p < kPieces; ++p) {
        if (!settled.alive(p)) continue;
        const float y = settled.s[0][static_cast<std::size_t>(p)][1];
        const float floorY = 0.03f + 0.5f * settled.s[2][static_cast<std::size_t>(p)][0];
        EXPECT_GE(y, floorY - 1e-6f) << "piece " << p << " is below the floor";
        onFloor += y < floorY + 0.01f;
    }
    EXPECT_GT(onFloor, settled.aliveCount() / 2) << "most pieces lie on the floor";
}

// Material None never runs any debris work: no state, no frame count, and the picture is the one of
// an instance with Debris at 0.
TEST_F(DebrisPipelineGLTest, MaterialNoneRunsNoDebrisPass) {
    nimbra::Nimbra& none = start<nimbra::Nimbra>(kWidth, kHeight);
    nimbra::Nimbra& zero = start<nimbra::Nimbra>(kWidth, kHeight);
    set(none, "Material", 0.f);
    set(none, "Debris", 1.f);
    set(zero, "Material", 3.f);
    set(zero, "Debris", 0.f);
    const int sharedBefore = gl::sharedTargetCount();
    for (int i = 0; i < 3; ++i) {
        upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
        const FloatImage a = frame(none, 1.0 + i / 30.0);
        const FloatImage b = frame(zero, 1.0 + i / 30.0);
        EXPECT_EQ(largestDifference(a, b), 0.f) << "frame " << i;
    }
    for (const fx::FXBase* effect : {static_cast<fx::FXBase*>(&none), static_cast<fx::FXBase*>(&zero)}) {
        EXPECT_EQ(effect->debrisPieces().frameCount(), 0u);
        EXPECT_EQ(effect->debrisPieces().stateTexture(debris::kS0), 0u) << "no state targets made";
        EXPECT_EQ(effect->debrisPieces().inputTarget(), nullptr);
    }
    EXPECT_EQ(gl::sharedTargetCount(), sharedBefore) << "no debris input target";
}

// With debris on, the main pass draws at the render size into the debris input target with
// `resolution` set to that size, and no blit follows: the debris passes bring the picture to the
// host viewport.
TEST_F(DebrisPipelineGLTest, TheMainPassDrawsIntoTheDebrisInputTargetAtTheRenderSize) {
    ResolutionEffect& effect = start<ResolutionEffect>(80, 60);
    upload(ffglhost::renderDancer(80, 60, 0, 30.0));
    set(effect, "Material", 2.f);
    set(effect, "Debris", 0.5f);
    set(effect, "Render_Scale", 3.f);  // 50%: 40 x 30
    const FloatImage output = frame(effect, 1.0);
    EXPECT_EQ(effect.debrisPieces().frameCount(), 1u);
    const gl::RenderTarget* input = effect.debrisPieces().inputTarget();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->width(), 40);
    EXPECT_EQ(input->height(), 30);
    EXPECT_EQ(effect.debrisPieces().width(), 40);
    EXPECT_EQ(effect.debrisPieces().height(), 30);
    constexpr float kEightBit = 0.5f / 255.f + 1e-6f;  // the RGBA8 debris input target
    for (auto [x, y] : {std::pair{0, 0}, std::pair{79, 59}, std::pair{40, 30}}) {
        const float* p = output.pixel(x, y);
        EXPECT_NEAR(p[0], 40.f / 4096.f, kEightBit) << x << "," << y;
        EXPECT_NEAR(p[1], 30.f / 4096.f, kEightBit) << x << "," << y;
        EXPECT_EQ(p[3], 1.f) << "the whole host viewport is drawn";
    }
}

// Switching debris off (Material None, or Debris at 0.001) stops every debris pass and keeps the
// pieces as they are; switched on again they carry on from there.
TEST_F(DebrisPipelineGLTest, SwitchingDebrisOffKeepsThePiecesAndOnResumesThem) {
    nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
    set(effect, "Material", 3.f);
    set(effect, "Debris", 1.f);
    int i = 0;
    for (; i < 6; ++i) dance(effect, i);
    const PieceState kept = PieceState::of(effect);
    ASSERT_GT(kept.aliveCount(), 0) << "the fixture must have pieces in flight";
    const std::uint64_t count = effect.debrisPieces().frameCount();
    const float clock = effect.debrisPieces().particleClock();

    struct Off {
        const char* name;
        float material, debris;
    };
    for (const Off& off : {Off{"Material None", 0.f, 1.f}, Off{"Debris 0.001", 3.f, 0.001f}}) {
        set(effect, "Material", off.material);
        set(effect, "Debris", off.debris);
        for (int k = 0; k < 2; ++k, ++i) dance(effect, i);
        EXPECT_EQ(effect.debrisPieces().frameCount(), count) << off.name;
        EXPECT_EQ(effect.debrisPieces().particleClock(), clock) << off.name;
        const PieceState now = PieceState::of(effect);
        EXPECT_EQ(now.s, kept.s) << off.name << ": the state stays as it was";
        EXPECT_EQ(effect.debrisPieces().inputTarget(), nullptr)
            << off.name << ": the debris input target goes back to the shared cache";
    }

    set(effect, "Material", 3.f);
    set(effect, "Debris", 1.f);
    dance(effect, i);
    EXPECT_EQ(effect.debrisPieces().frameCount(), count + 1);
    const PieceState resumed = PieceState::of(effect);
    int carriedOn = 0;
    for (int p = 0; p < kPieces; ++p) {
        if (!kept.alive(p) || !resumed.alive(p) || resumed.born(p)) continue;
        // One step later: a little older, moved by about one frame of its speed.
        EXPECT_LT(resumed.life(p), kept.life(p)) << p;
        EXPECT_GT(resumed.life(p), kept.life(p) - 0.1f) << p;
        ++carriedOn;
    }
    EXPECT_GT(carriedOn, 0) << "pieces in flight before are still in flight";
}

// A setup that fails draws the frame without debris (the main pass into its usual target, here the
// host framebuffer) and tries again on the next frame; a compile failure is remembered until the
// instance's GL resources are released.
TEST_F(DebrisPipelineGLTest, AFailedSetupDrawsWithoutDebrisAndRetriesUnlessItWasACompileFailure) {
    struct Case {
        const char* name;
        gl::TargetCreationFilter targets;  // nullptr: the programs fail instead
    };
    const Case cases[] = {
        {"the state targets cannot be created",
         [](int w, int h, GLenum format) { return !(w == 96 && h == 1 && format == GL_RGBA32F); }},
        {"the atlas cannot be created",
         [](int w, int h, GLenum format) { return !(w == 384 && h == 256 && format == GL_RGBA8); }},
        {"the debris input target cannot be created",
         [](int w, int h, GLenum format) { return !(w == kWidth && h == kHeight && format == GL_RGBA8); }},
        {"a debris program does not compile", nullptr},
    };
    static std::atomic<int> debrisCompiles{0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nimbra::Nimbra& plain = start<nimbra::Nimbra>(kWidth, kHeight);
        nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
        set(effect, "Material", 3.f);
        set(effect, "Debris", 1.f);
        const bool compileFailure = c.targets == nullptr;
        debrisCompiles = 0;
        if (compileFailure) {
            gl::setCompileFilter([](const gl::ProgramSources& sources) {
                if (sources.fragment.find("uniform sampler2D prevAtlas;") == std::string::npos) return true;
                ++debrisCompiles;
                return false;
            });
        } else {
            gl::setTargetCreationFilter(c.targets);
        }
        for (int i = 0; i < 2; ++i) {
            upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
            const FloatImage expected = frame(plain, 1.0 + i / 30.0);
            const FloatImage actual = frame(effect, 1.0 + i / 30.0);
            EXPECT_EQ(largestDifference(actual, expected), 0.f) << "frame " << i << " is drawn as without debris";
            EXPECT_EQ(effect.debrisPieces().frameCount(), 0u);
        }
        if (compileFailure) {
            EXPECT_EQ(debrisCompiles, 1) << "one attempt, not one per frame";
        }
        gl::setTargetCreationFilter(nullptr);
        gl::setCompileFilter(nullptr);

        upload(ffglhost::renderDancer(kWidth, kHeight, 6, 30.0));
        frame(effect, 1.0 + 2 / 30.0);
        EXPECT_EQ(effect.debrisPieces().frameCount(), compileFailure ? 0u : 1u)
            << (compileFailure ? "not retried after a compile failure" : "retried the next frame");
        if (compileFailure) {
            // A clean-up forgets the failure.
            effect.DeInitGL();
            ASSERT_EQ(effect.InitGL({0, 0, kWidth, kHeight}), kSuccess);
            frame(effect, 1.0 + 3 / 30.0);
            EXPECT_EQ(effect.debrisPieces().frameCount(), 1u) << "compiled again after the clean-up";
        }
        for (auto& e : mEffects) e->DeInitGL();
        mEffects.clear();
    }
}

// Debris in steady state makes no GL object and compiles nothing; the clean-up lets every debris
// object go (the frame count and clock stay) and a new start begins with every piece dead.
TEST_F(DebrisPipelineGLTest, SteadyStateCreatesNothingAndCleanUpReleasesEverything) {
    const qivtest::LiveGlObjects atStart = qivtest::countLiveGlObjects();
    const int sharedAtStart = gl::sharedTargetCount();
    {
        nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
        set(effect, "Material", 10.f);  // Sand Dust
        set(effect, "Debris", 1.f);
        for (int i = 0; i < 3; ++i) dance(effect, i);
        const unsigned long compiled = gl::programsCompiled();
        for (int i = 3; i < 8; ++i) {
            upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
            const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
            frame(effect, 1.0 + i / 30.0);
            EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before)) << "frame " << i;
        }
        EXPECT_EQ(gl::programsCompiled(), compiled);

        const std::uint64_t count = effect.debrisPieces().frameCount();
        const float clock = effect.debrisPieces().particleClock();
        effect.DeInitGL();
        EXPECT_EQ(effect.debrisPieces().stateTexture(debris::kS0), 0u);
        EXPECT_EQ(effect.debrisPieces().atlasTexture(), 0u);
        EXPECT_EQ(effect.debrisPieces().inputTarget(), nullptr);
        EXPECT_EQ(effect.debrisPieces().width(), 0);
        EXPECT_EQ(effect.debrisPieces().frameCount(), count);
        EXPECT_EQ(effect.debrisPieces().particleClock(), clock);
        EXPECT_EQ(gl::sharedTargetCount(), sharedAtStart);

        ASSERT_EQ(effect.InitGL({0, 0, kWidth, kHeight}), kSuccess);
        set(effect, "Debris", 0.f);  // no births: the state as the setup made it
        frame(effect, 2.0);
        EXPECT_EQ(effect.debrisPieces().frameCount(), count) << "Debris 0 runs nothing";
        set(effect, "Debris", 0.002f);
        upload(ffglhost::renderDancer(kWidth, kHeight, 0, 30.0));  // still: nothing may be born
        frame(effect, 2.0 + 1 / 30.0);
        EXPECT_EQ(effect.debrisPieces().frameCount(), count + 1);
        EXPECT_EQ(PieceState::of(effect).aliveCount(), 0) << "every piece starts dead after a clean-up";
        effect.DeInitGL();
        mEffects.clear();
    }
    mInput.release();
    mTarget.release();
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(atStart));
}

// The atlas through the pipeline (RGBA8): a piece born in a frame gets the effect picture around its
// birth point in its tile; the tiles of all other pieces come through the frame byte for byte.
TEST_F(DebrisPipelineGLTest, TheAtlasKeepsUnbornTilesAndCapturesNewOnes) {
    nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
    set(effect, "Material", 3.f);
    set(effect, "Debris", 1.f);
    std::vector<std::array<float, 4>> previous;
    int checkedBirths = 0, keptTiles = 0;
    for (int i = 0; i < 8; ++i) {
        dance(effect, i);
        const debris::DebrisPieces& d = effect.debrisPieces();
        const auto atlas = readTexture(d.atlasTexture(), 384, 256);
        const PieceState state = PieceState::of(effect);
        ASSERT_NE(d.inputTarget(), nullptr);
        const auto picture = readTexture(d.inputTarget()->texture(), kWidth, kHeight);
        auto pictureAt = [&](float u, float v) {  // GL_LINEAR with clamp to edge
            const float x = u * kWidth - 0.5f, y = v * kHeight - 0.5f;
            const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
            const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
            auto texel = [&](int tx, int ty) {
                return picture[static_cast<std::size_t>(std::clamp(ty, 0, kHeight - 1) * kWidth +
                                                        std::clamp(tx, 0, kWidth - 1))];
            };
            std::array<float, 4> out{};
            for (std::size_t k = 0; k < 4; ++k) {
                const float bottom = texel(x0, y0)[k] + (texel(x0 + 1, y0)[k] - texel(x0, y0)[k]) * fx;
                const float top = texel(x0, y0 + 1)[k] + (texel(x0 + 1, y0 + 1)[k] - texel(x0, y0 + 1)[k]) * fx;
                out[k] = bottom + (top - bottom) * fy;
            }
            return out;
        };
        const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
        for (int p = 0; p < kPieces; ++p) {
            const int tileX = (p % 12) * 32, tileY = (p / 12) * 32;
            if (state.born(p)) {
                const auto& s0 = state.s[0][static_cast<std::size_t>(p)];
                const float size = state.s[2][static_cast<std::size_t>(p)][0];
                for (int ty : {3, 16, 28})
                    for (int tx : {3, 16, 28}) {
                        const float lx = (static_cast<float>(tx) + 0.5f) / 16.f - 1.f;
                        const float ly = (static_cast<float>(ty) + 0.5f) / 16.f - 1.f;
                        const auto expected = pictureAt(s0[0] + lx * size / aspect, s0[1] + ly * size);
                        const auto& actual = atlas[static_cast<std::size_t>((tileY + ty) * 384 + tileX + tx)];
                        for (std::size_t k = 0; k < 4; ++k)
                            EXPECT_NEAR(actual[k], expected[k], 1.5f / 255.f)
                                << "piece " << p << " tile texel " << tx << "," << ty;
                    }
                ++checkedBirths;
            } else if (!previous.empty()) {
                bool same = true;
                for (int ty = 0; ty < 32; ++ty)
                    for (int tx = 0; tx < 32; ++tx) {
                        const std::size_t at = static_cast<std::size_t>((tileY + ty) * 384 + tileX + tx);
                        same = same && atlas[at] == previous[at];
                    }
                EXPECT_TRUE(same) << "frame " << i << ": tile of piece " << p << " changed";
                ++keptTiles;
            }
        }
        previous = atlas;
    }
    EXPECT_GT(checkedBirths, 3);
    EXPECT_GT(keptTiles, 100);
}

// The host gets the pieces as they stand after the frame's step, drawn with the atlas captured in
// that frame: a piece born in a frame shows the patch it was cut from in that very frame, not what
// its tile held the frame before (nothing, or a dead piece's patch). Each frame's output is
// compared with a renderer of its own drawing the frame's state with the frame's atlas; frames
// where the atlas of the frame before would draw a different picture are the ones that tell.
TEST_F(DebrisPipelineGLTest, EachFrameIsDrawnWithTheAtlasCapturedInThatFrame) {
    nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
    set(effect, "Material", 3.f);  // Solid
    set(effect, "Debris", 1.f);
    debris::DebrisRenderer renderer;
    ASSERT_TRUE(renderer.init());
    ASSERT_TRUE(renderer.prepare(kWidth, kHeight, debris::LayerSize::Full));
    const debris::RenderMaterial solid = debris::renderMaterial(debris::materialTable()[debris::kSolid]);
    const debris::DebrisPieces& d = effect.debrisPieces();
    auto drawnWith = [&](GLuint atlas, float dt) { return drawnByRenderer(renderer, d, atlas, dt, solid, mTarget); };

    int telling = 0;
    double last = -1.0;
    for (int i = 0; i < 5; ++i) {
        upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
        const double now = 1.0 + i / 30.0;
        const GLuint atlasBefore = d.atlasTexture();
        const FloatImage output = frame(effect, now);
        const float dt = fx::frameInterval(last, now);
        last = now;
        ASSERT_NE(d.inputTarget(), nullptr);
        const FloatImage expected = drawnWith(d.atlasTexture(), dt);
        EXPECT_EQ(largestDifference(output, expected), 0.f) << "frame " << i;
        if (atlasBefore != 0 && largestDifference(drawnWith(atlasBefore, dt), expected) > 0.05f) ++telling;
    }
    EXPECT_GT(telling, 0) << "the fixture must show a piece in the frame it is born";
    renderer.release();
}

// The layers' size follows the host's viewport, which they cover, not the render size: at 1080
// viewport lines a soft material's layers are a quarter of the viewport also when the effect renders
// at half size (540 lines), where the render height alone would ask for half-size layers.
TEST_F(DebrisPipelineGLTest, LayerSizeFollowsTheViewportNotTheRenderSize) {
    struct Case {
        const char* name;
        int renderWidth, renderHeight, viewportWidth, viewportHeight;
        debris::MaterialRow row;
        debris::LayerSize layers;
    };
    const Case cases[] = {
        {"Gas Fire rendered at half of 1080 lines", 960, 540, 1920, 1080, debris::kGasFire, debris::LayerSize::Quarter},
        {"Gas Fire rendered at 1080 lines", 1920, 1080, 1920, 1080, debris::kGasFire, debris::LayerSize::Quarter},
        {"Gas Fire at 720 lines rendered at half", 640, 360, 1280, 720, debris::kGasFire, debris::LayerSize::Half},
        {"Solid rendered at half of 1080 lines", 960, 540, 1920, 1080, debris::kSolid, debris::LayerSize::Full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        debris::DebrisPieces pieces;
        ASSERT_NE(pieces.setup(c.renderWidth, c.renderHeight, c.viewportWidth, c.viewportHeight, c.row), nullptr);
        EXPECT_EQ(pieces.layerSize(), c.layers);
        pieces.release();
    }
}

// The frame draws its pieces into layers of the size the material calls for at this small
// viewport: half-size for the soft Gas Fire, full-size for Solid. Each frame's output is the picture of a renderer of its own
// with layers of that size, and not the one with layers of the other size.
TEST_F(DebrisPipelineGLTest, SoftMaterialsDrawTheirPiecesIntoHalfSizeLayers) {
    struct Case {
        const char* name;
        float option;
        debris::MaterialRow row;
        debris::LayerSize layers;
    };
    const Case cases[] = {
        {"Solid", 3.f, debris::kSolid, debris::LayerSize::Full},
        {"Gas Fire", 7.f, debris::kGasFire, debris::LayerSize::Half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
        set(effect, "Material", c.option);
        set(effect, "Debris", 1.f);
        const debris::RenderMaterial material = debris::renderMaterial(debris::materialTable()[c.row]);
        const debris::DebrisPieces& d = effect.debrisPieces();
        debris::DebrisRenderer renderer;
        ASSERT_TRUE(renderer.init());
        auto drawnWith = [&](debris::LayerSize layers, float dt) {
            EXPECT_TRUE(renderer.prepare(kWidth, kHeight, layers));
            return drawnByRenderer(renderer, d, d.atlasTexture(), dt, material, mTarget);
        };
        const debris::LayerSize other =
            c.layers == debris::LayerSize::Full ? debris::LayerSize::Half : debris::LayerSize::Full;
        int telling = 0;
        double last = -1.0;
        for (int i = 0; i < 6; ++i) {
            upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
            const double now = 1.0 + i / 30.0;
            const FloatImage output = frame(effect, now);
            const float dt = fx::frameInterval(last, now);
            last = now;
            ASSERT_NE(d.inputTarget(), nullptr);
            EXPECT_EQ(largestDifference(output, drawnWith(c.layers, dt)), 0.f) << "frame " << i;
            telling += largestDifference(output, drawnWith(other, dt)) > 0.f;
        }
        EXPECT_GT(telling, 0) << "the fixture must show pieces that tell the layer sizes apart";
        renderer.release();
    }
}

// Where a living piece can change the output picture, in P space (x times aspect, frame heights,
// y up): a disc of its conservative reach around its projected centre, and a strip along the floor
// for its contact shadow. Pieces this far out of reach leave a pixel as the effect drew it.
struct PieceReach {
    float x = 0.f, y = 0.f;  // projected centre
    float reach = 0.f;       // the piece itself
    float shadow = 0.f;      // half-width of its floor shadow; 0 when it casts none
    bool front = false;      // flying at the camera, in front of the effect
};

std::vector<PieceReach> reachOf(const PieceState& state, const debris::RenderMaterial& m, float aspect,
                                float longestDt) {
    std::vector<PieceReach> pieces;
    for (int i = 0; i < kPieces; ++i) {
        if (!state.alive(i)) continue;
        const auto& s0 = state.s[0][static_cast<std::size_t>(i)];
        const float size = state.s[2][static_cast<std::size_t>(i)][0];
        const float z = state.s[3][static_cast<std::size_t>(i)][0];
        const float persp = 2.f / std::max(2.f + z, 0.35f);
        PieceReach r;
        r.x = aspect * 0.5f + (s0[0] * aspect - aspect * 0.5f) * persp;
        r.y = 0.5f + (s0[1] - 0.5f) * persp;
        const float speed = std::hypot(s0[2] * aspect, s0[3]) * persp;
        const float sz0 = size * persp;
        r.reach = sz0 * (1.f + 8.f * m.mStretch * speed) * (1.f + m.mExpand) * 1.7f + 0.2f * m.mFlutA +
                  1.5f * speed * longestDt;
        // The shadow falls below a 255th beyond about 3.1 sizes from the centre.
        if (s0[1] - 0.03f < 0.2f) r.shadow = 4.f * sz0;
        r.front = z < -0.05f;
        pieces.push_back(r);
    }
    return pieces;
}

// A fast dancer with Solid at Debris 1 next to the same dancer with Material None, frame by frame.
// The pieces show in the picture: near living pieces where the effect is transparent (away from the
// body and its halo), later on the floor, and nowhere out of every piece's reach, where the picture
// is the effect's own up to the 8-bit debris input target. Pieces behind the effect do not cover
// its opaque pixels. Every frame with debris is valid premultiplied colour.
TEST_F(DebrisPipelineGLTest, ThrownPiecesShowWhereTheyAreAndNowhereElse) {
    constexpr int W = 160, H = 90;
    const float aspect = static_cast<float>(W) / static_cast<float>(H);
    nimbra::Nimbra& debrisOn = start<nimbra::Nimbra>(W, H);
    nimbra::Nimbra& plain = start<nimbra::Nimbra>(W, H);
    set(debrisOn, "Material", 3.f);  // Solid
    set(debrisOn, "Debris", 1.f);
    set(plain, "Material", 0.f);
    set(plain, "Debris", 1.f);
    const debris::RenderMaterial solid = debris::renderMaterial(debris::materialTable()[debris::kSolid]);

    constexpr float kSame = 1.5f / 255.f;  // the effect picture passes an 8-bit target with debris on
    constexpr float kChanged = 0.05f;
    constexpr float kTransparent = 0.02f;
    constexpr float kOpaque = 0.999f;
    const float pixel = 1.f / static_cast<float>(H);  // one pixel in frame heights
    auto difference = [](const float* a, const float* b) {
        float d = 0.f;
        for (int k = 0; k < 4; ++k) d = std::max(d, std::fabs(a[k] - b[k]));
        return d;
    };

    int invalid = 0, farTransparent = 0, farChanged = 0, coveredOpaque = 0, opaqueBehind = 0;
    int seenPieces = 0, checkedPieces = 0, changedAwayFromBody = 0, onFloor = 0, aboveFloor = 0;
    std::string firstFault;
    // Frames 0..9: the dancer moves three times as fast as the demo's at 30 frames per second; then
    // it holds still for two thirds of a second at 15 frames per second while the pieces fall.
    constexpr int kFrames = 20;
    for (int f = 0; f < kFrames; ++f) {
        const bool dancing = f < 10;
        upload(ffglhost::renderDancer(W, H, dancing ? 3 * f : 30, 30.0));
        const double now = dancing ? 1.0 + f / 30.0 : 1.3 + (f - 9) / 15.0;
        const FloatImage with = frame(debrisOn, now);
        const FloatImage without = frame(plain, now);
        const std::vector<PieceReach> pieces = reachOf(PieceState::of(debrisOn), solid, aspect, 1.f / 15.f);

        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float* a = with.pixel(x, y);
                const float* b = without.pixel(x, y);
                bool valid = a[3] >= 0.f && a[3] <= 1.f;
                for (int k = 0; k < 3; ++k) valid = valid && a[k] >= 0.f && a[k] <= a[3];
                if (!valid && invalid++ == 0)
                    firstFault = "frame " + std::to_string(f) + " pixel " + std::to_string(x) + "," +
                                 std::to_string(y) + " is not valid premultiplied";
                const float d = difference(a, b);
                // P space of the pixel centre; rows are counted from the top.
                const float px = (static_cast<float>(x) + 0.5f) / static_cast<float>(W) * aspect;
                const float py = 1.f - (static_cast<float>(y) + 0.5f) / static_cast<float>(H);
                bool far = true, nearFront = false;
                for (const PieceReach& p : pieces) {
                    const float dist = std::hypot(px - p.x, py - p.y);
                    far = far && dist > p.reach + 1.5f * pixel;
                    nearFront = nearFront || (p.front && dist <= p.reach + 1.5f * pixel);
                    if (p.shadow > 0.f && py < 0.08f + pixel && std::fabs(px - p.x) <= p.shadow + 1.5f * pixel)
                        far = false;
                }
                if (far) {
                    farTransparent += b[3] < kTransparent;
                    if (d > kSame && farChanged++ == 0 && firstFault.empty())
                        firstFault = "frame " + std::to_string(f) + " pixel " + std::to_string(x) + "," +
                                     std::to_string(y) + " out of every piece's reach changed by " + std::to_string(d);
                } else if (!nearFront && b[3] >= kOpaque) {
                    ++opaqueBehind;  // only pieces behind the effect reach this opaque pixel
                    coveredOpaque += d > kSame;
                }
                if (d > kChanged && b[3] < kTransparent) {
                    ++changedAwayFromBody;
                    if (f == kFrames - 1) ++(py < 0.12f ? onFloor : aboveFloor);
                }
            }

        // Each living piece whose centre lies where the effect is transparent: some pixel within
        // its reach changed.
        for (const PieceReach& p : pieces) {
            const int cx = static_cast<int>(std::floor(p.x / aspect * W));
            const int cy = static_cast<int>(std::floor((1.f - p.y) * H));
            if (cx < 0 || cx >= W || cy < 0 || cy >= H || without.pixel(cx, cy)[3] >= kTransparent) continue;
            ++checkedPieces;
            bool seen = false;
            const int r = static_cast<int>(std::ceil((p.reach + pixel) * H));
            for (int y = std::max(cy - r, 0); y <= std::min(cy + r, H - 1); ++y)
                for (int x = std::max(cx - r, 0); x <= std::min(cx + r, W - 1); ++x)
                    seen = seen || difference(with.pixel(x, y), without.pixel(x, y)) > kChanged;
            seenPieces += seen;
        }
    }
    EXPECT_EQ(invalid, 0) << firstFault;
    EXPECT_EQ(farChanged, 0) << firstFault;
    EXPECT_EQ(coveredOpaque, 0) << "pieces behind the effect show through its opaque pixels";
    ASSERT_GT(farTransparent, kFrames * W * H / 4) << "the fixture must leave most of the empty picture out of reach";
    EXPECT_GT(opaqueBehind, 0) << "the fixture must have pieces behind the body";
    ASSERT_GT(checkedPieces, 20) << "the fixture must have pieces over the empty picture";
    EXPECT_GE(seenPieces, checkedPieces * 9 / 10) << "pieces show where they are";
    EXPECT_GT(changedAwayFromBody, 50);
    EXPECT_GT(onFloor, aboveFloor) << "in the last frame most of the pieces' pixels lie on the floor";
}

// Every material over the fast dancer gives valid premultiplied colour in every pixel: glows add
// beyond 1 and drops carry highlights brighter than their coverage, and none of it may reach the
// host unclamped.
TEST_F(DebrisPipelineGLTest, EveryMaterialGivesValidPremultipliedOutput) {
    for (int row = 0; row < debris::kMaterialCount; ++row) {
        SCOPED_TRACE("material row " + std::to_string(row));
        nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
        set(effect, "Material", static_cast<float>(row + 2));
        set(effect, "Debris", 1.f);
        int invalid = 0;
        std::string first;
        for (int i = 0; i < 6; ++i) {
            upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
            const FloatImage output = frame(effect, 1.0 + i / 30.0);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const float* p = output.pixel(x, y);
                    bool valid = p[3] >= 0.f && p[3] <= 1.f;
                    for (int k = 0; k < 3; ++k) valid = valid && p[k] >= 0.f && p[k] <= p[3];
                    if (!valid && invalid++ == 0)
                        first = "frame " + std::to_string(i) + " pixel " + std::to_string(x) + "," + std::to_string(y) +
                                ": " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
                                " " + std::to_string(p[3]);
                }
        }
        EXPECT_GT(PieceState::of(effect).aliveCount(), 0) << "the fixture must have pieces";
        EXPECT_EQ(invalid, 0) << first;
        effect.DeInitGL();
        mEffects.clear();
    }
}

}  // namespace
