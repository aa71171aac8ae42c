#include "framework/MemoryStages.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

#include <algorithm>

namespace fx {
void PreStage::release() {
    mProgram.release();
    mTarget.release();
}

void PreStage::run(const FrameContext& frame, Size size, bool fullFloat, SharedFieldTextures shared) {
    if (!mProgram || mTarget.ensure(size, fullFloat ? GL_RGBA32F : GL_RGBA16F) == gl::Ensured::Failed) return;

    gl::ScopedFramebuffer framebuffer(mTarget[0].framebuffer());
    gl::ScopedViewport viewport(0, 0, size.width, size.height);
    gl::ScopedProgram bound(mProgram.id());
    // The pass writes the pre target: it must not read it too.
    shared.textures[kFieldPre] = frame.neutralField;
    gl::ScopedPassTextures<kSharedFieldCount> textures(shared.passTextures(mProgram.sharedFieldsUsed()));
    mProgram.setCommonUniforms(frame, static_cast<float>(frame.render.width), static_cast<float>(frame.render.height));
    mProgram.setPreTexel(1.f / static_cast<float>(size.width), 1.f / static_cast<float>(size.height));
    frame.quad->draw();
}

void StateStage::release() {
    mProgram.release();
    mPair.release();
    mLastTime = -1.0;
}

void StateStage::run(const FrameContext& frame, Size size, int iterations, const PreStage* pre,
                     SharedFieldTextures shared) {
    if (!mProgram) return;
    const gl::Ensured ensured = mPair.ensure(size, GL_RGBA16F);
    const double now = frame.hostTime;
    if (stateReset(ensured == gl::Ensured::Recreated, mLastTime, now)) {
        mInterval = 1.f / 60.f;
        mPair.clear();
    } else {
        mInterval = stateInterval(mLastTime, now);
    }
    mLastTime = now;
    if (!ready()) return;

    const bool withPre = pre != nullptr && pre->ready();
    for (int i = 0; i < iterations; ++i) {
        gl::ScopedFramebuffer framebuffer(mPair.writeTarget().framebuffer());
        gl::ScopedViewport viewport(0, 0, size.width, size.height);
        gl::ScopedProgram bound(mProgram.id());
        shared.textures[kFieldState] = mPair.newest().texture();
        shared.textures[kFieldPre] = withPre ? pre->texture() : frame.neutralField;
        gl::ScopedPassTextures<kSharedFieldCount> textures(shared.passTextures(mProgram.sharedFieldsUsed()));
        mProgram.setCommonUniforms(frame, static_cast<float>(frame.viewport[2]), static_cast<float>(frame.viewport[3]));
        if (withPre) {
            mProgram.setPreTexel(1.f / static_cast<float>(pre->size().width),
                                 1.f / static_cast<float>(pre->size().height));
        }
        mProgram.setState(i, 1.f / static_cast<float>(size.width), 1.f / static_cast<float>(size.height), mInterval);
        frame.quad->draw();
        mPair.commit();
    }
}

bool EchoStage::compile() {
    if (!mProgram.compile(embedded::kScreenQuadVertex, embedded::kEchoCopy, {"inputTexture", "maxUV"})) return false;
    mProgram.setSamplerUnits({{0, unit::kInput}});
    return true;
}

void EchoStage::release() {
    mProgram.release();
    mSlots.release();
    mNextSlot = 0;
    mLastCapture = -1.0;
}

void EchoStage::run(const FrameContext& frame, int count, Size size, double delaySeconds) {
    if (!mProgram || count <= 0) return;
    const gl::Ensured ensured = mSlots.ensure(size, GL_RGBA8, false, static_cast<std::size_t>(std::min(count, 4)));
    const double now = frame.hostTime;
    const bool reset = echoReset(ensured == gl::Ensured::Recreated, mLastCapture, now);
    if (!ready() || !(reset || now - mLastCapture >= delaySeconds)) return;

    const int slots = static_cast<int>(mSlots.count());
    auto capture = [&](int slot) {
        gl::drawPass(*frame.quad, mSlots[static_cast<size_t>(slot)], mProgram,
                     std::array<gl::PassTexture, 1>{{{unit::kInput, frame.inputTexture, frame.inputSampler}}},
                     [&] { glUniform2f(mProgram[1], frame.maxU, frame.maxV); });
        mCaptureTime[static_cast<size_t>(slot)] = now;
    };
    if (reset) {
        for (int i = 0; i < slots; ++i) capture(i);
        mNextSlot = 0;
    } else {
        capture(mNextSlot);
        mNextSlot = (mNextSlot + 1) % slots;
    }
    mLastCapture = now;
}

GLuint EchoStage::texture(int i) const {
    const std::array<int, 4> order = echoSlotOrder(mNextSlot, static_cast<int>(mSlots.count()));
    return mSlots[static_cast<size_t>(order[static_cast<size_t>(std::clamp(i, 0, 3))])].texture();
}

float EchoStage::age(int i, double now) const {
    const std::array<int, 4> order = echoSlotOrder(mNextSlot, static_cast<int>(mSlots.count()));
    const double age = now - mCaptureTime[static_cast<size_t>(order[static_cast<size_t>(std::clamp(i, 0, 3))])];
    return age > 0.0 ? static_cast<float>(age) : 0.f;
}

}  // namespace fx
