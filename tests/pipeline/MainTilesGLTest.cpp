// The main pass drawn in tiles: it runs the effect's main program on exactly the tiles the effect's
// bound marks and writes transparent black on the rest, and for Nimbra the tiled picture is the
// whole one (up to the rounding of the interpolated position) on the inputs and settings where a
// loose bound would lose something: a moving performer shifted by the inertia step, no halo reach,
// single pixels of the performer far from the rest on an input larger than the output, and the
// main pass drawing into the scaled target and into the debris input instead of the host's.
#include "effects/nimbra/Nimbra.h"
#include "framework/FramePlan.h"
#include "gl/ProgramCache.h"
#include "pipeline/PipelineFixture.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/SyntheticDancer.h"
#include "tools/ffgl-host/SyntheticWalker.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A test effect whose main pass is tiled, with the main program and bound of `body`.
class TiledMainProbe : public fx::FXBase {
public:
    explicit TiledMainProbe(const std::string& body) {
        parameters().addRange("Amount", 0.5f, 0.f, 1.f);
        EnableMainTiles();
        Setup(body, false, 0, 0);
    }
};

// main() writes the picture position; the bound marks the tiles of a checkerboard (tile index from
// the centre of the tile's rectangle, which the inertia shift widens on every side alike).
const char* kCheckerBody =
    "float fxMainTileBound(vec2 uvMin, vec2 uvMax) {\n"
    "  vec2 tile = floor(0.5 * (uvMin + uvMax) * resolution / 64.0);\n"
    "  return mod(tile.x + tile.y, 2.0) < 0.5 ? 1.0 : -1.0;\n"
    "}\n"
    "void main() { fragColor = vec4(i_uv / maxUV, 0.125, 1.0); }\n";

// The bound marks a tile when the framework widened its rectangle on each side by the inertia
// step's longest shift, 0.02 x Inertia in uv (the tile's width from the first column, which the
// picture's edge does not cut).
const char* kWideningBody =
    "float fxMainTileBound(vec2 uvMin, vec2 uvMax) {\n"
    "  float widening = 0.5 * ((uvMax.x - uvMin.x) - 64.0 / resolution.x);\n"
    "  return abs(widening - 0.02 * Inertia) < 1e-3 ? 1.0 : -1.0;\n"
    "}\n"
    "void main() { fragColor = vec4(1.0); }\n";

// A pre pass in one tile, the second of the bottom row, and a main bound marking where
// preTilesDrawn finds a drawn pre tile under the tile's rectangle widened by `reach` pre texels.
std::string preCheckerBody(const std::string& reach) {
    return "vec4 fxPre(vec2 uv) { return vec4(1.0); }\n"
           "float fxPreTileBound(vec2 uvMin, vec2 uvMax) {\n"
           "  vec2 tile = floor(uvMin / (64.0 * preTexel) + 0.5);\n"
           "  return tile == vec2(1.0, 0.0) ? 1.0 : -1.0;\n"
           "}\n"
           "float fxMainTileBound(vec2 uvMin, vec2 uvMax) {\n"
           "  vec2 r = " +
           reach +
           " * preTexel;\n"
           "  return preTilesDrawn(uvMin - r, uvMax + r) ? 1.0 : -1.0;\n"
           "}\n"
           "void main() { fragColor = vec4(1.0); }\n";
}

class PreTiledProbe : public fx::FXBase {
public:
    explicit PreTiledProbe(const std::string& body) {
        parameters().addRange("Amount", 0.5f, 0.f, 1.f);
        EnablePre(0.5f, 2073600.0);
        EnablePreTiles({0.f, 0.f, 0.f, 0.f});
        EnableMainTiles();
        Setup(body, false, 0, 0);
    }
};

// Refuses the main programs with the tile vertex stage, so that an effect draws its main pass whole.
bool refuseTiledMain(const gl::ProgramSources& sources) {
    return sources.vertex.find("fxTilesInverted") == std::string::npos ||
           sources.fragment.find("FX_STEP_") == std::string::npos;
}

using qivtest::set;

// A transparent picture with opaque single pixels on a coarse grid and one nearly transparent
// pixel (alpha 3/255) alone in a corner.
ffglhost::Image dots(int width, int height) {
    ffglhost::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const bool dot = x % 157 == 40 && y % 131 == 30;
            const bool faint = x == width - 9 && y == height - 7;
            p[0] = dot ? 200 : (faint ? 3 : 0);
            p[1] = p[2] = dot ? 90 : (faint ? 3 : 0);
            p[3] = dot ? 255 : (faint ? 3 : 0);
        }
    return image;
}

using Settings = std::vector<std::pair<const char*, float>>;

class MainTilesGLTest : public qivtest::PipelineFixture {
protected:
    struct WholeAndTiled {
        nimbra::Nimbra& whole;  // its tiled programs refused: draws the main pass whole
        nimbra::Nimbra& tiled;
    };
    // Two Nimbra instances on a width x height host framebuffer, both with `settings`.
    WholeAndTiled startWholeAndTiled(int width, int height, const Settings& settings) {
        gl::setCompileFilter(refuseTiledMain);
        nimbra::Nimbra& whole = startEffect<nimbra::Nimbra>(width, height);
        gl::setCompileFilter(nullptr);
        nimbra::Nimbra& tiled = startEffect<nimbra::Nimbra>(width, height);
        for (auto& [name, value] : settings) {
            set(whole, name, value);
            set(tiled, name, value);
        }
        return {whole, tiled};
    }
    void stopEffects() {
        for (auto& e : mEffects) e->DeInitGL();
        mEffects.clear();
    }
};

// 200 x 100: tiles of 64 pixels, 4 x 2 of them, the last column 8 pixels wide and the last row 36
// high. A tile drawn at the wrong place or cut short, or a tile left out but not cleared (the host
// framebuffer starts at -1), shows here; nothing is made or compiled per frame.
TEST_F(MainTilesGLTest, DrawsTheMarkedTilesAndClearsTheRest) {
    constexpr int kWidth = 200, kHeight = 100;
    upload(ffglhost::Image(kWidth, kHeight));
    TiledMainProbe& effect = startEffect<TiledMainProbe>(kWidth, kHeight, kCheckerBody);
    for (int i = 0; i < 3; ++i) renderFrame(effect, 1.0 + i / 60.0);
    const qivtest::LiveGlObjects warmed = qivtest::countLiveGlObjects();
    const unsigned long compiled = gl::programsCompiled();
    const ffglhost::FloatImage image = renderFrame(effect, 1.05);
    ASSERT_TRUE(effect.mainDrawnInTiles());
    int drawn = 0, cleared = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float* p = image.pixel(x, kHeight - 1 - y);  // y from the bottom, as GL counts
            if ((x / fx::kTileSize + y / fx::kTileSize) % 2 == 0) {
                ASSERT_NEAR(p[0], (static_cast<float>(x) + 0.5f) / kWidth, 1e-3f) << x << ", " << y;
                ASSERT_NEAR(p[1], (static_cast<float>(y) + 0.5f) / kHeight, 1e-3f) << x << ", " << y;
                ASSERT_EQ(p[2], 0.125f) << x << ", " << y;
                ++drawn;
            } else {
                for (int c = 0; c < 4; ++c) ASSERT_EQ(p[c], 0.f) << x << ", " << y;
                ++cleared;
            }
        }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(cleared, 0);
    for (int i = 0; i < 10; ++i) renderFrame(effect, 1.1 + i / 60.0);
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(warmed));
    EXPECT_EQ(gl::programsCompiled(), compiled);
}

// The bound sees each tile widened by the longest shift the inertia step can apply at this frame's
// Inertia, and nothing when the step is off.
TEST_F(MainTilesGLTest, TheBoundSeesEachTileWidenedByTheInertiaShift) {
    constexpr int kWidth = 200, kHeight = 100;
    upload(ffglhost::Image(kWidth, kHeight));
    for (const float inertia : {0.f, 1.f, 2.f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        TiledMainProbe& effect = startEffect<TiledMainProbe>(kWidth, kHeight, kWideningBody);
        set(effect, "Inertia", inertia);
        renderFrame(effect, 1.0);
        EXPECT_TRUE(effect.mainDrawnInTiles());
        EXPECT_EQ(pixel(10, 10)[3], 1.f) << "the first tile is marked";
    }
}

// preTilesDrawn finds the pre tiles under a rectangle. The pre target has the render size here, so
// main and pre tiles coincide: the main tile over the drawn pre tile is marked alone; widened by
// 0.75 pre texels, each rectangle holds the centre of a texel of each neighbour, diagonal ones too,
// so the drawn tile's neighbours on every side are marked as well.
TEST_F(MainTilesGLTest, PreTilesDrawnFindsThePreTilesUnderARectangle) {
    constexpr int kWidth = 200, kHeight = 100;
    upload(ffglhost::Image(kWidth, kHeight));
    for (const char* reach : {"0.0", "0.75"}) {
        SCOPED_TRACE(std::string("widened by ") + reach + " pre texels");
        PreTiledProbe& effect = startEffect<PreTiledProbe>(kWidth, kHeight, preCheckerBody(reach));
        set(effect, "Inertia", 0.f);
        const ffglhost::FloatImage image = renderFrame(effect, 1.0);
        ASSERT_EQ(effect.preTargetSize(), (fx::Size{kWidth, kHeight}));
        for (int y = 0; y < kHeight; y += 7)
            for (int x = 0; x < kWidth; x += 7) {
                const int tileX = x / fx::kTileSize, tileY = y / fx::kTileSize;
                const bool marked = std::string(reach) == "0.0" ? tileX == 1 && tileY == 0 : std::abs(tileX - 1) <= 1;
                const float expected = marked ? 1.f : 0.f;
                ASSERT_EQ(image.pixel(x, kHeight - 1 - y)[3], expected) << x << ", " << y;
            }
    }
}

// Nimbra with its main pass tiled against Nimbra drawing it whole, frame by frame. A bound that
// missed the inertia shift, the pre target's filter reach or a pixel of the performer would leave
// a cleared tile where the whole draw has light: far more than the rounding allows.
TEST_F(MainTilesGLTest, NimbraInTilesDrawsTheWholePicture) {
    constexpr int kWidth = 320, kHeight = 180;
    using Frame = std::function<ffglhost::Image(int)>;
    const Frame dancer = [](int i) { return ffglhost::renderDancer(kWidth, kHeight, i, 30.0); };
    const Frame walker = [](int i) { return ffglhost::renderWalker(kWidth, kHeight, i, 30.0); };
    struct Case {
        const char* name;
        Settings settings;
        Frame input;
        int firstFrame;
    };
    const Case cases[] = {
        {"defaults, the dancer", {}, dancer, 0},
        {"Inertia 2, the walker stopping and jumping", {{"Inertia", 2.f}}, walker, 40},
        {"Reach 0, the dancer", {{"Reach", 0.f}}, dancer, 10},
        {"Reach 0, single pixels on an input four times the field",
         {{"Reach", 0.f}},
         [](int) { return dots(1920, 1080); },
         0},
        {"Render_Scale 50 %: the main pass draws into the scaled target", {{"Render_Scale", 3.f}}, dancer, 0},
        {"Debris 1, Gas Fire: the main pass draws into the debris input",
         {{"Debris", 1.f}, {"Material", 7.f}},
         walker,
         20},
        {"luma key, the dancer", {{"Mask_Source", 1.f}}, dancer, 0},
    };
    constexpr int kFrames = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [whole, tiled] = startWholeAndTiled(kWidth, kHeight, c.settings);
        int clearedPixels = 0;
        for (int i = 0; i < kFrames; ++i) {
            upload(c.input(c.firstFrame + i));
            const double now = 1.0 + i / 30.0;
            const ffglhost::FloatImage expected = renderFrame(whole, now);
            EXPECT_FALSE(whole.mainDrawnInTiles());
            const ffglhost::FloatImage actual = renderFrame(tiled, now);
            EXPECT_TRUE(tiled.mainDrawnInTiles());
            int apart = 0;
            for (std::size_t k = 0; k < actual.rgba.size(); k += 4) {
                float largest = 0.f;
                for (std::size_t ch = k; ch < k + 4; ++ch)
                    largest = std::max(largest, std::fabs(actual.rgba[ch] - expected.rgba[ch]));
                apart += largest > 2.f / 255.f ? 1 : 0;
                clearedPixels += actual.rgba[k + 3] == 0.f ? 1 : 0;
            }
            // The rounding of a position can flip a pixel at a threshold of the look (a luma key
            // of an almost transparent texel, say); a tile drawn short would move a band of them.
            EXPECT_LE(apart, 3) << "frame " << i;
        }
        EXPECT_GT(clearedPixels, 0) << "the performer leaves empty tiles";
        stopEffects();
    }
}

// A main pass drawing into a target smaller than the host viewport (scaled, or the debris input of
// a scaled frame) has its own tiles: a performer in one corner, no halo reach, so that few tiles are
// marked and a bound drawn for the viewport's tiles would mark the wrong ones.
TEST_F(MainTilesGLTest, ASmallerMainTargetHasItsOwnTiles) {
    constexpr int kWidth = 640, kHeight = 360;
    struct Case {  // each with a small halo, without the inertia step's shift
        const char* name;
        Settings settings;
    };
    const Case cases[] = {
        {"Render_Scale 50 %", {{"Reach", 0.f}, {"Inertia", 0.f}, {"Render_Scale", 3.f}}},
        {"Render_Scale 75 %, Debris 1",
         {{"Reach", 0.f}, {"Inertia", 0.f}, {"Render_Scale", 2.f}, {"Debris", 1.f}, {"Material", 3.f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [whole, tiled] = startWholeAndTiled(kWidth, kHeight, c.settings);
        ffglhost::Image picture(kWidth, kHeight);
        for (int y = 20; y < 60; ++y)
            for (int x = 560; x < 600; ++x) {
                std::uint8_t* p = picture.pixel(x, y);
                p[0] = 220, p[1] = 180, p[2] = 90, p[3] = 255;
            }
        upload(picture);
        for (int i = 0; i < 4; ++i) {
            const ffglhost::FloatImage expected = renderFrame(whole, 1.0 + i / 30.0);
            const ffglhost::FloatImage actual = renderFrame(tiled, 1.0 + i / 30.0);
            EXPECT_TRUE(tiled.mainDrawnInTiles());
            int apart = 0;
            for (std::size_t k = 0; k < actual.rgba.size(); ++k)
                apart += std::fabs(actual.rgba[k] - expected.rgba[k]) > 2.f / 255.f ? 1 : 0;
            EXPECT_LE(apart, 3) << "frame " << i;
        }
        stopEffects();
    }
}

// Frames whose steps paint over a transparent result, or whose input is too large for the mask
// field to see every texel, draw the main pass whole.
TEST_F(MainTilesGLTest, NimbraDrawsWholeWhereTheBoundCannotHold) {
    constexpr int kWidth = 320, kHeight = 180;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        int inputWidth, inputHeight;
        bool tiled;
    };
    const Case cases[] = {
        {"defaults", {}, kWidth, kHeight, true},
        {"Inertia 0", {{"Inertia", 0.f}}, kWidth, kHeight, true},
        {"Studio_3D 0.5", {{"Studio_3D", 0.5f}}, kWidth, kHeight, false},
        {"Motion_Mode Motion", {{"Motion_Mode", 1.f}}, kWidth, kHeight, false},
        {"an input of 1920 x 1080 (four texels per field texel)", {}, 1920, 1080, true},
        {"an input of 1928 x 1080", {}, 1928, 1080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nimbra::Nimbra& effect = startEffect<nimbra::Nimbra>(kWidth, kHeight);
        for (auto& [name, value] : c.settings) set(effect, name, value);
        upload(ffglhost::renderDancer(c.inputWidth, c.inputHeight, 0, 30.0));
        renderFrame(effect, 1.0);
        EXPECT_EQ(effect.mainDrawnInTiles(), c.tiled);
        stopEffects();
    }
}

}  // namespace
