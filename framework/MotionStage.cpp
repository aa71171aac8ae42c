#include "framework/MotionStage.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

namespace fx {
namespace {
enum MotionUniform {
    kMotionInput,
    kMotionPrev,
    kMotionMaxUV,
    kMotionFieldTexel,
    kMotionSens,
    kMotionDecay,
    kMotionWarm
};
enum RevealUniform { kRevealCur, kRevealPrev, kRevealHist, kRevealTexel, kRevealThr, kRevealDecay, kRevealWarm };
}  // namespace

bool MotionStage::compileMotion() {
    if (!mMotion.compile(embedded::kScreenQuadVertex, embedded::kMotion,
                         {"inputTexture", "prevTex", "maxUV", "fieldTexel", "sens", "decay", "warm"}))
        return false;
    mMotion.setSamplerUnits({{kMotionInput, 0}, {kMotionPrev, 1}});
    return true;
}

void MotionStage::release() {
    mMotion.release();
    mReveal.release();
    mRevealLowPass.release();
    mRevealWide.release();
    mRevealFailed = false;
    mRevealPair.release();
    mRevealActive = false;
}

void MotionStage::drawMotion(const FrameContext& frame, gl::PingPongPair& motion, float sens, float decay) const {
    gl::drawPass(
        *frame.quad, motion.writeTarget(), mMotion,
        std::array<gl::PassTexture, 2>{{{0, frame.inputTexture, frame.inputSampler}, {1, motion.newest().texture()}}},
        [&] {
            glUniform2f(mMotion[kMotionMaxUV], frame.maxU, frame.maxV);
            glUniform2f(mMotion[kMotionFieldTexel], frame.fieldTexelX, frame.fieldTexelY);
            glUniform1f(mMotion[kMotionSens], sens);
            glUniform1f(mMotion[kMotionDecay], decay);
            glUniform1f(mMotion[kMotionWarm], motion.warm());
        });
    motion.commit();
}

void MotionStage::stabilised(const StabilisationStage::Result& stabilised) {
    if (stabilised.recreated) mRevealPair.release();
}

GLuint MotionStage::runReveal(const FrameContext& frame, const StabilisationStage::Result& stabilised, Size size,
                              float threshold, float decay) {
    // History restarts when the reveal or the stabilisation starts over.
    if (!mRevealActive || stabilised.restarted) mRevealPair.restartWarmUp();
    mRevealActive = true;
    if (stabilised.current == 0) return 0;
    if (!mReveal && !mRevealFailed) {
        mRevealFailed = !mReveal.compile(embedded::kScreenQuadVertex, embedded::kReveal,
                                         {"curTex", "prevTex", "histTex", "texel", "thr", "decay", "warm"});
        if (!mRevealFailed) mReveal.setSamplerUnits({{kRevealCur, 0}, {kRevealPrev, 1}, {kRevealHist, 2}});
        if (!mRevealFailed) mRevealFailed = !mRevealLowPass.compile();
    }
    if (mRevealFailed) return 0;
    // New targets start cleared: their history fades in from nothing, never from undefined memory.
    if (mRevealPair.ensure(size, GL_RGBA8, true) == gl::Ensured::Failed) {
        mRevealPair.restartWarmUp();
        return 0;
    }
    const float warm = mRevealPair.warm() > 0.5f && stabilised.warm ? 1.f : 0.f;
    gl::drawPass(*frame.quad, mRevealPair.writeTarget(), mReveal,
                 std::array<gl::PassTexture, 3>{
                     {{0, stabilised.current}, {1, stabilised.previous}, {2, mRevealPair.newest().texture()}}},
                 [&] {
                     glUniform2f(mReveal[kRevealTexel], 1.f / static_cast<float>(size.width),
                                 1.f / static_cast<float>(size.height));
                     glUniform1f(mReveal[kRevealThr], threshold);
                     glUniform1f(mReveal[kRevealDecay], decay);
                     glUniform1f(mReveal[kRevealWarm], warm);
                 });
    mRevealPair.commit();
    return mRevealPair.newest().texture();
}

GLuint MotionStage::spreadReveal(const FrameContext& frame, GLuint revealField, Size size) {
    if (revealField == 0 || !mRevealLowPass) return 0;
    // Written in full every frame before it is read: no clearing needed.
    if (mRevealWide.ensure(size, GL_RGBA16F) == gl::Ensured::Failed) return 0;
    FieldLowPass::Source source;
    source.texture = revealField;
    source.scaleU = frame.maxU;
    source.scaleV = frame.maxV;
    mRevealLowPass.draw(*frame.quad, source, mRevealWide, kRevealSpreadSigma * static_cast<float>(size.height));
    return mRevealWide[FieldLowPass::kResult].texture();
}

}  // namespace fx
