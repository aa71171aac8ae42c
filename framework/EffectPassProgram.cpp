#include "framework/EffectPassProgram.h"

#include "framework/SharedFields.h"

namespace fx {

void EffectPassProgram::adopt(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters) {
    mProgram = std::move(program);
    const GLuint id = mProgram.id();
    mUniforms.lookUp(id, parameters);
    mSharedFieldsUsed = assignSharedFieldUnits(id);
    mFramework.lookUp(id);
}

void EffectPassProgram::release() {
    mProgram.release();
    mUniforms.clear();
}

void EffectPassProgram::setUniforms(const FrameContext& frame, gl::Size resolution,
                                    const FrameworkUniformValues& values) const {
    ffgl::FrameValues frameValues = frame.frameValues;
    frameValues.resolutionWidth = static_cast<float>(resolution.width);
    frameValues.resolutionHeight = static_cast<float>(resolution.height);
    mUniforms.setFrameValues(frameValues);
    mUniforms.setParameterValues(*frame.parameters);
    mUniforms.setInput(static_cast<GLint>(describe(Resource::FrameInput).shared.unit), frame.maxU, frame.maxV);
    mFramework.set(values);
}

}  // namespace fx
