// The field low-pass (FieldLowPass: a horizontal draw into the scratch member, a vertical one into
// the result) against a CPU model: a separable Gaussian over whole texels, 2 ceil(1.5 sigma) texels
// either side, the picture's edge texels repeated beyond it. Also the spring layout (the
// displacement in ba, limited in length, comes out in rg) and a source laid out like a padded host
// texture, whose padding must never count.
//
// Tolerance: the shader reads each pair of neighbouring texels with one linearly filtered tap;
// llvmpipe interpolates with 8-bit fractional weights, so each tap may be off by up to 1/512 of the
// difference between its two texels. Over inputs within -1..1 that bounds the error by 4e-3; the
// displacements are within -0.04..0.04 and their error is smaller still.
#include "framework/FieldLowPass.h"
#include "framework/PassPrograms.h"
#include "gl/TargetGroup.h"
#include "shader/FieldPassTestSupport.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/HostTextures.h"

#include <cmath>
#include <vector>

namespace qivtest {
namespace {

using fieldpass::FloatTexture;
using fieldpass::Picture;
using fieldpass::Rgba;
using fieldpass::Sequence;

constexpr float kFilterTolerance = 4e-3f;

// The model: the picture part of `source` (pictureWidth x pictureHeight texels from the bottom
// left) blurred with the shader's truncated Gaussian, edge texels repeated: horizontally texel by
// texel in pairs (2k + 1, 2k + 2) as the shader reads them, then vertically. With the spring layout
// the horizontal pass works on the displacement (ba), each pair's blend limited to a length of
// 0.02 before it is weighted, as the shader limits each tap.
Picture gaussianModel(const Picture& source, int pictureWidth, int pictureHeight, double sigma, bool springLayout) {
    const int pairs = static_cast<int>(std::ceil(1.5 * sigma));
    auto weight = [sigma](int i) { return std::exp(-0.5 * i * i / (sigma * sigma)); };
    auto texel = [&](int x, int y) {
        Rgba t = source.at(std::clamp(x, 0, pictureWidth - 1), std::clamp(y, 0, pictureHeight - 1));
        return std::array<double, 4>{t[0], t[1], t[2], t[3]};
    };
    auto limited = [springLayout](std::array<double, 4> t) {
        if (!springLayout) return t;
        const double l = std::hypot(t[2], t[3]);
        const double k = l > 0.02 ? 0.02 / l : 1.0;
        return std::array<double, 4>{0.0, 0.0, t[2] * k, t[3] * k};
    };
    std::vector<std::array<double, 4>> rows(static_cast<std::size_t>(pictureWidth * pictureHeight));
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            std::array<double, 4> sum = limited(texel(x, y));
            double total = 1.0;
            for (int k = 0; k < pairs; ++k) {
                const int a = 2 * k + 1;
                const double wa = weight(a), wb = weight(a + 1), w = wa + wb;
                for (int side : {-1, 1}) {
                    std::array<double, 4> blend{};
                    const auto ta = texel(x + side * a, y), tb = texel(x + side * (a + 1), y);
                    for (std::size_t c = 0; c < 4; ++c) blend[c] = (wa * ta[c] + wb * tb[c]) / w;
                    const auto t = limited(blend);
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += w * t[c];
                }
                total += 2.0 * w;
            }
            for (double& c : sum) c /= total;
            rows[static_cast<std::size_t>(y * pictureWidth + x)] = sum;
        }
    Picture out(pictureWidth, pictureHeight);
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            std::array<double, 4> sum{};
            double total = 0.0;
            for (int j = -2 * pairs; j <= 2 * pairs; ++j) {
                const auto& t =
                    rows[static_cast<std::size_t>(std::clamp(y + j, 0, pictureHeight - 1) * pictureWidth + x)];
                for (std::size_t c = 0; c < 4; ++c) sum[c] += weight(j) * t[c];
                total += weight(j);
            }
            out.at(x, y) = {static_cast<float>(sum[0] / total), static_cast<float>(sum[1] / total),
                            static_cast<float>(sum[2] / total), static_cast<float>(sum[3] / total)};
        }
    return out;
}

class FieldLowPassGLTest : public GlTest {};

TEST_F(FieldLowPassGLTest, IsASeparableGaussianOfThePicture) {
    struct Case {
        const char* name;
        int sourceWidth, sourceHeight;    // the texture
        int pictureWidth, pictureHeight;  // its picture part, also the target's size
        float sigma;
        bool springLayout;
        bool halved = false;  // the targets are half the picture's size
    };
    const Case cases[] = {
        {"a field, sigma 2.5", 40, 24, 40, 24, 2.5f, false},
        {"a field, sigma 6 (reaches past the borders)", 36, 20, 36, 20, 6.f, false},
        {"the spring layout: ba limited to 0.02 and low-passed into rg", 40, 24, 40, 24, 3.f, true},
        {"a padded host-laid-out source", 40, 30, 30, 20, 2.f, false},
        {"halved: the spring's 2 x 2 means, limited, low-passed", 40, 24, 40, 24, 2.f, true, true},
    };
    gl::ScreenQuad quad;
    ASSERT_TRUE(quad.create());
    // The program as the inertia low-pass's record compiles it.
    fx::PassPrograms programs;
    ASSERT_TRUE(programs.ensure(fx::Pass::InertiaLowPass));
    const gl::PassProgram& lowPass = programs[fx::Pass::InertiaLowPass];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sequence s(11);
        Picture source(c.sourceWidth, c.sourceHeight);
        for (int y = 0; y < c.sourceHeight; ++y)
            for (int x = 0; x < c.sourceWidth; ++x) {
                const bool padding = x >= c.pictureWidth || y >= c.pictureHeight;
                // Padding far outside the values' range: any of it counted shows at once. A spring
                // displacement reaches past the 0.02 limit in places.
                const float d = c.springLayout ? 0.04f : 1.f;
                source.at(x, y) =
                    padding ? Rgba{100.f, 100.f, 100.f, 100.f}
                            : Rgba{s.between(-1.f, 1.f), s.between(-1.f, 1.f), s.between(-d, d), s.between(-d, d)};
            }
        FloatTexture texture(source);
        const int width = c.halved ? c.pictureWidth / 2 : c.pictureWidth;
        const int height = c.halved ? c.pictureHeight / 2 : c.pictureHeight;
        gl::TargetGroup<2> targets;
        ASSERT_EQ(targets.ensure({width, height}, GL_RGBA32F), gl::Ensured::Recreated);

        fx::field_low_pass::Source in;
        in.texture = texture.id();
        in.scaleU = static_cast<float>(c.pictureWidth) / static_cast<float>(c.sourceWidth);
        in.scaleV = static_cast<float>(c.pictureHeight) / static_cast<float>(c.sourceHeight);
        in.springLayout = c.springLayout;
        in.halved = c.halved;
        fx::field_low_pass::draw(quad, lowPass, in, targets, c.sigma);

        const ffglhost::FloatImage image =
            ffglhost::readFramebufferRgba32f(targets[fx::field_low_pass::kResult].framebuffer(), 0, 0, width, height);
        Picture expected;
        if (c.halved) {
            // The mean of each 2 x 2 block, limited to 0.02 (with the result's layout: (d, 0, 1)),
            // then the Gaussian of the half-size picture.
            Picture means(width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    double dx = 0, dy = 0;
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            dx += source.at(2 * x + i, 2 * y + j)[2] / 4.0;
                            dy += source.at(2 * x + i, 2 * y + j)[3] / 4.0;
                        }
                    const double l = std::hypot(dx, dy), k = l > 0.02 ? 0.02 / l : 1.0;
                    means.at(x, y) = {static_cast<float>(dx * k), static_cast<float>(dy * k), 0.f, 1.f};
                }
            expected = gaussianModel(means, width, height, c.sigma, false);
        } else {
            const Picture blurred = gaussianModel(source, width, height, c.sigma, c.springLayout);
            expected = blurred;
            if (c.springLayout)
                for (Rgba& t : expected.texels) t = {t[2], t[3], 0.f, 1.f};
        }
        float worst = 0.f;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float* actual = image.pixel(x, height - 1 - y);  // read back top row first
                const Rgba& want = expected.at(x, y);
                for (std::size_t k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(actual[k] - want[k]));
            }
        EXPECT_LE(worst, kFilterTolerance);
        targets.release();
    }
    programs.release();
    quad.release();
}

}  // namespace
}  // namespace qivtest
