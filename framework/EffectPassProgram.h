// A program built from the effect's body (its pre or state source): it receives the FFGL layer's
// per-frame and parameter uniforms like the main program, plus the framework's shared fields.
#pragma once

#include "ffgl/EffectUniforms.h"
#include "framework/FrameContext.h"
#include "gl/ProgramCache.h"

namespace fx {

// Fixed texture units of the shared fields, the same in every pass that reads them.
namespace unit {
constexpr GLuint kInput = 0, kMaskField = 1, kMotionField = 3, kPreTex = 4, kPhysField = 5, kRevealField = 6,
                 kStateTex = 8, kEchoFirst = 9, kRevealWide = 14, kInertiaField = 15;
}

class EffectPassProgram {
public:
    void adopt(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters);
    void release();
    GLuint id() const { return mProgram.id(); }
    explicit operator bool() const { return static_cast<bool>(mProgram); }
    // The shared fields the program reads (see SharedFields.h).
    std::uint32_t sharedFieldsUsed() const { return mSharedFieldsUsed; }

    // With the program bound: the per-frame values (resolution replaced), parameters, input,
    // field texel and beat clock. (The shared samplers got their units when the program was adopted.)
    void setCommonUniforms(const FrameContext& frame, float resolutionWidth, float resolutionHeight) const;
    void setPreTexel(float x, float y) const;
    void setState(int iteration, float texelX, float texelY, float dt) const;

private:
    gl::SharedProgram mProgram;
    ffgl::EffectUniforms mUniforms;
    std::uint32_t mSharedFieldsUsed = 0;
    GLint mFieldTexel = -1, mBeatClock = -1;
    GLint mPreTexel = -1, mStateIter = -1, mStateTexel = -1, mStateDt = -1;
};

}  // namespace fx
