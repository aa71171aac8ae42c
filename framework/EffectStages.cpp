/*
 * Runs the per-frame work of the three optional stages. The pre stage draws its program into one
 * target, either whole or tile by tile; in tiles, what it leaves undrawn is cleared to its outside
 * value. The state stage runs its program a set number of times on a ping-pong pair: each
 * iteration reads the newest state and then commits. The echo stage keeps a ring of up to four
 * history slots and captures the input into them on a delay. The state and echo stages pass
 * whether their targets were just recreated to their reset tests, and release puts them back to
 * their starting values.
 */
#include "framework/EffectStages.h"

#include "framework/FramePlan.h"
#include "gl/PassDraw.h"

#include <algorithm>

namespace fx {

void PreStage::enableTiles(gl::SharedProgram&& tileBound, const ffgl::ParameterSet& parameters,
                           std::array<float, 4> outside) {
    mTileBound.adopt(std::move(tileBound), parameters, "fxPreTileUV");
    mTiled = true;
    mOutside = outside;
    // The tile uniforms are looked up in the pre program itself, so this needs that program
    // adopted first, as initialiseGL does before calling enableTiles.
    mTileUniforms.lookUp(mProgram.id());
}

void PreStage::release() {
    mProgram.release();
    mTarget.release();
    mTileBound.release();
    // Clearing the flag makes a later run draw whole until enableTiles is called again.
    mTiled = false;
}

void PreStage::runTileBound(const FrameContext& frame, Size preSize, Size resolution, const SharedFieldTextures& shared,
                            FrameworkUniformValues values) {
    // `values` is a copy, so setting the pre size here leaves the caller's values untouched.
    values.pre = preSize;
    mTileBound.run(frame, preSize, resolution, shared, values, [] {});
}

void PreStage::run(const FrameContext& frame, Size size, Size resolution, bool fullFloat, SharedFieldTextures shared,
                   FrameworkUniformValues values, GLuint tiles, unsigned tilesUnit) {
    // Draws nothing when there is no program or the target cannot be made; fullFloat picks RGBA32F
    // over RGBA16F.
    if (!mProgram || mTarget.ensure(size, fullFloat ? GL_RGBA32F : GL_RGBA16F) == gl::Ensured::Failed) return;
    // Cleared every frame before the tiles are drawn, so tiles skipped this frame hold the outside
    // value and not an older frame's content.
    if (mTiled) mTarget[0].clear(mOutside[0], mOutside[1], mOutside[2], mOutside[3]);

    gl::FramebufferBinding framebuffer(mTarget[0].framebuffer());
    gl::ViewportBinding viewport(0, 0, size.width, size.height);
    gl::ProgramBinding bound(mProgram.id());
    // Only the shared fields the program uses are bound to its passes' units.
    gl::PassTextureBindings<kResourceCount> textures(shared.passTextures(mProgram.sharedFieldsUsed()));
    values.pre = size;
    mProgram.setUniforms(frame, resolution, values);
    if (!mTiled) {
        frame.quad->draw();
        return;
    }
    drawTiles(*frame.quad, mTileUniforms, size, tiles, tilesUnit, false);
}

void StateStage::release() {
    mProgram.release();
    mPair.release();
    // Back to the value a new stage starts with, so the next run's reset test sees no previous
    // frame.
    mLastTime = -1.0;
}

void StateStage::run(const FrameContext& frame, Size size, Size resolution, int iterations, SharedFieldTextures shared,
                     FrameworkUniformValues values) {
    if (!mProgram) return;
    const gl::Ensured ensured = mPair.ensure(size, GL_RGBA16F);
    const double now = frame.hostTime;
    // On a reset the step falls back to 1/60 s and both members of the pair are cleared; otherwise
    // it is measured from the last run's host time.
    if (stateReset(ensured == gl::Ensured::Recreated, mLastTime, now)) {
        mInterval = 1.f / 60.f;
        mPair.clear();
    } else {
        mInterval = stateInterval(mLastTime, now);
    }
    // Recorded even when the pair is not ready, so the next frame's interval is measured from this
    // one.
    mLastTime = now;
    if (!ready()) return;

    values.state = size;
    values.stateDt = mInterval;
    // Every iteration writes the write target from the newest state and then commits, so the next
    // iteration reads what was just written. With 3 iterations the state advances three steps in
    // one frame, all with the same stateDt.
    for (int i = 0; i < iterations; ++i) {
        gl::FramebufferBinding framebuffer(mPair.writeTarget().framebuffer());
        gl::ViewportBinding viewport(0, 0, size.width, size.height);
        gl::ProgramBinding bound(mProgram.id());
        // Re-pointed on every iteration because commit changes which member is newest.
        shared[Resource::StateTarget] = mPair.newest().texture();
        gl::PassTextureBindings<kResourceCount> textures(shared.passTextures(mProgram.sharedFieldsUsed()));
        values.stateIteration = i;
        mProgram.setUniforms(frame, resolution, values);
        frame.quad->draw();
        mPair.commit();
    }
}

void EchoStage::release() {
    mSlots.release();
    mNextSlot = 0;
    mLastCapture = -1.0;
}

void EchoStage::run(int count, Size size, double now, double delaySeconds,
                    const std::function<void(const gl::RenderTarget&)>& capture) {
    if (count <= 0) return;
    // At most four slots: a count of 6 makes 4.
    const gl::Ensured ensured = mSlots.ensure(size, GL_RGBA8, false, static_cast<std::size_t>(std::min(count, 4)));
    const bool reset = echoReset(ensured == gl::Ensured::Recreated, mLastCapture, now);
    // A capture is due after a reset or once the delay has passed. With a delay of 0.1, a last
    // capture at 2.00 and now at 2.05, nothing happens; at 2.10 one slot is captured.
    if (!ready() || !(reset || now - mLastCapture >= delaySeconds)) return;

    const int slots = static_cast<int>(mSlots.count());
    auto captureInto = [&](int slot) {
        capture(mSlots[static_cast<size_t>(slot)]);
        mCaptureTime[static_cast<size_t>(slot)] = now;
    };
    // After a reset every slot gets the current input, so all echoes show the same frame until the
    // ring refills.
    if (reset) {
        for (int i = 0; i < slots; ++i) captureInto(i);
        mNextSlot = 0;
    } else {
        captureInto(mNextSlot);
        // The ring advances one slot per capture; with 3 slots the order is 0, 1, 2, 0 and so on.
        mNextSlot = (mNextSlot + 1) % slots;
    }
    mLastCapture = now;
}

GLuint EchoStage::texture(int i) const {
    const std::array<int, 4> order = echoSlotOrder(mNextSlot, static_cast<int>(mSlots.count()));
    // The index is clamped to 0..3 before echoSlotOrder maps it to a slot.
    return mSlots[static_cast<size_t>(order[static_cast<size_t>(std::clamp(i, 0, 3))])].texture();
}

float EchoStage::age(int i, double now) const {
    const std::array<int, 4> order = echoSlotOrder(mNextSlot, static_cast<int>(mSlots.count()));
    const double age = now - mCaptureTime[static_cast<size_t>(order[static_cast<size_t>(std::clamp(i, 0, 3))])];
    // A capture time at or after `now` gives an age of 0 rather than a negative one.
    return age > 0.0 ? static_cast<float>(age) : 0.f;
}

}  // namespace fx
