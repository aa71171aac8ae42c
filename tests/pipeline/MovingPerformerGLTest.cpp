// A performer who walks across the frame, stops, jumps and stands (the synthetic walker: hard
// pixel edges, textured clothes, about 0.25 picture widths a second), through the whole frame
// pipeline in-process at 30 frames per second:
// - the shift the inertia applies, printed by a probe effect, neither folds nor stretches the
//   picture anywhere around the walker at Inertia 1 and 2, and lags a start and swings past a stop
//   by a visible amount, within a band;
// - with Motion_Mode "Motion" the halo of the "No Motion" picture mostly stays lit around the
//   walking figure (ahead of it too), the gate has no hard edge, and it fades out without one
//   after the walker stops.
#include "effects/nimbra/Nimbra.h"
#include "framework/FXBase.h"
#include "pipeline/PipelineFixture.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticWalker.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using ffglhost::FloatImage;
using ffglhost::Image;
using ffglhost::WalkerTimeline;

constexpr int kWidth = 480, kHeight = 270;  // one output pixel per field texel
constexpr double kFps = 30.0;
// The shift is printed as 0.5 + kShiftScale x shift, well inside 0..1 for shifts up to 0.04.
constexpr double kShiftScale = 10.0;

// Prints the shift the generic main applies to the picture at each pixel, in picture uv: the
// effect's coordinate fxUV is i_uv moved by minus that shift (scaled by maxUV).
class AppliedShiftProbe : public fx::FXBase {
public:
    AppliedShiftProbe() {
        Setup("void main() { fragColor = vec4(0.5 + 10.0 * (fxUV0 - fxUV) / maxUV, 0.0, 1.0); }\n", false, 0, 0);
    }
};

using qivtest::set;

// A per-pixel field in GL order (row 0 at the bottom).
struct Field {
    int width = 0, height = 0;
    std::vector<double> values;
    Field(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w * h), 0.0) {}
    double& at(int x, int y) { return values[static_cast<std::size_t>(y * width + x)]; }
    double at(int x, int y) const { return values[static_cast<std::size_t>(y * width + x)]; }
};

// The walker's own pixels (alpha above 0), GL order.
Field bodyOf(const Image& picture) {
    Field body(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) body.at(x, picture.height - 1 - y) = picture.pixel(x, y)[3] > 0 ? 1 : 0;
    return body;
}

// 1 where any pixel within `radius` pixels along one axis (x when alongX) is set.
Field dilatedAlong(const Field& in, int radius, bool alongX) {
    Field out(in.width, in.height);
    const int length = alongX ? in.width : in.height;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const int at = alongX ? x : y;
            double m = 0;
            for (int k = std::max(0, at - radius); k <= std::min(length - 1, at + radius) && m == 0; ++k)
                m = alongX ? in.at(k, y) : in.at(x, k);
            out.at(x, y) = m;
        }
    return out;
}

// Every pixel within `radius` pixels (a square) of the body.
Field dilated(const Field& body, int radius) { return dilatedAlong(dilatedAlong(body, radius, true), radius, false); }

struct Shift {
    Field x, y;  // picture uv
};

Shift shiftOf(const FloatImage& printed) {
    Shift s{Field(printed.width, printed.height), Field(printed.width, printed.height)};
    for (int y = 0; y < printed.height; ++y)
        for (int x = 0; x < printed.width; ++x) {
            const float* p = printed.pixel(x, printed.height - 1 - y);
            s.x.at(x, y) = (p[0] - 0.5) / kShiftScale;
            s.y.at(x, y) = (p[1] - 0.5) / kShiftScale;
        }
    return s;
}

// The map p -> p - A in picture uv: its Jacobian determinant at each pixel of `where` (central
// differences, one pixel either side), and the smallest.
struct Folding {
    double smallest = 1.0;
    double belowQuarter = 0.0;  // share of the pixels where it falls below 0.25
};

Folding foldingOf(const Shift& s, const Field& where) {
    Folding f;
    int counted = 0, low = 0;
    for (int y = 1; y < where.height - 1; ++y)
        for (int x = 1; x < where.width - 1; ++x) {
            if (where.at(x, y) == 0) continue;
            const double w = where.width, h = where.height;
            const double axu = (s.x.at(x + 1, y) - s.x.at(x - 1, y)) * w / 2;
            const double axv = (s.x.at(x, y + 1) - s.x.at(x, y - 1)) * h / 2;
            const double ayu = (s.y.at(x + 1, y) - s.y.at(x - 1, y)) * w / 2;
            const double ayv = (s.y.at(x, y + 1) - s.y.at(x, y - 1)) * h / 2;
            const double det = (1 - axu) * (1 - ayv) - axv * ayu;
            f.smallest = std::min(f.smallest, det);
            ++counted;
            low += det < 0.25;
        }
    f.belowQuarter = counted > 0 ? static_cast<double>(low) / counted : 0.0;
    return f;
}

// The mean horizontal shift over the body, in pixels (positive: drawn to the right).
double meanShiftOverBody(const Shift& s, const Field& body) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < body.height; ++y)
        for (int x = 0; x < body.width; ++x)
            if (body.at(x, y) != 0) {
                sum += s.x.at(x, y) * body.width;
                ++n;
            }
    return n > 0 ? sum / n : 0.0;
}

// The frame of the walker's loop at `seconds`, at kFps.
int frameAt(double seconds) { return static_cast<int>(std::lround(seconds * kFps)); }

class MovingPerformerFixture : public qivtest::PipelineFixture {
protected:
    std::vector<int> framesFrom(double from, double to) {
        std::vector<int> frames;
        for (int f = frameAt(from); f < frameAt(to); ++f) frames.push_back(f);
        return frames;
    }
};

// The walker walks right from 0.5 s to 2.9 s, stands, and jumps from 4.4 s to 5.0 s. The shift the
// inertia applies must keep the picture whole around it (the map p -> p - A nowhere folds or
// squeezes an area below a quarter), lag the start and swing past the stop by a visible amount,
// settle once the walker stands, and grow with Inertia in proportion (the kick takes Inertia up to
// 1 and the applied shift takes it once more).
//
// Before the low-pass of the displacement was mended, the same run folded the picture in every
// walking frame (determinant down to -10 at Inertia 1 and -79 at Inertia 2, 15 % and 26 % of the
// area below a quarter). Measured now: smallest 0.67 and 0.37; the stop's swing peaks at +4.6 and
// +9.3 pixels (1 % and 1.9 % of the width), the start's lag at -4.2 and -8.4 pixels.
// Two suites, so the two long runs go to ctest as two tests that can run side by side.
class WalkerInertiaGLTest : public MovingPerformerFixture {};
class WalkerRevealGLTest : public MovingPerformerFixture {};

TEST_F(WalkerInertiaGLTest, RidesTheWalkerWithoutFoldingLagsTheStartAndSwingsPastTheStop) {
    struct Case {
        const char* name;
        float inertia;
        double startLag = 0.0, stopSwing = 0.0, settled = 0.0;  // pixels, for the comparison below
    };
    Case cases[] = {{"Inertia 1", 1.f}, {"Inertia 2", 2.f}};
    std::vector<AppliedShiftProbe*> probes;
    for (const Case& c : cases) {
        probes.push_back(&startEffect<AppliedShiftProbe>(kWidth, kHeight));
        set(*probes.back(), "Inertia", c.inertia);
    }
    // The walk from a standing start to a second after the stop, then the jump (standing frames in
    // between change nothing and are left out; the host clock still runs on).
    std::vector<int> frames = framesFrom(0.2, WalkerTimeline::kWalkRightEnd + 1.0);
    for (int f : framesFrom(WalkerTimeline::kJumpStart - 0.1, WalkerTimeline::kJumpEnd + 0.3)) frames.push_back(f);
    const int walkStart = frameAt(WalkerTimeline::kWalkRightStart);
    const int stop = frameAt(WalkerTimeline::kWalkRightEnd);
    for (int f : frames) {
        const Image picture = ffglhost::renderWalker(kWidth, kHeight, f, kFps);
        upload(picture);
        const Field body = bodyOf(picture);
        // The body and its halo: everything within a tenth of the picture height.
        const Field around = dilated(body, kHeight / 10);
        for (std::size_t i = 0; i < probes.size(); ++i) {
            Case& c = cases[i];
            const Shift shift = shiftOf(renderFrame(*probes[i], 1.0 + f / kFps));
            const Folding folding = foldingOf(shift, around);
            EXPECT_GT(folding.smallest, 0.25) << c.name << ", frame " << f << ": the picture folds or squeezes";
            const double mean = meanShiftOverBody(shift, body);
            if (f >= walkStart && f < walkStart + 6) c.startLag = std::min(c.startLag, mean);
            if (f >= stop && f < stop + 15) c.stopSwing = std::max(c.stopSwing, mean);
            if (f >= stop + 25 && f < stop + 30) c.settled = std::max(c.settled, std::fabs(mean));
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Per unit of Inertia, in pixels of this 480-wide picture: 0.3 % to 2 % of the width.
        const double perUnit = kWidth / 100.0 * c.inertia;
        EXPECT_LT(c.startLag, -0.3 * perUnit) << "drawn behind the walker as it sets off";
        EXPECT_GT(c.startLag, -2.0 * perUnit);
        EXPECT_GT(c.stopSwing, 0.4 * perUnit) << "drawn beyond the walker as it stops";
        EXPECT_LT(c.stopSwing, 2.0 * perUnit);
        EXPECT_LT(c.settled, 0.1) << "at rest within a second of the stop";
    }
    EXPECT_NEAR(cases[1].stopSwing / cases[0].stopSwing, 2.0, 0.3) << "Inertia 2 swings twice as far as Inertia 1";
}

// Motion_Mode "Motion" against "No Motion" on the same frames: outside the walker, where the
// source is transparent, the Motion picture is the No Motion picture times the gate, so the gate
// can be read off the halo's alpha. While the walker walks most of the halo stays lit, ahead of
// it too; the gate changes by at most 0.15 between neighbouring pixels (an edge at least about
// seven pixels wide); after the stop it fades out within 0.8 s, the same way.
//
// Before the mend the same run kept 24 % of the halo lit while walking, none of it ahead of the
// walker, with the gate stepping from 0 to 1 between neighbouring pixels. Measured now: 64 % to
// 72 % lit (40 % ahead on average), steps of at most 0.08; the gate falls below 0.05 0.57 s
// after the stop (0.47 s before).
TEST_F(WalkerRevealGLTest, LightsTheHaloAroundTheWalkingFigureWithSoftEdgesAndFadesAfterTheStop) {
    nimbra::Nimbra& plain = startEffect<nimbra::Nimbra>(kWidth, kHeight);
    nimbra::Nimbra& motion = startEffect<nimbra::Nimbra>(kWidth, kHeight);
    set(motion, "Motion_Mode", 1.f);
    set(motion, "Motion", 1.f);
    const int walking = frameAt(WalkerTimeline::kWalkRightStart + 0.2);
    const int stop = frameAt(WalkerTimeline::kWalkRightEnd);
    double aheadSum = 0.0;
    int aheadFrames = 0;
    double litAfterStop = 0.0, gateLate = 1.0;
    for (int f : framesFrom(0.3, WalkerTimeline::kWalkRightEnd + 0.8)) {
        const Image picture = ffglhost::renderWalker(kWidth, kHeight, f, kFps);
        upload(picture);
        const double now = 1.0 + f / kFps;
        const FloatImage full = renderFrame(plain, now);
        const FloatImage gated = renderFrame(motion, now);
        const Field body = bodyOf(picture);
        // Away from the body's own (and its stabilised, softened) edge.
        const Field near = dilated(body, 3);
        int bodyRight = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (body.at(x, y) != 0) bodyRight = std::max(bodyRight, x);
        Field gate(kWidth, kHeight), halo(kWidth, kHeight);
        int haloCount = 0, lit = 0, ahead = 0, aheadLit = 0;
        double gateMax = 0.0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float fullAlpha = full.pixel(x, kHeight - 1 - y)[3];
                if (near.at(x, y) != 0 || fullAlpha < 0.25f) continue;
                halo.at(x, y) = 1;
                gate.at(x, y) = gated.pixel(x, kHeight - 1 - y)[3] / fullAlpha;
                ++haloCount;
                lit += gate.at(x, y) >= 0.5;
                gateMax = std::max(gateMax, gate.at(x, y));
                if (x > bodyRight) {
                    ++ahead;
                    aheadLit += gate.at(x, y) >= 0.5;
                }
            }
        ASSERT_GT(haloCount, 5000) << "frame " << f << ": the No Motion picture has its halo";
        double step = 0.0;
        for (int y = 0; y + 1 < kHeight; ++y)
            for (int x = 0; x + 1 < kWidth; ++x) {
                if (halo.at(x, y) == 0) continue;
                if (halo.at(x + 1, y) != 0) step = std::max(step, std::fabs(gate.at(x + 1, y) - gate.at(x, y)));
                if (halo.at(x, y + 1) != 0) step = std::max(step, std::fabs(gate.at(x, y + 1) - gate.at(x, y)));
            }
        EXPECT_LE(step, 0.15) << "frame " << f << ": the gate has a hard edge";
        const double litShare = static_cast<double>(lit) / haloCount;
        if (f >= walking && f < stop) {
            EXPECT_GT(litShare, 0.55) << "frame " << f << ": most of the halo is lit while the walker walks";
            aheadSum += static_cast<double>(aheadLit) / std::max(ahead, 1);
            ++aheadFrames;
        }
        if (f == stop + 3) litAfterStop = litShare;
        if (f >= frameAt(WalkerTimeline::kWalkRightEnd + 0.8) - 1) gateLate = gateMax;
    }
    EXPECT_GT(aheadSum / aheadFrames, 0.25) << "the halo ahead of the walker is lit too";
    EXPECT_GT(litAfterStop, 0.2) << "it fades after the stop instead of being cut off";
    EXPECT_LT(gateLate, 0.05) << "and is gone 0.8 s after the stop";
}

}  // namespace
