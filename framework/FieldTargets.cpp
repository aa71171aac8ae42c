#include "framework/FieldTargets.h"

#include "framework/TargetSet.h"

namespace fx {
namespace {

bool recreatePair(std::array<gl::RenderTarget, 2>& pair, Size size, bool cleared) {
    if (!recreateTargets(pair, size, GL_RGBA16F)) return false;
    if (cleared) {
        for (const gl::RenderTarget& target : pair) target.clear();
    }
    return true;
}

}  // namespace

bool FieldTargets::complete(bool motionOn, bool genericInertia) const {
    auto pairValid = [](const std::array<gl::RenderTarget, 2>& pair) { return pair[0].valid() && pair[1].valid(); };
    return pairValid(raw) && pairValid(smoothed) && (!motionOn || pairValid(motion)) && pairValid(springState) &&
           pairValid(physField) && (!genericInertia || inertiaField.valid());
}

FieldTargets::Allocation FieldTargets::allocate(Size wanted, bool motionOn, bool genericInertia) {
    if (wanted == size && complete(motionOn, genericInertia)) return Allocation::Unchanged;

    size = Size{};
    if (!recreatePair(raw, wanted, false) || !recreatePair(smoothed, wanted, false)) return Allocation::Failed;
    fieldsWarmUp.restart();
    if (motionOn) {
        if (!recreatePair(motion, wanted, true)) return Allocation::Failed;
        motionWarmUp.restart();
    }
    if (!recreatePair(springState, wanted, true)) return Allocation::Failed;
    if (genericInertia) {
        inertiaField.destroy();
        if (!inertiaField.create(wanted.width, wanted.height, GL_RGBA16F)) return Allocation::Failed;
    }
    if (!recreatePair(physField, wanted, true)) return Allocation::Failed;
    physicsWarmUp.restart();
    size = wanted;
    return Allocation::Recreated;
}

void FieldTargets::destroy() {
    for (auto* pair : {&raw, &smoothed, &motion, &springState, &physField}) destroyTargets(*pair);
    inertiaField.destroy();
    size = Size{};
}

}  // namespace fx
