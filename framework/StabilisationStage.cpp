#include "framework/StabilisationStage.h"

#include "ShaderTexts.h"
#include "framework/PassDraw.h"
#include "framework/TargetSet.h"


namespace fx {
namespace {
enum StabUniform { kInput, kPrev, kAmin, kWarm, kMaxUV };
}

bool StabilisationStage::compile() {
    return mProgram.compile(embedded::kFrameworkVertex, embedded::kInputStabilisation,
                            {"inputTexture", "prevTex", "amin", "warm", "maxUV"});
}

void StabilisationStage::release() {
    mProgram.release();
    destroyTargets(mPair);
    mSize = Size{};
    mActive = false;
}

GLuint StabilisationStage::run(const FrameContext& frame, Size wanted, float amin) {
    if (!mActive) mWarmUp.restart();
    mActive = true;

    if (wanted != mSize || !mPair[0].valid() || !mPair[1].valid()) {
        mWarmUp.restart();
        mSize = wanted;  // kept even on failure: the invalid pair makes the next frame try again
        recreateTargets(mPair, wanted, GL_RGBA8);
    }
    if (!mPair[0].valid() || !mPair[1].valid()) return 0;

    const size_t newest = static_cast<size_t>(mIndex);
    drawPass(*frame.quad, mPair[newest ^ 1u], mProgram,
             std::array<PassTexture, 2>{{{mProgram[kInput], 0, frame.inputTexture, frame.inputSampler},
                                         {mProgram[kPrev], 1, mPair[newest].texture()}}},
             [&] {
                 glUniform1f(mProgram[kAmin], amin);
                 glUniform1f(mProgram[kWarm], mWarmUp.warm());
                 glUniform2f(mProgram[kMaxUV], frame.maxU, frame.maxV);
             });
    mIndex ^= 1;
    mWarmUp.ranOnce();
    return mPair[static_cast<size_t>(mIndex)].texture();
}

}  // namespace fx
