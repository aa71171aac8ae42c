/*
 * Implements the per-frame planning rules. These cover the field, render, pre, memory and tile
 * sizes, rate-independent decay factors, and the reset tests for clocks and histories. planFrame
 * derives the plan's values from FrameInputs, then appends each pass record whose condition holds.
 * unsatisfiedRead checks a finished plan by replaying its passes in order. BarClock is the only
 * holder of state.
 */
#include "framework/FramePlan.h"

#include "debris/DebrisMaterials.h"
#include "framework/RenderFactor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fx {

// std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int nearestInt(double value) { return static_cast<int>(std::round(value)); }

Size fieldSize(int viewportWidth, int viewportHeight) {
    // Non-positive sides become 1, so the divisions below stay finite.
    const double w = std::max(1, viewportWidth);
    const double h = std::max(1, viewportHeight);
    // A 1920 x 1080 viewport gives 1080 x 480 / 1920 = 270, so 480 x 270; 1000 x 3000 would need
    // 1440 rows, so it becomes 320 x 960.
    const int height = std::max(16, nearestInt(h * kFieldWidth / w));
    if (height <= kMaxFieldHeight) return {kFieldWidth, height};
    return {std::max(16, nearestInt(w * kMaxFieldHeight / h)), kMaxFieldHeight};
}

// Integer halving: 480 x 270 gives 240 x 135.
Size lowPassSize(Size field) { return {std::max(1, field.width / 2), std::max(1, field.height / 2)}; }

Size renderSize(int viewportWidth, int viewportHeight, double factor) {
    // Computed in single precision, as the factor reaches the GPU side.
    const float f = static_cast<float>(factor);
    // At factor 0.75, 1920 x 1080 gives 1440 x 810.
    return {std::max(16, nearestInt(static_cast<float>(viewportWidth) * f)),
            std::max(16, nearestInt(static_cast<float>(viewportHeight) * f))};
}

Size preSize(Size render, double renderHeightBeforeMinimum, float scale, double pixelBudget, int fixedWidth,
             int fixedHeight) {
    // A fixed width overrides scale and budget entirely; only the height is raised to 1.
    if (fixedWidth > 0) return {fixedWidth, std::max(1, fixedHeight)};
    float s = scale;
    float h = static_cast<float>(render.height) * s;
    // A render taller than 720 before its minimum is never scaled below 720 rows: height 1080 at
    // scale 0.5 becomes s = 0.667 and 720 rows. Otherwise the scale is not allowed below 1.
    if (renderHeightBeforeMinimum > 720.0) {
        if (h < 720.f) {
            s = 720.f / static_cast<float>(render.height);
            h = static_cast<float>(render.height) * s;
        }
    } else if (h < static_cast<float>(render.height)) {
        s = 1.f;
        h = static_cast<float>(render.height);
    }
    int width = std::max(8, nearestInt(static_cast<double>(s) * render.width));
    int height = std::max(8, nearestInt(h));
    const double budget = std::max(4096.0, pixelBudget);
    const double over = static_cast<double>(width) * height / budget;
    if (over > 1.0) {
        // Both sides shrink by the square root of the overshoot, keeping the aspect. 1920 x 1080
        // against a budget of 1036800 is 2x over, so k = 0.707 and the result is 1357 x 763.
        // Truncation keeps the product within budget unless the 8 minimum applies.
        const double k = 1.0 / std::sqrt(over);
        width = std::max(8, static_cast<int>(width * k));
        height = std::max(8, static_cast<int>(height * k));
    }
    return {width, height};
}

Size tileGrid(Size target) {
    // Ceiling division: 1920 x 1080 gives 30 x 17 tiles, the last row covering 1088 rows.
    return {std::max(1, (target.width + kTileSize - 1) / kTileSize),
            std::max(1, (target.height + kTileSize - 1) / kTileSize)};
}

bool mainTilesAllowed(const FrameworkSwitches& switches, MainSteps active, Size field, int inputWidth,
                      int inputHeight) {
    // The main tile switch, the brand mark, and the 3D or reveal steps each rule tiles out.
    if (!switches.mainTiles || switches.brand || (active & (kStep3D | kStepReveal)) != 0) return false;
    // Sub-samples field / 4 texels apart over the picture: at most two input texels apart while the
    // input has at most four texels per field texel each way.
    return inputWidth <= 4 * field.width && inputHeight <= 4 * field.height;
}

Size cappedMemorySize(int viewportWidth, int viewportHeight, float scale) {
    int width = std::max(8, nearestInt(static_cast<double>(viewportWidth) * scale));
    int height = std::max(8, nearestInt(static_cast<double>(viewportHeight) * scale));
    // The cap is 1920 x 1080 pixels: 3840 x 2160 at scale 1 is 4x over, so k = 0.5 and the result
    // is 1920 x 1080.
    constexpr double kCap = 2073600.0;
    const double pixels = static_cast<double>(width) * height;
    if (pixels > kCap) {
        const double k = 1.0 / std::sqrt(pixels / kCap);
        width = std::max(8, static_cast<int>(width * k));
        height = std::max(8, static_cast<int>(height * k));
    }
    return {width, height};
}

float frameInterval(double lastFrameTime, double now) {
    // A gap of 0.5 s is clamped to 1/15, and one of 1 ms to 1/240.
    if (lastFrameTime < 0.0 || lastFrameTime >= now) return 1.f / 60.f;
    return static_cast<float>(std::clamp(now - lastFrameTime, 1.0 / 240.0, 1.0 / 15.0));
}

double edgeFactor(float edgeSmooth, float previousDt) {
    // At 60 fps the exponent is 1, so Edge_Smooth 0.8 gives 0.72; at 30 fps it gives 0.72^2 =
    // 0.518.
    return std::pow(0.9 * static_cast<double>(edgeSmooth), 60.0 * static_cast<double>(previousDt));
}

float motionDecay(float decay, float previousDt) {
    // With 0.92 at dt 1/30, the result is 0.92^2 = 0.846.
    const double d = std::isfinite(decay) ? std::clamp(static_cast<double>(decay), 0.0, 0.999) : 0.0;
    return static_cast<float>(std::pow(d, 60.0 * static_cast<double>(previousDt)));
}

// At Motion_Sens 0.6 the threshold is 0.074.
float revealThreshold(float motionSens) { return 0.14f - 0.11f * motionSens; }

int maskMode(float maskSource, float scope) {
    // A Scope value below 0.5 is option 0, "Full Frame".
    if (scope < 0.5f) return 2;
    return nearestInt(maskSource);
}

float BarClock::advance(float phase) {
    // A wrap such as 0.95 to 0.02 drops more than a half and counts a bar; small backward jitter
    // does not.
    if (phase < mPreviousPhase - 0.5f) mBars += 1.f;
    mPreviousPhase = phase;
    return mBars + phase;
}

bool needsScaledTarget(double factor) { return factor < 0.999; }

std::array<int, 4> echoSlotOrder(int nextSlot, int count) {
    std::array<int, 4> slots{};
    if (count <= 0) return slots;
    for (int i = 0; i < 4; ++i) {
        // C++ % keeps the sign, so negatives are lifted into range below. With nextSlot 2 and
        // count 3 the order is 1, 0, 2, 2, the last entry repeating the oldest.
        const int slot = (nextSlot - 1 - std::min(i, count - 1)) % count;
        slots[static_cast<size_t>(i)] = slot < 0 ? slot + count : slot;
    }
    return slots;
}

bool stateReset(bool recreated, double lastStateTime, double now) {
    // The state memory starts over when its targets were recreated, there is no earlier time, the
    // clock went back, or more than 1 s passed.
    return recreated || lastStateTime < 0.0 || now < lastStateTime || now - lastStateTime > 1.0;
}

float stateInterval(double lastStateTime, double now) {
    // Meant for frames without a reset, where now is at least lastStateTime.
    return static_cast<float>(std::clamp(now - lastStateTime, 1.0 / 240.0, 1.0 / 15.0));
}

bool echoReset(bool recreated, double lastCaptureTime, double now) {
    const double elapsed = now - lastCaptureTime;
    // Echo history tolerates gaps up to 1.5 s before refilling.
    return recreated || lastCaptureTime < 0.0 || elapsed < 0.0 || elapsed > 1.5;
}

bool FramePlan::runs(Pass pass) const {
    for (const PlannedPass& planned : *this)
        if (planned.pass == pass) return true;
    return false;
}

std::size_t FramePlan::indexOf(Pass pass) const {
    for (std::size_t i = 0; i < passCount; ++i)
        if (passes[i].pass == pass) return i;
    return passCount;
}

DebrisPlan planDebris(const FrameworkValues& values, int defaultMaterial, bool debrisAvailable) {
    DebrisPlan debris;
    const std::optional<int> row = debris::resolveMaterialRow(values.material, defaultMaterial);
    // Unavailable programs or targets, or no material row, keep debris off even with a positive
    // amount; the row falls back to 0.
    debris.on = debrisAvailable && row.has_value() && values.debris > 0.001f;
    debris.materialRow = row.value_or(0);
    debris.amount = values.debris;
    debris.collide = values.collide;
    debris.ground = values.ground;
    return debris;
}

Size FramePlan::targetOf(Pass pass) const {
    for (const PlannedPass& planned : *this)
        if (planned.pass == pass) return planned.target;
    return {};
}

FramePlan planFrame(const FrameInputs& in) {
    FramePlan plan;
    const FrameworkValues& v = in.values;
    const FrameworkSwitches& sw = in.switches;

    // The Render_Scale option is passed only when the effect has it.
    plan.renderFactor = renderFactor(v.hasRenderScale ? std::optional<float>(v.renderScale) : std::nullopt,
                                     in.viewportWidth, in.viewportHeight);
    plan.render = renderSize(in.viewportWidth, in.viewportHeight, plan.renderFactor);
    // The same float product renderSize rounds, taken before its minimum of 16.
    plan.renderHeightBeforeMinimum =
        nearestInt(static_cast<float>(in.viewportHeight) * static_cast<float>(plan.renderFactor));
    // The field follows the instance's stored viewport, not this frame's.
    plan.field = fieldSize(in.instanceWidth, in.instanceHeight);
    plan.maskMode = maskMode(v.maskSource, v.scope);
    plan.lumaKey = v.lumaKey;
    plan.edgeFactor = edgeFactor(v.edgeSmooth, in.previousDt);
    // An edge factor of 0.72 lets the stabilised alpha move at least 0.28 per frame.
    plan.stabilisationAmin = static_cast<float>(1.0 - plan.edgeFactor);
    // At Edge_Smooth 0.001 or below, the smoothed field follows the mask completely.
    plan.smoothingAmin = v.edgeSmooth > 0.001f ? plan.stabilisationAmin : 1.f;
    plan.revealSwitch = sw.frameworkMotion && v.hasMotion && v.motionMode > 0.5f && v.motion > 0.001f;
    plan.motionSens = v.motionSens;
    plan.motionDecay = motionDecay(v.motionDecay, in.previousDt);
    plan.revealThreshold = revealThreshold(v.motionSens);
    plan.inertia = v.inertia;
    // A Delay parameter is held at 0.02 s or more; without one, the switch's default applies.
    plan.echoDelay = v.hasDelay ? std::max(0.02, static_cast<double>(v.delay)) : sw.echoDefaultDelay;
    plan.debris = planDebris(v, sw.defaultDebrisMaterial, in.debrisAvailable);
    const bool debrisOn = plan.debris.on;
    // With debris on the debris passes bring the picture to the host viewport: no blit.
    const bool scaled = !debrisOn && needsScaledTarget(plan.renderFactor) && in.blitAvailable;
    // Debris takes precedence; the scaled target also needs a factor below 0.999 and an available
    // blit.
    plan.destination = debrisOn ? MainDestination::DebrisInput
                       : scaled ? MainDestination::ScaledTarget
                                : MainDestination::HostFramebuffer;

    for (const PassRecord& record : passRecords()) {
        if (!record.runs(in, plan)) continue;
        // A record with an output function resolves its written resource from the plan; others use
        // their first listed write.
        const Resource writes = record.output != nullptr ? record.output(plan) : record.writes.front();
        plan.passes[plan.passCount++] = PlannedPass{record.pass, writes, record.size(in, plan)};
    }
    return plan;
}

Size stabilisedSize(const FrameInputs& in, const FramePlan& plan) {
    // Each side is clamped to 1..65536 before any render-size limit.
    Size stabilised{std::clamp(in.inputHardwareWidth, 1, 1 << 16), std::clamp(in.inputHardwareHeight, 1, 1 << 16)};
    if (needsScaledTarget(plan.renderFactor)) {
        stabilised.width = std::min(stabilised.width, plan.render.width);
        stabilised.height = std::min(stabilised.height, plan.render.height);
    }
    return stabilised;
}

Pass writerOf(Resource resource) {
    for (const PassRecord& record : passRecords())
        for (Resource written : record.writes)
            if (written == resource) return record.pass;
    return Pass::Count;
}

const char* unsatisfiedRead(const FramePlan& plan) {
    std::array<bool, kResourceCount> written{};
    auto index = [](Resource r) { return static_cast<std::size_t>(r); };
    // What some pass of the plan writes: a read of an earlier frame's content is satisfied only
    // when the frame keeps that resource going.
    std::array<bool, kResourceCount> kept{};
    // This gathers everything the whole plan writes, so a previous-frame read is satisfied even
    // when its writer runs later in this frame.
    for (const PlannedPass& planned : plan) {
        kept[index(planned.writes)] = true;
        for (Resource r : describe(planned.pass).writes) kept[index(r)] = true;
    }
    // Present before any pass: the host's input and framebuffer.
    written[index(Resource::HostInput)] = written[index(Resource::FrameInput)] = true;
    written[index(Resource::HostFramebuffer)] = true;
    for (const PlannedPass& planned : plan) {
        const PassRecord& record = describe(planned.pass);
        for (const PassRead& read : record.reads) {
            const bool carriedOver = read.previousFrame && kept[index(read.resource)];
            // The first pass with a read that is neither written earlier, carried over, nor
            // optional is reported by its record name.
            if (!written[index(read.resource)] && !carriedOver && !read.optional) return record.name;
        }
        // Both the resolved output and the record's listed writes count as written for the passes
        // after this one.
        written[index(planned.writes)] = true;
        for (Resource r : record.writes) written[index(r)] = true;
    }
    return nullptr;
}

}  // namespace fx
