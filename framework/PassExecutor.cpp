#include "framework/PassExecutor.h"

#include "framework/PassRun.h"
#include "framework/PassTimes.h"

#include <optional>

namespace fx {
namespace {

// Starts the pass-time groups after `last` up to `next`: every group is timed every frame, in
// order, also those with no pass this frame.
void beginTimingGroups(std::optional<PassGroup> last, PassGroup next) {
    PassTimes& times = PassTimes::process();
    if (times.mode() != PassTimesMode::Groups) return;
    const std::size_t first = last.has_value() ? static_cast<std::size_t>(*last) + 1 : 0;
    for (std::size_t g = first; g <= static_cast<std::size_t>(next); ++g) times.begin(static_cast<PassGroup>(g));
}

}  // namespace

FramePlan planWithOutputs(FrameInputs inputs, FrameworkState& state) {
    FramePlan plan = planFrame(inputs);
    if (plan.destination == MainDestination::DebrisInput &&
        state.debris.setup(plan.render.width, plan.render.height, inputs.viewportWidth, inputs.viewportHeight,
                           plan.debris.materialRow) == nullptr) {
        inputs.debrisAvailable = false;
        plan = planFrame(inputs);
    }
    if (plan.destination == MainDestination::ScaledTarget &&
        (!state.programs.ensure(Pass::Blit) || state.scaledOutput.acquire(plan.render) == nullptr)) {
        inputs.blitAvailable = false;
        plan = planFrame(inputs);
    }
    // Shared targets a frame does not draw into go back to the cache (or to other instances).
    if (plan.destination != MainDestination::ScaledTarget) state.scaledOutput.release();
    if (plan.destination != MainDestination::DebrisInput) state.debris.releaseInputTarget();
    return plan;
}

KeptTargets keepTargets(const FrameInputs& inputs, const FramePlan& plan, FrameworkState& state) {
    KeptTargets result = KeptTargets::Unchanged;
    for (const ResourceRecord& resource : resourceRecords()) {
        if (resource.keptFor == nullptr || !resource.keptFor(state.switches)) continue;
        const PassRecord& writer = describe(writerOf(resource.resource));
        const gl::Ensured ensured = state.targets.ensure(resource.resource, writer.size(inputs, plan));
        if (ensured == gl::Ensured::Failed) result = KeptTargets::Failed;
        if (ensured == gl::Ensured::Recreated && result != KeptTargets::Failed) result = KeptTargets::Recreated;
    }
    return result;
}

void executePlan(const FramePlan& plan, FrameContext& frame, FrameworkState& state) {
    PassTimes& times = PassTimes::process();
    const bool timePasses = times.mode() == PassTimesMode::Passes;
    std::optional<PassGroup> current;
    for (const PlannedPass& planned : plan) {
        const PassRecord& record = describe(planned.pass);
        // The one place where a timing group begins.
        if (record.group != current) {
            if (current.has_value() && *current <= PassGroup::Fields && record.group > PassGroup::Fields)
                state.hooks->fieldsReady();
            beginTimingGroups(current, record.group);
            current = record.group;
        }
        // With the passes timed one by one, the one place where a pass's time begins.
        if (timePasses) times.begin(planned.pass);
        PassRun run{record, planned, plan, frame, state};
        record.draw(run);
    }
    for (const PassRecord& record : passRecords())
        state.ranLastFrame[static_cast<std::size_t>(record.pass)] = plan.runs(record.pass);
    if (times.enabled()) {
        if (current != PassGroup::Debris) beginTimingGroups(current, PassGroup::Debris);
        times.endFrame();
    }
}

}  // namespace fx
