// A program built from the effect's body (its pre or state source): it receives the preamble's
// per-frame and parameter uniforms like the main program, plus the framework's uniforms and
// shared fields.
#pragma once

#include "framework/EffectUniforms.h"
#include "framework/FrameContext.h"
#include "framework/FrameworkUniforms.h"
#include "framework/SharedFields.h"
#include "gl/ProgramCache.h"

namespace fx {

class EffectPassProgram {
public:
    void adopt(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters);
    void release();
    GLuint id() const { return mProgram.id(); }
    explicit operator bool() const { return static_cast<bool>(mProgram); }
    // The shared fields the program reads (see SharedFields.h).
    ResourceSet sharedFieldsUsed() const { return mSharedFieldsUsed; }

    // With the program bound: the per-frame values (resolution replaced), parameters, input and
    // the framework's values. (The shared samplers got their units when the program was adopted.)
    void setUniforms(const FrameContext& frame, gl::Size resolution, const FrameworkUniformValues& values) const;

private:
    gl::SharedProgram mProgram;
    EffectUniforms mUniforms;
    FrameworkUniforms mFramework;
    ResourceSet mSharedFieldsUsed = 0;
};

}  // namespace fx
