/*
 * Runs the field-resolution mask chain on the stage's own targets. drawMask writes the masked
 * input into scratch[0], blurHorizontally reads it into scratch[1], and blurVertically reads that
 * back into scratch[0]. smooth then blends scratch[0] with the newest smoothed field into the
 * pair's write member and commits it. The calls must come in that order, since each reads the
 * previous one's output. The compile methods bind sampler units once, so the draws set only
 * per-frame uniforms, and release frees the three programs and the targets.
 */
#include "framework/FieldStage.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

namespace fx {
namespace {
// Each enumerator is the position of its uniform in the name list given to compile, so an enum and
// its list must keep the same order.
enum MaskUniform { kMaskInput, kMaskMaxUV, kMaskFieldTexel, kMaskMode, kMaskLumaKey };
enum BlurUniform { kBlurSrc, kBlurDir, kBlurPassIndex };
enum SmoothUniform { kSmoothCur, kSmoothPrev, kSmoothAmin, kSmoothWarm };
}  // namespace

bool FieldStage::compileMaskAndBlur() {
    if (!mMask.compile(embedded::kScreenQuadVertex, embedded::kMaskField,
                       {"inputTexture", "maxUV", "fieldTexel", "maskMode", "lumaKey"}) ||
        !mBlur.compile(embedded::kScreenQuadVertex, embedded::kSeparableBlur, {"src", "dir", "passIndex"}))
        return false;
    // Unit 0 matches the PassTexture unit each draw binds its single source to.
    mMask.setSamplerUnits({{kMaskInput, 0}});
    mBlur.setSamplerUnits({{kBlurSrc, 0}});
    return true;
}

bool FieldStage::compileSmoothing() {
    if (!mSmoothing.compile(embedded::kScreenQuadVertex, embedded::kFieldSmoothing,
                            {"curTex", "prevTex", "amin", "warm"}))
        return false;
    // The current field goes on unit 0 and the previous smoothed field on unit 1, as smooth binds
    // them.
    mSmoothing.setSamplerUnits({{kSmoothCur, 0}, {kSmoothPrev, 1}});
    return true;
}

void FieldStage::release() {
    mMask.release();
    mBlur.release();
    mSmoothing.release();
    mTargets.destroy();
}

void FieldStage::drawMask(const FrameContext& frame, int maskMode, float lumaKey) {
    gl::drawPass(*frame.quad, mTargets.scratch[0], mMask,
                 std::array<gl::PassTexture, 1>{{{0, frame.inputTexture, frame.inputSampler}}}, [&] {
                     glUniform2f(mMask[kMaskMaxUV], frame.maxU, frame.maxV);
                     glUniform2f(mMask[kMaskFieldTexel], frame.fieldTexelX, frame.fieldTexelY);
                     glUniform1f(mMask[kMaskMode], static_cast<float>(maskMode));
                     glUniform1f(mMask[kMaskLumaKey], lumaKey);
                 });
}

void FieldStage::blurHorizontally(const FrameContext& frame) {
    gl::drawPass(*frame.quad, mTargets.scratch[1], mBlur,
                 std::array<gl::PassTexture, 1>{{{0, mTargets.scratch[0].texture()}}}, [&] {
                     // A step of one field texel along x only; passIndex 0 marks this pass and 1
                     // the vertical one.
                     glUniform2f(mBlur[kBlurDir], frame.fieldTexelX, 0.f);
                     glUniform1f(mBlur[kBlurPassIndex], 0.f);
                 });
}

void FieldStage::blurVertically(const FrameContext& frame) {
    gl::drawPass(*frame.quad, mTargets.scratch[0], mBlur,
                 std::array<gl::PassTexture, 1>{{{0, mTargets.scratch[1].texture()}}}, [&] {
                     glUniform2f(mBlur[kBlurDir], 0.f, frame.fieldTexelY);
                     glUniform1f(mBlur[kBlurPassIndex], 1.f);
                 });
}

void FieldStage::smooth(const FrameContext& frame, float amin) {
    gl::PingPongPair& smoothed = mTargets.smoothed;
    gl::drawPass(*frame.quad, smoothed.writeTarget(), mSmoothing,
                 std::array<gl::PassTexture, 2>{{{0, mTargets.scratch[0].texture()}, {1, smoothed.newest().texture()}}},
                 [&] {
                     glUniform1f(mSmoothing[kSmoothAmin], amin);
                     // warm() reports whether the pair already holds a real previous field.
                     glUniform1f(mSmoothing[kSmoothWarm], smoothed.warm());
                 });
    // Commit makes the just-written member the newest, so maskField() and the next frame's
    // previous field see this result.
    smoothed.commit();
}

}  // namespace fx
