#include "tools/ffgl-host/SyntheticWalker.h"

#include "tools/ffgl-host/Vec2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace ffglhost {
namespace {

using Timeline = WalkerTimeline;

constexpr double kPi = 3.14159265358979323846;

constexpr double absolute(double v) { return v < 0.0 ? -v : v; }
// Both walks cover the distance between the two standing places at exactly kSpeed, so the position
// is continuous at every phase boundary.
static_assert(absolute(Timeline::kLeftX + Timeline::kSpeed * (Timeline::kWalkRightEnd - Timeline::kWalkRightStart) -
                       Timeline::kRightX) < 1e-12,
              "the walk right must end at kRightX");
static_assert(absolute(Timeline::kRightX - Timeline::kSpeed * (Timeline::kWalkLeftEnd - Timeline::kWalkLeftStart) -
                       Timeline::kLeftX) < 1e-12,
              "the walk left must end at kLeftX");
static_assert(0.0 < Timeline::kWalkRightStart && Timeline::kWalkRightStart < Timeline::kWalkRightEnd &&
                  Timeline::kWalkRightEnd < Timeline::kJumpStart && Timeline::kJumpStart < Timeline::kJumpEnd &&
                  Timeline::kJumpEnd < Timeline::kWalkLeftStart && Timeline::kWalkLeftStart < Timeline::kWalkLeftEnd &&
                  Timeline::kWalkLeftEnd < Timeline::kPeriod,
              "the phases follow each other inside one period");

// ---- The timeline ----------------------------------------------------------------------------

// Everything the pose needs from the time; `t` is already inside [0, kPeriod].
struct Moment {
    WalkerPhase phase = WalkerPhase::Standing;
    double x = Timeline::kLeftX;  // hip, picture widths
    bool facesRight = false;
    double steps = 0.0;  // Walking: steps taken so far, 0..kStepsPerWalk
    double jump = 0.0;   // Jumping: 0..1 through the jump
};

double stepsInto(double secondsWalked, double walkDuration) {
    return std::clamp(secondsWalked / walkDuration * Timeline::kStepsPerWalk, 0.0,
                      static_cast<double>(Timeline::kStepsPerWalk));
}

Moment momentAt(double t) {
    using T = Timeline;
    Moment m;
    if (t < T::kWalkRightStart) return m;  // standing at the left, still facing left from the walk back
    m.facesRight = true;
    if (t < T::kWalkRightEnd) {
        const double walked = t - T::kWalkRightStart;
        m.phase = WalkerPhase::Walking;
        m.x = std::min(T::kLeftX + T::kSpeed * walked, T::kRightX);
        m.steps = stepsInto(walked, T::kWalkRightEnd - T::kWalkRightStart);
        return m;
    }
    m.x = T::kRightX;
    if (t < T::kJumpStart) return m;
    if (t < T::kJumpEnd) {
        m.phase = WalkerPhase::Jumping;
        m.jump = (t - T::kJumpStart) / (T::kJumpEnd - T::kJumpStart);
        return m;
    }
    if (t < T::kWalkLeftStart) return m;
    m.facesRight = false;
    if (t < T::kWalkLeftEnd) {
        const double walked = t - T::kWalkLeftStart;
        m.phase = WalkerPhase::Walking;
        m.x = std::max(T::kRightX - T::kSpeed * walked, T::kLeftX);
        m.steps = stepsInto(walked, T::kWalkLeftEnd - T::kWalkLeftStart);
        return m;
    }
    m.x = T::kLeftX;
    return m;
}

double wrapSeconds(double t) {
    double w = std::fmod(t, Timeline::kPeriod);
    if (w < 0.0) w += Timeline::kPeriod;
    return w;
}

// ---- Geometry --------------------------------------------------------------------------------

// The body frame (Vec2): pixels, x forwards from the hip (so the figure is drawn once and mirrored
// when it faces left), y down from the top row like the image.
// An angle of 0 points straight down (a hanging limb), positive angles swing it forwards.
Vec2 direction(double angle) { return {std::sin(angle), std::cos(angle)}; }
Vec2 limbEnd(Vec2 start, double length, double angle) { return start + direction(angle) * length; }

double smoothstep(double s) { return s * s * (3.0 - 2.0 * s); }

struct Rgb {
    double r, g, b;  // straight, 0..1
};

Rgb operator*(Rgb c, double s) { return {c.r * s, c.g * s, c.b * s}; }

// Position along and across a capsule (segment a-b, radius r): `along` is 0 at a and 1 at b,
// `across` is the signed distance from the axis in radii, positive in front of a limb that hangs
// down (the side the axis points to after a quarter turn anticlockwise on screen).
bool insideCapsule(Vec2 q, Vec2 a, Vec2 b, double r, double& along, double& across) {
    const Vec2 ab = b - a;
    const double len2 = dot(ab, ab);
    along = len2 > 0.0 ? std::clamp(dot(q - a, ab) / len2, 0.0, 1.0) : 0.0;
    const Vec2 d = q - (a + ab * along);
    if (dot(d, d) > r * r) return false;
    const double len = std::sqrt(len2);
    across = len > 0.0 ? dot(q - a, Vec2{ab.y / len, -ab.x / len}) / r : 0.0;
    return true;
}

bool insideRoundedBox(Vec2 q, Vec2 centre, Vec2 half, double radius) {
    const double dx = std::abs(q.x - centre.x) - (half.x - radius);
    const double dy = std::abs(q.y - centre.y) - (half.y - radius);
    const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0) <= radius;
}

bool insideEllipse(Vec2 q, Vec2 centre, double rx, double ry) {
    const double nx = (q.x - centre.x) / rx, ny = (q.y - centre.y) / ry;
    return nx * nx + ny * ny <= 1.0;
}

struct Box {
    double x0, y0, x1, y1;  // body frame, inclusive
    bool contains(Vec2 q) const { return q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1; }
};

Box capsuleBox(Vec2 a, Vec2 b, double r) {
    return {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r};
}

// A piece of the figure: where it may cover (`box`) and, for a body-frame point, whether it covers
// it and in which colour. Colours are chosen per point so clothes carry their pattern.
struct Shape {
    Box box;
    std::function<bool(Vec2, Rgb&)> paint;
};

// ---- The palette: clearly different lumas, so the inside of the figure has structure ---------

const Rgb kSkin = {0.94, 0.76, 0.62};
const Rgb kSkinShade = {0.80, 0.58, 0.46};
const Rgb kBlush = {0.93, 0.58, 0.55};
const Rgb kHair = {0.27, 0.16, 0.09};
const Rgb kHairStrand = {0.42, 0.27, 0.15};
const Rgb kEyeWhite = {0.97, 0.97, 0.95};
const Rgb kPupil = {0.07, 0.07, 0.11};
const Rgb kMouth = {0.60, 0.18, 0.22};
const Rgb kShirtLight = {0.96, 0.94, 0.86};
const Rgb kShirtDark = {0.13, 0.19, 0.44};
const Rgb kDenim = {0.24, 0.38, 0.62};
const Rgb kDenimSeam = {0.52, 0.64, 0.82};
const Rgb kDenimHem = {0.15, 0.24, 0.42};
const Rgb kPatch = {0.93, 0.69, 0.14};
const Rgb kPatchStitch = {0.48, 0.28, 0.08};
const Rgb kBelt = {0.31, 0.18, 0.09};
const Rgb kBuckle = {0.96, 0.82, 0.32};
const Rgb kShoe = {0.12, 0.11, 0.13};
const Rgb kShoeStripe = {0.86, 0.20, 0.18};
const Rgb kSole = {0.93, 0.92, 0.89};

// Limbs on the far side of the body are in the near side's shadow.
constexpr double kFarShade = 0.72;
// The back of every limb and of the torso is a step darker (two-tone sprite shading).
constexpr double kBackShade = 0.82;

// ---- The pose ----------------------------------------------------------------------------------

struct Pose {
    double hipY;  // the hip joint; its x is the body frame's origin
    Vec2 nearAnkle, nearKnee, farAnkle, farKnee;
    Vec2 nearShoulder, nearElbow, nearWrist, farShoulder, farElbow, farWrist;
};

// Proportions, in picture heights.
constexpr double kThigh = 0.150, kShin = 0.145;
constexpr double kAnkleAboveSole = 0.022;
constexpr double kRestHip = 0.985 * (kThigh + kShin);  // hip over ankle when standing: knees barely bent
constexpr double kHipToShoulder = 0.200;
constexpr double kUpperArm = 0.125, kForearm = 0.112;
constexpr double kFarFootBack = 0.016;  // the far foot stands a little behind the near one
constexpr double kStepLift = 0.030;     // how high a swinging foot rises
constexpr double kJumpTuck = 0.040;     // how much the legs fold at the top of the jump

// Bends a two-bone leg from `hip` towards `ankle`, knee forwards. An ankle out of reach is pulled in
// along the straight leg.
void solveLeg(Vec2 hip, double thigh, double shin, Vec2& ankle, Vec2& knee) {
    const Vec2 d = ankle - hip;
    const double angle = std::atan2(d.x, d.y);
    double dist = std::sqrt(dot(d, d));
    const double reach = (thigh + shin) * 0.9999;
    if (dist > reach) {
        dist = reach;
        ankle = limbEnd(hip, dist, angle);
    }
    dist = std::max(dist, std::abs(thigh - shin) + 1e-6);
    const double cosHip = std::clamp((thigh * thigh + dist * dist - shin * shin) / (2.0 * thigh * dist), -1.0, 1.0);
    knee = limbEnd(hip, thigh, angle + std::acos(cosHip));
}

// The arm hangs at `swing` (radians, forwards positive); the elbow bends a little at rest and more on
// the forward swing, as a relaxed arm does.
void solveArm(Vec2 shoulder, double h, double swing, double extraBend, Vec2& elbow, Vec2& wrist) {
    elbow = limbEnd(shoulder, kUpperArm * h, swing);
    wrist = limbEnd(elbow, kForearm * h, swing + 0.15 + 0.6 * std::max(0.0, swing) + extraBend);
}

Pose poseAt(const Moment& m, int width, int height) {
    const double h = height;
    const double ankleGround = (Timeline::kGroundY - kAnkleAboveSole) * h;
    const double legLength = (kThigh + kShin) * h;

    // Ankle offsets from the hip (body frame, before the far foot's step back), how high each foot is
    // lifted, and where the hip ends up.
    double nearOffset = 0.0, farOffset = 0.0, nearLift = 0.0, farLift = 0.0;
    double hipY = ankleGround - kRestHip * h;
    double armNear = 0.0, armFar = 0.0, armBend = 0.0;

    if (m.phase == WalkerPhase::Walking) {
        // Planted feet. Counting the walk in steps u (0..N), step k runs over u in [k - 1/2, k + 1/2]
        // clipped to [0, N]. Its stance foot stands on footprint k; the other foot swings from footprint max(k - 1, 0) to
        // min(k + 1, N), where footprint j is j strides from the start. Steps 0 and N are half steps
        // from and to feet together, so the walk starts and ends standing. The hip moves one stride
        // per step, so a planted foot does not slide.
        const double n = Timeline::kStepsPerWalk;
        // Both walks take as long: the same distance at the same speed.
        const double walkSeconds = Timeline::kWalkRightEnd - Timeline::kWalkRightStart;
        const double stride = Timeline::kSpeed * width * walkSeconds / n;
        const double u = m.steps;
        const double k = std::clamp(std::floor(u + 0.5), 0.0, n);
        const double begin = std::max(k - 0.5, 0.0), end = std::min(k + 0.5, n);
        const double progress = std::clamp((u - begin) / (end - begin), 0.0, 1.0);
        const double from = std::max(k - 1.0, 0.0), to = std::min(k + 1.0, n);
        const double stanceOffset = stride * (k - u);
        const double swingOffset = stride * (from + (to - from) * smoothstep(progress) - u);
        const double swingLift = kStepLift * h * std::sin(kPi * progress);
        const bool nearStands = std::fmod(k, 2.0) == 0.0;
        nearOffset = nearStands ? stanceOffset : swingOffset;
        farOffset = nearStands ? swingOffset : stanceOffset;
        nearLift = nearStands ? 0.0 : swingLift;
        farLift = nearStands ? swingLift : 0.0;

        // The hip rides as high as standing allows but no higher than both feet reach: it dips when
        // the legs are spread, the bob of a walk.
        const double reach = 0.995 * legLength;
        const double lowest = 0.75 * legLength;
        const auto hipOver = [&](double offset, double lift) {
            return lift + std::sqrt(std::max(reach * reach - offset * offset, lowest * lowest));
        };
        const double hipHeight =
            std::min({kRestHip * h, hipOver(nearOffset, nearLift), hipOver(farOffset - kFarFootBack * h, farLift)});
        hipY = ankleGround - hipHeight;

        // Each arm swings with the opposite leg.
        armNear = 0.9 * std::atan2(farOffset, hipHeight);
        armFar = 0.9 * std::atan2(nearOffset, hipHeight);
    } else if (m.phase == WalkerPhase::Jumping) {
        // A parabolic arc for the soles; the legs fold and the feet kick back a little on the way,
        // and both arms swing up.
        const double rise = Timeline::kJumpHeight * h * 4.0 * m.jump * (1.0 - m.jump);
        const double fold = std::sin(kPi * m.jump);
        const double tuck = kJumpTuck * h * fold;
        nearLift = farLift = rise;
        nearOffset = farOffset = -0.5 * tuck;
        hipY = ankleGround - rise - (kRestHip * h - tuck);
        armNear = armFar = 0.8 * fold;
        armBend = 0.3 * fold;
    }

    Pose p;
    p.hipY = hipY;
    p.nearAnkle = {nearOffset, ankleGround - nearLift};
    p.farAnkle = {farOffset - kFarFootBack * h, ankleGround - farLift};
    solveLeg({0.006 * h, hipY}, kThigh * h, kShin * h, p.nearAnkle, p.nearKnee);
    solveLeg({-0.006 * h, hipY}, kThigh * h, kShin * h, p.farAnkle, p.farKnee);

    const double shoulderY = hipY - kHipToShoulder * h;
    p.nearShoulder = {0.004 * h, shoulderY + 0.014 * h};
    p.farShoulder = {-0.012 * h, shoulderY + 0.014 * h};
    solveArm(p.nearShoulder, h, armNear, armBend, p.nearElbow, p.nearWrist);
    solveArm(p.farShoulder, h, armFar, armBend, p.farElbow, p.farWrist);
    return p;
}

// ---- Drawing -----------------------------------------------------------------------------------

// Alternating bands `width` pixels wide along `coordinate`.
const Rgb& stripe(double coordinate, double width, const Rgb& even, const Rgb& odd) {
    return static_cast<long>(std::floor(coordinate / width)) % 2 == 0 ? even : odd;
}

// The arm, front to back: hand, forearm, upper arm. Long striped sleeves with a plain cuff.
void addArm(std::vector<Shape>& shapes, Vec2 shoulder, Vec2 elbow, Vec2 wrist, double h, double shade) {
    const double stripeWidth = 0.016 * h;
    const Vec2 handCentre = wrist + (wrist - elbow) * (0.016 / kForearm);
    const double handR = 0.020 * h;
    shapes.push_back({capsuleBox(handCentre, handCentre, handR), [=](Vec2 q, Rgb& out) {
                          double along = 0.0, across = 0.0;
                          if (!insideCapsule(q, handCentre, handCentre, handR, along, across)) return false;
                          out = kSkin * shade;
                          return true;
                      }});
    const auto sleeve = [=](Vec2 a, Vec2 b, double r, double offset, bool cuff) {
        const double length = std::sqrt(dot(b - a, b - a));
        return Shape{capsuleBox(a, b, r), [=](Vec2 q, Rgb& out) {
                         double along = 0.0, across = 0.0;
                         if (!insideCapsule(q, a, b, r, along, across)) return false;
                         out = cuff && along > 0.84
                                   ? kShirtDark
                                   : stripe(offset + along * length, stripeWidth, kShirtLight, kShirtDark);
                         out = out * (shade * (across < -0.45 ? kBackShade : 1.0));
                         return true;
                     }};
    };
    const double upperLength = std::sqrt(dot(elbow - shoulder, elbow - shoulder));
    shapes.push_back(sleeve(elbow, wrist, 0.019 * h, upperLength, true));
    shapes.push_back(sleeve(shoulder, elbow, 0.022 * h, 0.0, false));
}

// The leg, front to back: shoe, shin, thigh. Jeans with a seam and a rolled hem; the near thigh
// carries a sewn-on patch.
void addLeg(std::vector<Shape>& shapes, Vec2 hip, Vec2 knee, Vec2 ankle, double h, double shade, bool patched) {
    // The shoe stays level: toe forwards, sole at the ankle's foot.
    const Vec2 shoeCentre = ankle + Vec2{0.016 * h, 0.004 * h};
    const Vec2 shoeHalf = {0.036 * h, 0.018 * h};
    shapes.push_back(
        {{shoeCentre.x - shoeHalf.x, shoeCentre.y - shoeHalf.y, shoeCentre.x + shoeHalf.x, shoeCentre.y + shoeHalf.y},
         [=](Vec2 q, Rgb& out) {
             if (!insideRoundedBox(q, shoeCentre, shoeHalf, 0.012 * h)) return false;
             const double fromTop = (q.y - (shoeCentre.y - shoeHalf.y)) / (2.0 * shoeHalf.y);
             if (fromTop > 0.68) {
                 out = kSole;
             } else if (fromTop > 0.30 && fromTop < 0.50 && q.x > ankle.x - 0.004 * h) {
                 out = kShoeStripe;
             } else {
                 out = kShoe;
             }
             out = out * shade;
             return true;
         }});
    // The hem's rounded end stops at the ankle, inside the shoe: a capsule reaching to the ankle
    // would poke out under the sole.
    const double shinR = 0.029 * h;
    const Vec2 shin = ankle - knee;
    const Vec2 hem = ankle - shin * (shinR / std::max(std::sqrt(dot(shin, shin)), shinR));
    shapes.push_back({capsuleBox(knee, hem, shinR), [=](Vec2 q, Rgb& out) {
                          double along = 0.0, across = 0.0;
                          if (!insideCapsule(q, knee, hem, shinR, along, across)) return false;
                          if (along > 0.86)
                              out = kDenimHem;
                          else if (std::abs(across) < 0.08)
                              out = kDenimSeam;
                          else
                              out = kDenim;
                          out = out * (shade * (across < -0.45 ? kBackShade : 1.0));
                          return true;
                      }});
    const double thighR = 0.034 * h;
    shapes.push_back({capsuleBox(hip, knee, thighR), [=](Vec2 q, Rgb& out) {
                          double along = 0.0, across = 0.0;
                          if (!insideCapsule(q, hip, knee, thighR, along, across)) return false;
                          const bool onPatch =
                              patched && along > 0.36 && along < 0.72 && across > -0.60 && across < 0.55;
                          if (onPatch) {
                              const bool border = along < 0.40 || along > 0.68 || across < -0.48 || across > 0.43;
                              out = border ? kPatchStitch : kPatch;
                          } else if (std::abs(across) < 0.07) {
                              out = kDenimSeam;
                          } else {
                              out = kDenim;
                          }
                          out = out * (shade * (across < -0.45 ? kBackShade : 1.0));
                          return true;
                      }});
}

// The head in a three-quarter view, so both eyes and the mouth show: hair over the top and back,
// an ear, brows, eyes, a smile, a cheek, and a nose that sticks out of the outline.
void addHead(std::vector<Shape>& shapes, double shoulderY, double h) {
    const Vec2 centre = {0.014 * h, shoulderY - 0.088 * h};
    const double rx = 0.049 * h, ry = 0.058 * h;
    const Vec2 hairCentre = centre + Vec2{-0.004 * h, -0.003 * h};
    const double hairRx = rx + 0.007 * h, hairRy = ry + 0.006 * h;

    shapes.push_back({{hairCentre.x - hairRx, hairCentre.y - hairRy, hairCentre.x + hairRx, hairCentre.y + hairRy},
                      [=](Vec2 q, Rgb& out) {
                          if (!insideEllipse(q, hairCentre, hairRx, hairRy)) return false;
                          const double nx = (q.x - centre.x) / rx, ny = (q.y - centre.y) / ry;
                          const bool hair = ny < -0.50 + 0.22 * nx || (nx < -0.42 && ny < 0.55);
                          if (hair) {
                              out = std::fmod(std::abs(nx * 0.6 + ny) * 9.0, 2.0) < 1.0 ? kHair : kHairStrand;
                              return true;
                          }
                          if (!insideEllipse(q, centre, rx, ry)) return false;
                          const auto near = [&](double cx, double cy, double ex, double ey) {
                              const double dx = (nx - cx) / ex, dy = (ny - cy) / ey;
                              return dx * dx + dy * dy <= 1.0;
                          };
                          // Brows, then the eyes (the far one foreshortened), pupils looking ahead.
                          if (ny > -0.30 && ny < -0.21 && (std::abs(nx - 0.30) < 0.15 || std::abs(nx - 0.74) < 0.11)) {
                              out = kHair;
                          } else if (near(0.34, -0.04, 0.07, 0.10) || near(0.77, -0.04, 0.055, 0.09)) {
                              out = kPupil;
                          } else if (near(0.30, -0.04, 0.14, 0.12) || near(0.74, -0.04, 0.10, 0.11)) {
                              out = kEyeWhite;
                          } else if (std::abs(ny - (0.52 - 0.10 * std::pow((nx - 0.54) / 0.24, 2.0))) < 0.06 &&
                                     std::abs(nx - 0.54) < 0.24) {
                              out = kMouth;
                          } else if (near(-0.22, 0.08, 0.16, 0.24)) {
                              out = near(-0.20, 0.08, 0.08, 0.14) ? kSkinShade * 0.85 : kSkinShade;
                          } else if (near(0.50, 0.26, 0.14, 0.10)) {
                              out = kBlush;
                          } else {
                              out = kSkin;
                          }
                          return true;
                      }});
    const Vec2 nose = centre + Vec2{0.95 * rx, 0.14 * ry};
    const double noseR = 0.12 * rx;
    shapes.push_back({capsuleBox(nose, nose, noseR), [=](Vec2 q, Rgb& out) {
                          double along = 0.0, across = 0.0;
                          if (!insideCapsule(q, nose, nose, noseR, along, across)) return false;
                          out = kSkinShade;
                          return true;
                      }});
    const Vec2 neckTop = {0.012 * h, shoulderY - 0.045 * h}, neckBottom = {0.006 * h, shoulderY};
    const double neckR = 0.021 * h;
    shapes.push_back({capsuleBox(neckTop, neckBottom, neckR), [=](Vec2 q, Rgb& out) {
                          double along = 0.0, across = 0.0;
                          if (!insideCapsule(q, neckTop, neckBottom, neckR, along, across)) return false;
                          out = across < -0.3 ? kSkinShade : kSkin;
                          return true;
                      }});
}

// The body, front to back: belt with buckle, striped shirt, the seat of the jeans.
void addTrunk(std::vector<Shape>& shapes, double hipY, double shoulderY, double h) {
    const Vec2 beltCentre = {0.004 * h, hipY - 0.051 * h}, beltHalf = {0.055 * h, 0.011 * h};
    const Vec2 buckleCentre = {0.046 * h, beltCentre.y}, buckleHalf = {0.010 * h, 0.009 * h};
    shapes.push_back(
        {{beltCentre.x - beltHalf.x, beltCentre.y - beltHalf.y, beltCentre.x + beltHalf.x, beltCentre.y + beltHalf.y},
         [=](Vec2 q, Rgb& out) {
             if (std::abs(q.x - beltCentre.x) > beltHalf.x || std::abs(q.y - beltCentre.y) > beltHalf.y) return false;
             const bool onBuckle =
                 std::abs(q.x - buckleCentre.x) <= buckleHalf.x && std::abs(q.y - buckleCentre.y) <= buckleHalf.y;
             const bool inHole = std::abs(q.x - buckleCentre.x) <= 0.45 * buckleHalf.x &&
                                 std::abs(q.y - buckleCentre.y) <= 0.4 * buckleHalf.y;
             out = onBuckle && !inHole ? kBuckle : kBelt;
             return true;
         }});

    const double top = shoulderY - 0.014 * h, bottom = beltCentre.y;
    const Vec2 shirtCentre = {0.004 * h, 0.5 * (top + bottom)}, shirtHalf = {0.054 * h, 0.5 * (bottom - top)};
    const double stripeWidth = 0.016 * h;
    shapes.push_back({{shirtCentre.x - shirtHalf.x, top, shirtCentre.x + shirtHalf.x, bottom}, [=](Vec2 q, Rgb& out) {
                          if (!insideRoundedBox(q, shirtCentre, shirtHalf, 0.030 * h)) return false;
                          out = stripe(q.y - top, stripeWidth, kShirtLight, kShirtDark);
                          if (q.x < shirtCentre.x - 0.6 * shirtHalf.x) out = out * kBackShade;
                          return true;
                      }});

    const Vec2 seatCentre = {0.002 * h, hipY - 0.008 * h}, seatHalf = {0.052 * h, 0.040 * h};
    shapes.push_back(
        {{seatCentre.x - seatHalf.x, seatCentre.y - seatHalf.y, seatCentre.x + seatHalf.x, seatCentre.y + seatHalf.y},
         [=](Vec2 q, Rgb& out) {
             if (!insideRoundedBox(q, seatCentre, seatHalf, 0.020 * h)) return false;
             out = q.x < seatCentre.x - 0.6 * seatHalf.x ? kDenim * kBackShade : kDenim;
             return true;
         }});
}

// Front to back: the near arm, the near leg, the head, the trunk, the far leg, the far arm. The
// first shape that covers a pixel gives its colour.
std::vector<Shape> figure(const Pose& p, double h) {
    std::vector<Shape> shapes;
    shapes.reserve(24);
    const double shoulderY = p.hipY - kHipToShoulder * h;
    addArm(shapes, p.nearShoulder, p.nearElbow, p.nearWrist, h, 1.0);
    addLeg(shapes, {0.006 * h, p.hipY}, p.nearKnee, p.nearAnkle, h, 1.0, true);
    addHead(shapes, shoulderY, h);
    addTrunk(shapes, p.hipY, shoulderY, h);
    addLeg(shapes, {-0.006 * h, p.hipY}, p.farKnee, p.farAnkle, h, kFarShade, false);
    addArm(shapes, p.farShoulder, p.farElbow, p.farWrist, h, kFarShade);
    return shapes;
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

double walkerCentreX(double t) { return momentAt(wrapSeconds(t)).x; }

WalkerPhase walkerPhase(double t) { return momentAt(wrapSeconds(t)).phase; }

bool walkerFacesRight(double t) { return momentAt(wrapSeconds(t)).facesRight; }

Image renderWalker(int width, int height, int frameIndex, double fps) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("renderWalker: size must be positive");
    if (!(fps > 0.0) || !std::isfinite(fps))
        throw std::invalid_argument("renderWalker: fps must be positive and finite");

    // The time within the period from the frame count, so that when a period is a whole number of
    // frames, frames a period apart get exactly the same time (t modulo kPeriod would round
    // differently in every period).
    const double framesPerPeriod = Timeline::kPeriod * fps;
    double frameInPeriod = std::fmod(static_cast<double>(frameIndex), framesPerPeriod);
    if (frameInPeriod < 0.0) frameInPeriod += framesPerPeriod;
    const Moment moment = momentAt(std::min(frameInPeriod / fps, Timeline::kPeriod));

    const double h = height;
    const Pose pose = poseAt(moment, width, height);
    const std::vector<Shape> shapes = figure(pose, h);
    const double cx = moment.x * width;
    const double facing = moment.facesRight ? 1.0 : -1.0;

    Box bounds = shapes.front().box;
    for (const Shape& s : shapes) {
        bounds.x0 = std::min(bounds.x0, s.box.x0);
        bounds.y0 = std::min(bounds.y0, s.box.y0);
        bounds.x1 = std::max(bounds.x1, s.box.x1);
        bounds.y1 = std::max(bounds.y1, s.box.y1);
    }
    const double left = moment.facesRight ? cx + bounds.x0 : cx - bounds.x1;
    const double right = moment.facesRight ? cx + bounds.x1 : cx - bounds.x0;
    const int x0 = std::clamp(static_cast<int>(std::floor(left)) - 1, 0, width);
    const int x1 = std::clamp(static_cast<int>(std::ceil(right)) + 1, 0, width);
    const int y0 = std::clamp(static_cast<int>(std::floor(bounds.y0)) - 1, 0, height);
    const int y1 = std::clamp(static_cast<int>(std::ceil(bounds.y1)) + 1, 0, height);

    Image image(width, height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Coverage is decided at the pixel centre alone: a hard key, every pixel in or out.
            const Vec2 q = {(x + 0.5 - cx) * facing, y + 0.5};
            for (const Shape& s : shapes) {
                Rgb colour{0.0, 0.0, 0.0};
                if (!s.box.contains(q) || !s.paint(q, colour)) continue;
                std::uint8_t* px = image.pixel(x, y);
                px[0] = toByte(colour.r);
                px[1] = toByte(colour.g);
                px[2] = toByte(colour.b);
                px[3] = 255;
                break;
            }
        }
    }
    return image;
}

}  // namespace ffglhost
