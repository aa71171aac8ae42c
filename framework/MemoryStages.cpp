#include "framework/MemoryStages.h"

#include "ShaderTexts.h"
#include "framework/PassDraw.h"
#include "framework/TargetSet.h"

#include <algorithm>

namespace fx {
void PreStage::release() {
    mProgram.release();
    mTarget.destroy();
    mSize = Size{};
}

void PreStage::run(const FrameContext& frame, Size wanted, bool fullFloat, SharedFieldTextures shared) {
    if (!mProgram) return;
    if (wanted != mSize || !mTarget.valid()) {
        mTarget.destroy();
        const GLenum format = fullFloat ? GL_RGBA32F : GL_RGBA16F;
        mSize = mTarget.create(wanted.width, wanted.height, format) ? wanted : Size{};
    }
    if (!ready()) return;

    gl::ScopedFramebuffer framebuffer(mTarget.framebuffer());
    gl::ScopedViewport viewport(0, 0, mSize.width, mSize.height);
    gl::ScopedProgram bound(mProgram.id());
    // The pass writes the pre target: it must not read it too.
    shared.textures[kFieldPre] = frame.neutralField;
    ScopedPassTextures<kSharedFieldCount> textures(shared.passTextures());
    mProgram.setCommonUniforms(frame, static_cast<float>(frame.render.width), static_cast<float>(frame.render.height));
    mProgram.setPreTexel(1.f / static_cast<float>(mSize.width), 1.f / static_cast<float>(mSize.height));
    frame.quad->draw();
}

void StateStage::release() {
    mProgram.release();
    destroyTargets(mPair);
    mSize = Size{};
    mLastTime = -1.0;
}

void StateStage::run(const FrameContext& frame, Size wanted, int iterations, const PreStage* pre,
                     SharedFieldTextures shared) {
    if (!mProgram) return;
    bool recreated = false;
    if (wanted != mSize || !mPair[0].valid()) {
        recreated = true;
        mSize = recreateTargets(mPair, wanted, GL_RGBA16F) ? wanted : Size{};
    }
    const double now = frame.hostTime;
    if (stateReset(recreated, mLastTime, now)) {
        mInterval = 1.f / 60.f;
        if (ready()) {
            for (const gl::RenderTarget& target : mPair) target.clear();
        }
    } else {
        mInterval = stateInterval(mLastTime, now);
    }
    mLastTime = now;
    if (!ready()) return;

    const bool withPre = pre != nullptr && pre->ready();
    for (int i = 0; i < iterations; ++i) {
        const size_t newest = static_cast<size_t>(mIndex);
        gl::ScopedFramebuffer framebuffer(mPair[newest ^ 1u].framebuffer());
        gl::ScopedViewport viewport(0, 0, mSize.width, mSize.height);
        gl::ScopedProgram bound(mProgram.id());
        shared.textures[kFieldState] = mPair[newest].texture();
        shared.textures[kFieldPre] = withPre ? pre->texture() : frame.neutralField;
        ScopedPassTextures<kSharedFieldCount> textures(shared.passTextures());
        mProgram.setCommonUniforms(frame, static_cast<float>(frame.viewport[2]), static_cast<float>(frame.viewport[3]));
        if (withPre) {
            mProgram.setPreTexel(1.f / static_cast<float>(pre->size().width), 1.f / static_cast<float>(pre->size().height));
        }
        mProgram.setState(i, 1.f / static_cast<float>(mSize.width), 1.f / static_cast<float>(mSize.height), mInterval);
        frame.quad->draw();
        mIndex ^= 1;
    }
}

bool EchoStage::compile() {
    return mProgram.compile(embedded::kFrameworkVertex, embedded::kEchoCopy, {"inputTexture", "maxUV"});
}

void EchoStage::release() {
    mProgram.release();
    destroyTargets(mSlots);
    mSize = Size{};
    mNextSlot = 0;
    mLastCapture = -1.0;
}

void EchoStage::run(const FrameContext& frame, int count, Size wanted, double delaySeconds) {
    if (!mProgram || count <= 0) return;
    count = std::min(count, 4);
    bool recreated = false;
    if (wanted != mSize || mCount != count || !mSlots[0].valid()) {
        recreated = true;
        mCount = count;
        mSize = recreateTargets(mSlots, wanted, GL_RGBA8, static_cast<size_t>(count)) ? wanted : Size{};
    }
    const double now = frame.hostTime;
    const bool reset = echoReset(recreated, mLastCapture, now);
    if (!ready() || !(reset || now - mLastCapture >= delaySeconds)) return;

    auto capture = [&](int slot) {
        drawPass(*frame.quad, mSlots[static_cast<size_t>(slot)], mProgram,
                 std::array<PassTexture, 1>{{{mProgram[0], unit::kInput, frame.inputTexture, frame.inputSampler}}},
                 [&] { glUniform2f(mProgram[1], frame.maxU, frame.maxV); });
        mCaptureTime[static_cast<size_t>(slot)] = now;
    };
    if (reset) {
        for (int i = 0; i < mCount; ++i) capture(i);
        mNextSlot = 0;
    } else {
        capture(mNextSlot);
        mNextSlot = (mNextSlot + 1) % mCount;
    }
    mLastCapture = now;
}

GLuint EchoStage::texture(int i) const {
    const std::array<int, 4> order = echoSlotOrder(mNextSlot, mCount);
    return mSlots[static_cast<size_t>(order[static_cast<size_t>(std::clamp(i, 0, 3))])].texture();
}

float EchoStage::age(int i, double now) const {
    const std::array<int, 4> order = echoSlotOrder(mNextSlot, mCount);
    const double age = now - mCaptureTime[static_cast<size_t>(order[static_cast<size_t>(std::clamp(i, 0, 3))])];
    return age > 0.0 ? static_cast<float>(age) : 0.f;
}

}  // namespace fx
