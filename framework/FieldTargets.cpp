#include "framework/FieldTargets.h"

namespace fx {

FieldTargets::Allocation FieldTargets::allocate(Size wanted, bool motionOn, bool genericInertia) {
    Ensured results[6] = {
        scratch.ensure(wanted, GL_RGBA16F),
        smoothed.ensure(wanted, GL_RGBA16F),
        motionOn ? motion.ensure(wanted, GL_RGBA16F, true) : Ensured::Unchanged,
        springState.ensure(wanted, GL_RGBA16F, true),
        genericInertia ? inertiaField.ensure(wanted, GL_RGBA16F) : Ensured::Unchanged,
        physField.ensure(wanted, GL_RGBA16F, true),
    };
    Allocation allocation = Allocation::Unchanged;
    for (Ensured result : results) {
        if (result == Ensured::Failed) return Allocation::Failed;
        if (result == Ensured::Recreated) allocation = Allocation::Recreated;
    }
    return allocation;
}

void FieldTargets::destroy() {
    scratch.release();
    smoothed.release();
    motion.release();
    springState.release();
    physField.release();
    inertiaField.release();
}

}  // namespace fx
