#include "framework/StabilisationStage.h"

#include "ShaderTexts.h"
#include "framework/PassDraw.h"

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

GLuint StabilisationStage::run(const FrameContext& frame, Size size, float amin) {
    if (!mActive) mPair.restartWarmUp();
    mActive = true;
    if (mPair.ensure(size, GL_RGBA8) == Ensured::Failed) return 0;

    drawPass(*frame.quad, mPair.writeTarget(), mProgram,
             std::array<PassTexture, 2>{{{0, frame.inputTexture, frame.inputSampler}, {1, mPair.newest().texture()}}},
             [&] {
                 glUniform1f(mProgram[kAmin], amin);
                 glUniform1f(mProgram[kWarm], mPair.warm());
                 glUniform2f(mProgram[kMaxUV], frame.maxU, frame.maxV);
             });
    mPair.commit();
    return mPair.newest().texture();
}

}  // namespace fx
