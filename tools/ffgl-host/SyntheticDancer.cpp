#include "tools/ffgl-host/SyntheticDancer.h"

#include "tools/ffgl-host/Vec2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace ffglhost {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Image space: x right, y down, pixels. An angle of 0 points straight down (a hanging limb).
Vec2 limbEnd(Vec2 start, double length, double angle) {
    return {start.x + std::sin(angle) * length, start.y + std::cos(angle) * length};
}

// A capsule (segment a-b with radius r); a circle is a capsule with a == b.
struct Part {
    Vec2 a, b;
    double radius;
    std::array<double, 3> colour;  // straight, 0..1
    // Bounding box in pixels, filled by layout().
    int x0, y0, x1, y1;
};

// Signed distance in pixels (negative inside) and the depth into the part relative to its radius,
// 0 at the rim and 1 on the axis, used for the rounded shading.
double capsuleDistance(const Part& p, Vec2 q, double& depth) {
    const Vec2 ab = p.b - p.a;
    const double len2 = dot(ab, ab);
    const double t = len2 > 0.0 ? std::clamp(dot(q - p.a, ab) / len2, 0.0, 1.0) : 0.0;
    const Vec2 d = q - (p.a + ab * t);
    const double dist = std::sqrt(dot(d, d));
    depth = std::clamp(1.0 - dist / p.radius, 0.0, 1.0);
    return dist - p.radius;
}

struct Pose {
    // Back to front: far limbs, neck, torso, head, near limbs. Painting in this order with "over" gives
    // the near arm in front of the torso, as a viewer expects.
    std::array<Part, 11> parts;
    int x0, y0, x1, y1;  // union of the part boxes
};

Pose layout(int width, int height, double t) {
    const double h = height;
    const std::array<double, 3> skin = {0.93, 0.72, 0.58};
    const std::array<double, 3> shirt = {0.85, 0.30, 0.22};
    const std::array<double, 3> trousers = {0.26, 0.30, 0.55};
    const std::array<double, 3> farShirt = {0.66, 0.22, 0.16};
    const std::array<double, 3> farTrousers = {0.19, 0.22, 0.42};

    // One step per beat at 120 bpm; the sway across the frame takes 8 s for a full cycle so a
    // short render still shows the figure travelling.
    const double step = 2.0 * kPi * 1.0 * t;
    const double sway = std::sin(2.0 * kPi * t / 8.0);
    const double travel = std::max(0.0, width * 0.5 - 0.2 * h);
    const double cx = width * 0.5 + travel * sway;

    const double hipY = 0.56 * h + 0.012 * h * std::sin(2.0 * step);
    const double lean = 0.06 * std::sin(step);
    const Vec2 hip = {cx, hipY};
    const Vec2 neck = limbEnd(hip, 0.25 * h, kPi + lean);
    const Vec2 head = limbEnd(neck, 0.07 * h, kPi + lean * 1.5);
    // The torso capsule stops below the neck point so its rounded top reads as shoulders, not as
    // a hood around the head.
    const Vec2 chest = limbEnd(hip, 0.19 * h, kPi + lean);
    const Vec2 shoulderNear = neck + Vec2{0.065 * h, 0.025 * h};
    const Vec2 shoulderFar = neck + Vec2{-0.065 * h, 0.025 * h};
    const Vec2 hipNear = hip + Vec2{0.035 * h, 0.0};
    const Vec2 hipFar = hip + Vec2{-0.035 * h, 0.0};

    const double upperArm = 0.13 * h, foreArm = 0.12 * h, thigh = 0.19 * h, shin = 0.18 * h;
    // Arms swing against the legs, elbows and knees bend more on the forward swing.
    const double armNear = -0.9 + 0.7 * std::sin(step);
    const double armFar = 0.9 + 0.7 * std::sin(step + kPi);
    const Vec2 elbowNear = limbEnd(shoulderNear, upperArm, armNear - 0.4);
    const Vec2 handNear = limbEnd(elbowNear, foreArm, armNear - 1.4 - 0.5 * std::sin(step));
    const Vec2 elbowFar = limbEnd(shoulderFar, upperArm, armFar + 0.4);
    const Vec2 handFar = limbEnd(elbowFar, foreArm, armFar + 1.4 + 0.5 * std::sin(step));
    const double legNear = 0.35 * std::sin(step + kPi);
    const double legFar = 0.35 * std::sin(step);
    const Vec2 kneeNear = limbEnd(hipNear, thigh, legNear + 0.1);
    const Vec2 footNear = limbEnd(kneeNear, shin, legNear - 0.25 * (1.0 + std::sin(step)));
    const Vec2 kneeFar = limbEnd(hipFar, thigh, legFar - 0.1);
    const Vec2 footFar = limbEnd(kneeFar, shin, legFar - 0.25 * (1.0 + std::sin(step + kPi)));

    const double limbR = 0.024 * h, legR = 0.032 * h;
    Pose pose{{{
                  {hipFar, kneeFar, legR, farTrousers, 0, 0, 0, 0},
                  {kneeFar, footFar, legR * 0.85, farTrousers, 0, 0, 0, 0},
                  {shoulderFar, elbowFar, limbR, farShirt, 0, 0, 0, 0},
                  {elbowFar, handFar, limbR * 0.85, skin, 0, 0, 0, 0},
                  {chest, head, 0.026 * h, skin, 0, 0, 0, 0},
                  {hip, chest, 0.065 * h, shirt, 0, 0, 0, 0},
                  {head, head, 0.06 * h, skin, 0, 0, 0, 0},
                  {hipNear, kneeNear, legR, trousers, 0, 0, 0, 0},
                  {kneeNear, footNear, legR * 0.85, trousers, 0, 0, 0, 0},
                  {shoulderNear, elbowNear, limbR, shirt, 0, 0, 0, 0},
                  {elbowNear, handNear, limbR * 0.85, skin, 0, 0, 0, 0},
              }},
              0,
              0,
              0,
              0};
    pose.x0 = width;
    pose.y0 = height;
    pose.x1 = 0;
    pose.y1 = 0;
    for (Part& p : pose.parts) {
        // One extra pixel covers the anti-aliasing ramp.
        const double m = p.radius + 1.5;
        p.x0 = std::max(0, static_cast<int>(std::floor(std::min(p.a.x, p.b.x) - m)));
        p.y0 = std::max(0, static_cast<int>(std::floor(std::min(p.a.y, p.b.y) - m)));
        p.x1 = std::min(width, static_cast<int>(std::ceil(std::max(p.a.x, p.b.x) + m)));
        p.y1 = std::min(height, static_cast<int>(std::ceil(std::max(p.a.y, p.b.y) + m)));
        pose.x0 = std::min(pose.x0, p.x0);
        pose.y0 = std::min(pose.y0, p.y0);
        pose.x1 = std::max(pose.x1, p.x1);
        pose.y1 = std::max(pose.y1, p.y1);
    }
    return pose;
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

Image renderDancer(int width, int height, int frameIndex, double fps) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("renderDancer: size must be positive");
    if (!(fps > 0.0)) throw std::invalid_argument("renderDancer: fps must be positive");
    Image image(width, height);
    const double t = frameIndex / fps;
    const Pose pose = layout(width, height, t);

    for (int y = pose.y0; y < pose.y1; ++y) {
        for (int x = pose.x0; x < pose.x1; ++x) {
            const Vec2 q = {x + 0.5, y + 0.5};
            // Premultiplied accumulation, parts composited back to front with "over".
            double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
            for (const Part& p : pose.parts) {
                if (x < p.x0 || x >= p.x1 || y < p.y0 || y >= p.y1) continue;
                double depth = 0.0;
                const double d = capsuleDistance(p, q, depth);
                const double coverage = std::clamp(0.5 - d, 0.0, 1.0);
                if (coverage <= 0.0) continue;
                // Rounded-body shading plus light from above, so luma varies across the figure.
                const double light =
                    (0.55 + 0.45 * std::sqrt(depth)) * (1.0 - 0.25 * (y / static_cast<double>(height)));
                const double keep = 1.0 - coverage;
                r = p.colour[0] * light * coverage + r * keep;
                g = p.colour[1] * light * coverage + g * keep;
                b = p.colour[2] * light * coverage + b * keep;
                a = coverage + a * keep;
            }
            if (a <= 0.0) continue;
            std::uint8_t* px = image.pixel(x, y);
            px[3] = toByte(a);
            // Rounding each channel separately could put rgb one step above alpha.
            px[0] = std::min(toByte(r), px[3]);
            px[1] = std::min(toByte(g), px[3]);
            px[2] = std::min(toByte(b), px[3]);
        }
    }
    return image;
}

}  // namespace ffglhost
