#include "framework/PhysicsStage.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

#include <algorithm>

namespace fx {
namespace {
enum PhysicsUniform { kField, kPhys, kPhysV, kFieldTexel, kDt, kWarm, kInertia };
}  // namespace

bool PhysicsStage::compilePhysics() {
    if (!mPhysics.compile(embedded::kScreenQuadVertex, embedded::kPhysics,
                          {"fieldTex", "physTex", "physVTex", "fieldTexel", "dt", "warm", "inertia"}))
        return false;
    mPhysics.setSamplerUnits({{kField, 0}, {kPhys, 1}, {kPhysV, 2}});
    return true;
}

bool PhysicsStage::compileInertia() { return mInertia.compile(); }

void PhysicsStage::release() {
    mPhysics.release();
    mInertia.release();
}

void PhysicsStage::draw(const FrameContext& frame, FieldTargets& targets, float dt, float inertia) const {
    const gl::MultiTargetFramebuffer* outputs = targets.physicsOutputs();
    if (outputs == nullptr) return;
    // One warm-up for both pairs: history only once neither is new.
    const float warm = std::min(targets.springState.warm(), targets.physField.warm());
    gl::drawPass(*frame.quad, outputs->id(), outputs->width(), outputs->height(), mPhysics,
                 std::array<gl::PassTexture, 3>{{{0, targets.maskField()},
                                                 {1, targets.physField.newest().texture()},
                                                 {2, targets.springState.newest().texture()}}},
                 [&] {
                     glUniform2f(mPhysics[kFieldTexel], frame.fieldTexelX, frame.fieldTexelY);
                     glUniform1f(mPhysics[kDt], dt);
                     glUniform1f(mPhysics[kWarm], warm);
                     glUniform1f(mPhysics[kInertia], inertia);
                 });
    targets.springState.commit();
    targets.physField.commit();
}

void PhysicsStage::drawInertia(const FrameContext& frame, const FieldTargets& targets) const {
    FieldLowPass::Source source;
    source.texture = targets.newestPhysField();
    source.springLayout = true;
    source.halved = true;
    // Its texels are square, so one sigma in texels serves both directions.
    const float sigma = kDisplacementSigma * static_cast<float>(targets.inertiaField.size().height);
    mInertia.draw(*frame.quad, source, targets.inertiaField, sigma);
}

}  // namespace fx
