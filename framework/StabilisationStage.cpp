#include "framework/StabilisationStage.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

namespace fx {
namespace {
enum StabUniform { kInput, kPrev, kAmin, kWarm, kMaxUV };
}

bool StabilisationStage::compile() {
    if (!mProgram.compile(embedded::kScreenQuadVertex, embedded::kInputStabilisation,
                          {"inputTexture", "prevTex", "amin", "warm", "maxUV"}))
        return false;
    mProgram.setSamplerUnits({{kInput, 0}, {kPrev, 1}});
    return true;
}

void StabilisationStage::release() {
    mProgram.release();
    mPair.release();
    mActive = false;
}

StabilisationStage::Result StabilisationStage::run(const FrameContext& frame, Size size, float amin) {
    Result result;
    result.restarted = !mActive;
    if (!mActive) mPair.restartWarmUp();
    mActive = true;
    const gl::Ensured ensured = mPair.ensure(size, GL_RGBA8);
    if (ensured == gl::Ensured::Failed) return result;
    result.recreated = ensured == gl::Ensured::Recreated;
    result.restarted = result.restarted || result.recreated;

    gl::drawPass(
        *frame.quad, mPair.writeTarget(), mProgram,
        std::array<gl::PassTexture, 2>{{{0, frame.inputTexture, frame.inputSampler}, {1, mPair.newest().texture()}}},
        [&] {
            glUniform1f(mProgram[kAmin], amin);
            glUniform1f(mProgram[kWarm], mPair.warm());
            glUniform2f(mProgram[kMaxUV], frame.maxU, frame.maxV);
        });
    mPair.commit();
    result.current = mPair.newest().texture();
    result.previous = mPair.writeTarget().texture();
    result.warm = mPair.warm() > 0.5f;
    return result;
}

}  // namespace fx
