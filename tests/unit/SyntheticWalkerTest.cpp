// The synthetic walker stands in for keyed footage of a performer crossing the frame, and other
// tests lean on its published timeline ("nothing moves while it stands", "it is here at time t"),
// so both the picture and the timeline are pinned here: hard-keyed, textured inside, deterministic,
// still when standing, travelling at the published speed, jumping the published height, in frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "tools/ffgl-host/Image.h"
#include "tools/ffgl-host/InputSource.h"
#include "tools/ffgl-host/SyntheticWalker.h"

namespace {

using ffglhost::Image;
using ffglhost::renderWalker;
using ffglhost::WalkerPhase;
using Timeline = ffglhost::WalkerTimeline;

constexpr double kFps = 30.0;

double seconds(int frame) { return frame / kFps; }

// The frames at kFps whose time lies in [start, end).
struct FrameRange {
    int first, last;  // inclusive
};
// The tolerance keeps a boundary that falls on a frame (2.9 s is frame 87) from being rounded past it.
FrameRange framesIn(double start, double end) {
    return {static_cast<int>(std::ceil(start * kFps - 1e-9)), static_cast<int>(std::ceil(end * kFps - 1e-9)) - 1};
}

struct Silhouette {
    long opaque = 0;
    int minX = std::numeric_limits<int>::max(), maxX = -1, minY = std::numeric_limits<int>::max(), maxY = -1;
    double centroidX = -1.0;  // pixels
};

Silhouette silhouette(const Image& image) {
    Silhouette s;
    double sumX = 0.0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.pixel(x, y)[3] == 0) continue;
            ++s.opaque;
            sumX += x + 0.5;
            s.minX = std::min(s.minX, x);
            s.maxX = std::max(s.maxX, x);
            s.minY = std::min(s.minY, y);
            s.maxY = std::max(s.maxY, y);
        }
    }
    if (s.opaque > 0) s.centroidX = sumX / static_cast<double>(s.opaque);
    return s;
}

double luma(const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

TEST(SyntheticWalkerTest, TimelineHelpersFollowThePublishedPhases) {
    struct Case {
        double t;
        WalkerPhase phase;
        double x;
        bool facesRight;
    };
    const Case cases[] = {
        {0.0, WalkerPhase::Standing, 0.2, false},
        {0.49, WalkerPhase::Standing, 0.2, false},
        {0.5, WalkerPhase::Walking, 0.2, true},
        {1.7, WalkerPhase::Walking, 0.5, true},
        {2.89, WalkerPhase::Walking, 0.7975, true},
        {2.9, WalkerPhase::Standing, 0.8, true},
        {4.4, WalkerPhase::Jumping, 0.8, true},
        {4.99, WalkerPhase::Jumping, 0.8, true},
        {5.0, WalkerPhase::Standing, 0.8, true},
        {6.0, WalkerPhase::Walking, 0.8, false},
        {7.2, WalkerPhase::Walking, 0.5, false},
        {8.4, WalkerPhase::Standing, 0.2, false},
        {9.99, WalkerPhase::Standing, 0.2, false},
        // Later and earlier periods.
        {11.7, WalkerPhase::Walking, 0.5, true},
        {34.7, WalkerPhase::Jumping, 0.8, true},
        {-8.3, WalkerPhase::Walking, 0.5, true},
        {-0.5, WalkerPhase::Standing, 0.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.t));
        EXPECT_EQ(ffglhost::walkerPhase(c.t), c.phase);
        EXPECT_NEAR(ffglhost::walkerCentreX(c.t), c.x, 1e-9);
        EXPECT_EQ(ffglhost::walkerFacesRight(c.t), c.facesRight);
    }
}

TEST(SyntheticWalkerTest, CentreIsContinuousAndMovesOnlyWhileWalking) {
    // Two periods and a bit on either side, finely: no jump anywhere (the period's end included),
    // never faster than the walk, and not the least drift outside the walks.
    const double dt = 1e-3;
    double previousX = ffglhost::walkerCentreX(-0.5);
    WalkerPhase previousPhase = ffglhost::walkerPhase(-0.5);
    for (int i = 1; i <= 21000; ++i) {
        const double t = -0.5 + i * dt;
        const double x = ffglhost::walkerCentreX(t);
        const WalkerPhase phase = ffglhost::walkerPhase(t);
        ASSERT_GE(x, Timeline::kLeftX - 1e-12) << "t = " << t;
        ASSERT_LE(x, Timeline::kRightX + 1e-12) << "t = " << t;
        ASSERT_LE(std::abs(x - previousX), Timeline::kSpeed * dt + 1e-9) << "t = " << t;
        // A step that starts or ends inside a walk may carry some of the walk's motion; one that
        // starts and ends outside the walks carries none.
        if (phase != WalkerPhase::Walking && previousPhase != WalkerPhase::Walking) {
            ASSERT_EQ(x, previousX) << "t = " << t;
        }
        previousX = x;
        previousPhase = phase;
    }
}

TEST(SyntheticWalkerTest, SameTimeGivesTheSameBytes) {
    struct Case {
        const char* name;
        int frameA;
        double fpsA;
        int frameB;
        double fpsB;
    };
    const Case cases[] = {
        {"same arguments", 40, 30.0, 40, 30.0},
        {"time is frame over fps", 45, 30.0, 90, 60.0},
        {"one period later, walking", 40, 30.0, 340, 30.0},
        {"two periods later, jumping", 141, 30.0, 741, 30.0},
        {"one period earlier, walking back", 200, 30.0, -100, 30.0},
        {"one period later at 25 fps", 37, 25.0, 287, 25.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderWalker(320, 180, c.frameA, c.fpsA).rgba, renderWalker(320, 180, c.frameB, c.fpsB).rgba);
    }
}

TEST(SyntheticWalkerTest, HardKeyedAndPremultipliedAtEverySize) {
    struct Case {
        const char* name;
        int width, height, frame;
    };
    const Case cases[] = {
        {"720p mid-walk", 1280, 720, 40},
        {"360p jumping", 640, 360, 141},
        {"4:3 walking back", 480, 360, 200},
        {"portrait standing", 200, 400, 0},
        {"tiny", 7, 5, 40},
        {"one pixel", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = renderWalker(c.width, c.height, c.frame, kFps);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.rgba.size(), ffglhost::rgbaCount(c.width, c.height));
        long opaque = 0;
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            const std::uint8_t* p = &image.rgba[i];
            ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "alpha " << int{p[3]} << " at pixel " << i / 4;
            // Premultiplied: a transparent pixel has no colour (an opaque one may have any).
            if (p[3] == 0) {
                ASSERT_EQ(p[0] + p[1] + p[2], 0) << "colour under zero alpha at pixel " << i / 4;
            }
            opaque += p[3] == 255 ? 1 : 0;
        }
        if (c.width >= 100) {
            EXPECT_GT(opaque, 0) << "no figure";
        }
    }
}

TEST(SyntheticWalkerTest, StandingFramesAreIdenticalAndMovingFramesAllDiffer) {
    struct Stretch {
        const char* name;
        double start, end;
        WalkerPhase phase;
    };
    const Stretch stretches[] = {
        {"standing at the start", 0.0, Timeline::kWalkRightStart, WalkerPhase::Standing},
        {"walking right", Timeline::kWalkRightStart, Timeline::kWalkRightEnd, WalkerPhase::Walking},
        {"standing before the jump", Timeline::kWalkRightEnd, Timeline::kJumpStart, WalkerPhase::Standing},
        {"jumping", Timeline::kJumpStart, Timeline::kJumpEnd, WalkerPhase::Jumping},
        {"standing after the jump", Timeline::kJumpEnd, Timeline::kWalkLeftStart, WalkerPhase::Standing},
        {"walking left", Timeline::kWalkLeftStart, Timeline::kWalkLeftEnd, WalkerPhase::Walking},
        {"standing across the end of the period", Timeline::kWalkLeftEnd, Timeline::kPeriod + Timeline::kWalkRightStart,
         WalkerPhase::Standing},
    };
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.name);
        const FrameRange range = framesIn(s.start, s.end);
        ASSERT_GT(range.last, range.first);
        const Image first = renderWalker(160, 90, range.first, kFps);
        Image previous = first;
        for (int f = range.first + 1; f <= range.last; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            ASSERT_EQ(ffglhost::walkerPhase(seconds(f)), s.phase);
            const Image image = renderWalker(160, 90, f, kFps);
            if (s.phase == WalkerPhase::Standing) {
                ASSERT_EQ(image.rgba, first.rgba) << "the figure moved while standing";
            } else {
                ASSERT_NE(image.rgba, previous.rgba) << "the figure froze while moving";
            }
            previous = image;
        }
    }
}

TEST(SyntheticWalkerTest, WalksAtThePublishedSpeed) {
    // One second well inside each walk, measured on the picture alone, at both common aspects.
    struct Case {
        const char* name;
        int width, height, from, to;
        double speed;
    };
    const Case cases[] = {
        {"16:9 right", 640, 360, 30, 60, Timeline::kSpeed},
        {"16:9 left", 640, 360, 200, 230, -Timeline::kSpeed},
        {"4:3 right", 480, 360, 30, 60, Timeline::kSpeed},
        {"4:3 left", 480, 360, 200, 230, -Timeline::kSpeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double dx = silhouette(renderWalker(c.width, c.height, c.to, kFps)).centroidX -
                          silhouette(renderWalker(c.width, c.height, c.from, kFps)).centroidX;
        EXPECT_NEAR(dx / c.width / (seconds(c.to) - seconds(c.from)), c.speed, 0.03);
    }
}

TEST(SyntheticWalkerTest, StaysInFrameWhereTheTimelineSaysThroughoutThePeriod) {
    // Every frame of a period (small frames: the figure scales with the picture).
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {{"16:9", 320, 180}, {"4:3", 240, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRange period = framesIn(0.0, Timeline::kPeriod);
        for (int f = period.first; f <= period.last; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const Silhouette s = silhouette(renderWalker(c.width, c.height, f, kFps));
            ASSERT_GT(s.opaque, 0);
            // Clear of every edge, so nothing of the figure is cut off.
            ASSERT_GT(s.minX, 0);
            ASSERT_LT(s.maxX, c.width - 1);
            ASSERT_GT(s.minY, 0);
            ASSERT_LT(s.maxY, c.height - 1);
            // The published centre describes the picture: the silhouette's centroid stays close to it.
            ASSERT_NEAR(s.centroidX / c.width, ffglhost::walkerCentreX(seconds(f)), 0.03);
        }
    }
}

TEST(SyntheticWalkerTest, WalkingSwingsTheLegsBobsAndKeepsAFootDown) {
    // A figure gliding across in its standing pose would pass the speed test; a walk spreads the
    // legs far wider than the standing figure, the head bobs, and one sole is always on the ground.
    const int width = 640, height = 360;
    const Silhouette standing = silhouette(renderWalker(width, height, 0, kFps));
    const FrameRange walk = framesIn(Timeline::kWalkRightStart, Timeline::kWalkRightEnd);
    int widest = 0, headHighest = height, headLowest = 0;
    for (int f = walk.first; f <= walk.last; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Silhouette s = silhouette(renderWalker(width, height, f, kFps));
        widest = std::max(widest, s.maxX - s.minX + 1);
        headHighest = std::min(headHighest, s.minY);
        headLowest = std::max(headLowest, s.minY);
        EXPECT_NEAR(s.maxY + 1, Timeline::kGroundY * height, 1.0);
    }
    EXPECT_GT(widest, (standing.maxX - standing.minX + 1) + 0.05 * width);
    EXPECT_GE(headLowest - headHighest, 0.01 * height);
}

TEST(SyntheticWalkerTest, ProportionedByHeightWithTheSolesOnTheGround) {
    struct Case {
        const char* name;
        int width, height, frame;
    };
    const Case cases[] = {
        {"16:9 standing", 640, 360, 0},   {"4:3 standing", 480, 360, 100}, {"720p mid-walk", 1280, 720, 40},
        {"wide mid-walk", 900, 300, 200}, {"portrait", 300, 500, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Silhouette s = silhouette(renderWalker(c.width, c.height, c.frame, kFps));
        const double tall = (s.maxY - s.minY + 1) / static_cast<double>(c.height);
        EXPECT_GT(tall, 0.6);
        EXPECT_LT(tall, 0.7);
        // The soles' row, to the pixel, whether standing or with one foot planted mid-walk.
        EXPECT_NEAR(s.maxY + 1, Timeline::kGroundY * c.height, 1.0);
        // The stride scales with the width (the walk crosses the same fraction of any frame), so
        // only a standing figure's width follows the height alone.
        if (ffglhost::walkerPhase(seconds(c.frame)) == WalkerPhase::Standing) {
            EXPECT_LT(s.maxX - s.minX + 1, 0.2 * c.height) << "seen from the side, a person is much narrower than tall";
        }
    }
}

TEST(SyntheticWalkerTest, JumpLiftsTheSolesAlongTheArc) {
    // Every frame of the jump and the first one after it: the lowest opaque row (the soles) rises
    // on a parabola to kJumpHeight at the middle of the jump and is back on the ground at its end.
    const int width = 640, height = 360;
    const FrameRange jump = framesIn(Timeline::kJumpStart, Timeline::kJumpEnd);
    const int lowestStanding = silhouette(renderWalker(width, height, jump.first - 1, kFps)).maxY;
    double highest = 0.0;
    for (int f = jump.first; f <= jump.last + 1; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const double through =
            std::min(1.0, (seconds(f) - Timeline::kJumpStart) / (Timeline::kJumpEnd - Timeline::kJumpStart));
        const Silhouette s = silhouette(renderWalker(width, height, f, kFps));
        const double lift = (lowestStanding - s.maxY) / static_cast<double>(height);
        EXPECT_NEAR(lift, Timeline::kJumpHeight * 4.0 * through * (1.0 - through), 0.006);
        EXPECT_NEAR(s.centroidX / width, Timeline::kRightX, 0.03) << "the jump is in place";
        highest = std::max(highest, lift);
    }
    EXPECT_NEAR(highest, Timeline::kJumpHeight, 0.006);
}

TEST(SyntheticWalkerTest, InteriorHasTextureNotFlatColours) {
    // Floors a figure painted one flat colour per limb stays well below: the striped shirt, the
    // patched jeans, the belt and the face make every third of the body varied, and give many sharp
    // brightness steps inside it.
    struct Case {
        const char* name;
        int frame;
    };
    const Case cases[] = {{"standing", 0}, {"walking", 40}, {"jumping", 141}};
    const int width = 640, height = 360;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = renderWalker(width, height, c.frame, kFps);
        const Silhouette s = silhouette(image);
        ASSERT_GT(s.opaque, 0);

        std::set<std::uint32_t> colours;
        double sum[3] = {0.0, 0.0, 0.0}, sumSquares[3] = {0.0, 0.0, 0.0};
        long count[3] = {0, 0, 0};
        long pairs = 0, steps = 0;
        for (int y = s.minY; y <= s.maxY; ++y) {
            for (int x = s.minX; x <= s.maxX; ++x) {
                const std::uint8_t* p = image.pixel(x, y);
                if (p[3] == 0) continue;
                colours.insert(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
                const double l = luma(p);
                const int third = std::min(2, 3 * (y - s.minY) / (s.maxY - s.minY + 1));
                sum[third] += l;
                sumSquares[third] += l * l;
                ++count[third];
                if (y + 1 <= s.maxY && image.pixel(x, y + 1)[3] != 0) {
                    ++pairs;
                    steps += std::abs(l - luma(image.pixel(x, y + 1))) > 40.0 ? 1 : 0;
                }
            }
        }
        EXPECT_GE(colours.size(), 20u);
        const char* thirds[] = {"head and shoulders", "body and arms", "legs"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_GT(count[i], 0);
            const double mean = sum[i] / static_cast<double>(count[i]);
            const double deviation =
                std::sqrt(std::max(0.0, sumSquares[i] / static_cast<double>(count[i]) - mean * mean));
            EXPECT_GT(deviation, 30.0) << "luma standard deviation in the " << thirds[i];
        }
        // Vertically adjacent inside pixels whose brightness jumps by more than 40 of 255.
        EXPECT_GT(static_cast<double>(steps) / static_cast<double>(pairs), 0.04);
    }
}

TEST(SyntheticWalkerTest, FacesTheWayItWalks) {
    // Standing at the right facing right is the exact mirror image of standing at the left facing
    // left (the two places are symmetric about the middle).
    const int width = 640, height = 360;
    const int right = framesIn(Timeline::kWalkRightEnd, Timeline::kJumpStart).first;
    const int left = framesIn(Timeline::kWalkLeftEnd, Timeline::kPeriod).first;
    const Image facingRight = renderWalker(width, height, right, kFps);
    const Image facingLeft = renderWalker(width, height, left, kFps);
    long mismatched = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* a = facingRight.pixel(x, y);
            const std::uint8_t* b = facingLeft.pixel(width - 1 - x, y);
            mismatched += std::equal(a, a + 4, b) ? 0 : 1;
        }
    }
    EXPECT_EQ(mismatched, 0);

    // Toes and nose lead: the silhouette reaches further ahead of the hip than behind it.
    const Silhouette s = silhouette(facingRight);
    const double hip = ffglhost::walkerCentreX(seconds(right)) * width;
    EXPECT_GT(s.maxX + 1 - hip, hip - s.minX + 3.0);
}

TEST(SyntheticWalkerTest, RejectsNonsenseArguments) {
    struct Case {
        const char* name;
        int width, height;
        double fps;
    };
    const Case cases[] = {
        {"zero width", 0, 10, 30.0},
        {"negative height", 10, -1, 30.0},
        {"zero fps", 10, 10, 0.0},
        {"negative fps", 10, 10, -30.0},
        {"infinite fps", 10, 10, std::numeric_limits<double>::infinity()},
        {"NaN fps", 10, 10, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(renderWalker(c.width, c.height, 0, c.fps), std::invalid_argument);
    }
}

TEST(InputSourceWalkerTest, OpensTheWalkerAndServesItsFrames) {
    std::string error;
    std::unique_ptr<ffglhost::InputSource> source =
        ffglhost::InputSource::open(ffglhost::InputSource::kSyntheticWalker, 320, 180, 25.0, error);
    ASSERT_TRUE(source) << error;
    EXPECT_NE(source->description().find("walker"), std::string::npos) << source->description();
    for (int frame : {0, 20, 110}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Image image;
        ASSERT_TRUE(source->frame(frame, image, error)) << error;
        EXPECT_EQ(image.rgba, renderWalker(320, 180, frame, 25.0).rgba);
    }
}

TEST(InputSourceWalkerTest, RefusesWhatTheWalkerCannotDraw) {
    struct Case {
        const char* name;
        int width, height;
        double fps;
    };
    const Case cases[] = {
        {"no width", 0, 180, 30.0},
        {"no fps", 320, 180, 0.0},
        {"infinite fps", 320, 180, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(
            ffglhost::InputSource::open(ffglhost::InputSource::kSyntheticWalker, c.width, c.height, c.fps, error));
        EXPECT_NE(error.find("walker"), std::string::npos) << error;
    }

    // A misspelt built-in is reported with both real spellings.
    std::string error;
    EXPECT_FALSE(ffglhost::InputSource::open("synthetic:walkr", 320, 180, 30.0, error));
    EXPECT_NE(error.find(ffglhost::InputSource::kSyntheticDancer), std::string::npos) << error;
    EXPECT_NE(error.find(ffglhost::InputSource::kSyntheticWalker), std::string::npos) << error;
}

}  // namespace
