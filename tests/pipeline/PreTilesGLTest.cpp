// The pre pass drawn in tiles: it draws exactly the tiles the effect's bound marks and leaves the
// rest at the outside value, and Nimbra's bound never skips a tile where its fxPre does work. Each
// body's main shows the pre target texel under each pixel, so the host framebuffer is the pre target
// (the pre target is drawn at the render size here).
#include "effects/nimbra/Nimbra.h"
#include "effects/nimbra/ShaderTexts.h"
#include "framework/FramePlan.h"
#include "gl/ProgramCache.h"
#include "pipeline/PipelineFixture.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

constexpr std::array<float, 4> kOutside = {0.25f, 0.5f, 0.75f, 1.f};

// A test effect with one parameter; its pre pass is tiled when `tiled`.
class TiledProbe : public fx::FXBase {
public:
    TiledProbe(const std::string& body, bool tiled) {
        parameters().addRange("Amount", 0.5f, 0.f, 1.f);
        EnablePre(0.5f, 2073600.0);
        if (tiled) EnablePreTiles(kOutside);
        Setup(body, false, 0, 0);
    }
};

// Nimbra's body with its own main replaced by one that shows the pre target, with Nimbra's
// parameters; tiled as Nimbra is, or drawn whole.
class NimbraPreProbe : public fx::FXBase {
public:
    NimbraPreProbe(bool tiled, float reach) {
        nimbra::declareParameters(parameters());
        parameters().setFromHost(static_cast<std::uint32_t>(parameters().indexOf("Reach")), reach);
        EnablePre(0.5f, 2073600.0);
        if (tiled) EnablePreTiles({0.5f, 0.f, 0.f, 0.f});
        std::string body(embedded::kNimbra);
        body = body.substr(0, body.rfind("void main()")) +
               "void main() { fragColor = vec4(preCell(i_uv).xy, 0.0, 1.0); }\n";
        Setup(body, false, 0, 0);
    }
};

// fxPre writes uv; the bound marks the tiles of a checkerboard (tile index from the tile's corner).
const char* kCheckerBody =
    "vec4 fxPre(vec2 uv) { return vec4(uv, 0.125, 1.0); }\n"
    "float fxPreTileBound(vec2 uvMin, vec2 uvMax) {\n"
    "  vec2 tile = floor(uvMin / (64.0 * preTexel) + 0.5);\n"
    "  return mod(tile.x + tile.y, 2.0) < 0.5 ? 1.0 : -1.0;\n"
    "}\n"
    "void main() { fragColor = preCell(i_uv); }\n";

const char* kEveryTileBody =
    "vec4 fxPre(vec2 uv) { return vec4(uv, 0.125, 1.0); }\n"
    "float fxPreTileBound(vec2 uvMin, vec2 uvMax) { return 1.0; }\n"
    "void main() { fragColor = preCell(i_uv); }\n";

// A transparent picture with one small opaque square of side `side` at (x0, y0).
ffglhost::Image squarePicture(int width, int height, int x0, int y0, int side) {
    ffglhost::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const bool in = x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
            p[0] = p[1] = p[2] = p[3] = in ? 255 : 0;
        }
    return image;
}

class PreTilesGLTest : public qivtest::PipelineFixture {};

// 200 x 100: tiles of 64 texels, 4 x 2 of them, the last column 8 texels wide and the last row 36
// high. A tile drawn at the wrong place, cut short at the edge, or a skipped tile left undefined
// shows here.
TEST_F(PreTilesGLTest, DrawsExactlyTheMarkedTilesAndLeavesTheOutsideValueElsewhere) {
    constexpr int kWidth = 200, kHeight = 100;
    ASSERT_EQ(fx::tileGrid({kWidth, kHeight}), (fx::Size{4, 2}));
    upload(squarePicture(kWidth, kHeight, 0, 0, 0));
    TiledProbe& effect = startEffect<TiledProbe>(kWidth, kHeight, kCheckerBody, true);
    const ffglhost::FloatImage image = renderFrame(effect, 1.0);
    ASSERT_EQ(effect.preTargetSize(), (fx::Size{kWidth, kHeight}));
    int drawn = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float* p = image.pixel(x, kHeight - 1 - y);  // y from the bottom, as GL counts
            const bool marked = (x / fx::kTileSize + y / fx::kTileSize) % 2 == 0;
            if (marked) {
                ASSERT_NEAR(p[0], (static_cast<float>(x) + 0.5f) / kWidth, 1e-3f) << x << ", " << y;
                ASSERT_NEAR(p[1], (static_cast<float>(y) + 0.5f) / kHeight, 1e-3f) << x << ", " << y;
                ASSERT_EQ(p[2], 0.125f) << x << ", " << y;
                ++drawn;
            } else {
                for (int c = 0; c < 4; ++c) ASSERT_EQ(p[c], kOutside[static_cast<std::size_t>(c)]) << x << ", " << y;
                ++outside;
            }
        }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(outside, 0);
}

// Every tile marked: the same picture as the pre pass drawn whole (up to the rounding of the
// interpolated position), also in the cut last row and column.
TEST_F(PreTilesGLTest, EveryTileMarkedDrawsWhatTheWholeDrawDraws) {
    constexpr int kWidth = 200, kHeight = 100;
    upload(squarePicture(kWidth, kHeight, 0, 0, 0));
    TiledProbe& tiled = startEffect<TiledProbe>(kWidth, kHeight, kEveryTileBody, true);
    const ffglhost::FloatImage tiledImage = renderFrame(tiled, 1.0);
    TiledProbe& whole = startEffect<TiledProbe>(kWidth, kHeight, kEveryTileBody, false);
    const ffglhost::FloatImage wholeImage = renderFrame(whole, 1.0);
    float largest = 0.f;
    for (std::size_t i = 0; i < wholeImage.rgba.size(); ++i)
        largest = std::max(largest, std::fabs(wholeImage.rgba[i] - tiledImage.rgba[i]));
    EXPECT_LT(largest, 1e-4f);
}

// Nimbra's pre target tiled and drawn whole, on a small square beside tile corners (the field's
// blur and the Reach taps cross tile borders), at Reach 0 and 1: wherever the whole draw does work
// (an influence above 0.002), the tiled one drew the same; a texel left at no influence holds 0.5.
// The same at a small output (the dancer at 96 x 54): there a pre tile covers two thirds of the
// picture, so its bound reads most of the 480-wide field, nine times over, which a bound that loops
// over every field texel does not finish on every implementation (llvmpipe stops long loops).
TEST_F(PreTilesGLTest, NimbraTileBoundNeverSkipsATileWithWork) {
    struct Case {
        int width, height;  // the output and the input
        int corner;         // the square's corner; 0: the dancer instead
    };
    const Case cases[] = {{320, 180, 60}, {320, 180, 126}, {96, 54, 0}};
    for (const float reach : {0.f, 1.f}) {
        for (const Case& c : cases) {
            const int kWidth = c.width, kHeight = c.height;
            SCOPED_TRACE("Reach " + std::to_string(reach) + ", " + std::to_string(kWidth) + " x " +
                         std::to_string(kHeight) + (c.corner > 0 ? ", square at " + std::to_string(c.corner) : ""));
            upload(c.corner > 0 ? squarePicture(kWidth, kHeight, c.corner, c.corner / 2, 6)
                                : ffglhost::renderDancer(kWidth, kHeight, 20, 30.0));
            NimbraPreProbe& tiled = startEffect<NimbraPreProbe>(kWidth, kHeight, true, reach);
            NimbraPreProbe& whole = startEffect<NimbraPreProbe>(kWidth, kHeight, false, reach);
            for (NimbraPreProbe* effect : {&tiled, &whole})
                for (int i = 0; i < 4; ++i) renderFrame(*effect, 1.0 + i / 30.0);
            const ffglhost::FloatImage t = renderFrame(tiled, 1.0 + 4 / 30.0);
            const ffglhost::FloatImage w = renderFrame(whole, 1.0 + 4 / 30.0);
            int work = 0;

            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const float* a = w.pixel(x, y);
                    const float* b = t.pixel(x, y);
                    if (a[1] > 0.002f) {
                        ++work;
                        ASSERT_NEAR(b[0], a[0], 0.02f) << x << ", " << y;
                        ASSERT_NEAR(b[1], a[1], 1e-3f) << x << ", " << y;
                    } else if (b[1] == 0.f) {
                        ASSERT_EQ(b[0], 0.5f) << x << ", " << y << ": a skipped texel holds (0.5, 0)";
                    }
                }
            EXPECT_GT(work, kWidth * kHeight / 100) << "the square gives the halo some influence";
        }
    }
}

// A tiled pre pass keeps its tile bound target and makes nothing per frame.
TEST_F(PreTilesGLTest, SteadyStateCreatesNoGlObjectsAndCompilesNothing) {
    upload(squarePicture(200, 100, 40, 40, 8));
    TiledProbe& effect = startEffect<TiledProbe>(200, 100, kCheckerBody, true);
    for (int i = 0; i < 3; ++i) renderFrame(effect, 1.0 + i / 60.0);
    const qivtest::LiveGlObjects warmed = qivtest::countLiveGlObjects();
    const unsigned long compiled = gl::programsCompiled();
    for (int i = 3; i < 20; ++i) renderFrame(effect, 1.0 + i / 60.0);
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(warmed));
    EXPECT_EQ(gl::programsCompiled(), compiled);
}

}  // namespace
