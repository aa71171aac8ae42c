#include "framework/StabilisationStage.h"

#include "ShaderTexts.h"
#include "framework/gl/PassDraw.h"

namespace fx {
namespace {
enum StabUniform { kInput, kPrev, kAmin, kWarm, kMaxUV };
}

bool StabilisationStage::compile() {
    if (!mProgram.compile(embedded::kFrameworkVertex, embedded::kInputStabilisation,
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
    const Ensured ensured = mPair.ensure(size, GL_RGBA8);
    if (ensured == Ensured::Failed) return result;
    result.recreated = ensured == Ensured::Recreated;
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
