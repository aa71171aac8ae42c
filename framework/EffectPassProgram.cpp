#include "framework/EffectPassProgram.h"

#include "framework/SharedFields.h"

namespace fx {

void EffectPassProgram::adopt(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters) {
    mProgram = std::move(program);
    const GLuint id = mProgram.id();
    mUniforms.lookUp(id, parameters);
    mSharedFieldsUsed = assignSharedFieldUnits(id);
    mFieldTexel = glGetUniformLocation(id, "fieldTexel");
    mBeatClock = glGetUniformLocation(id, "beatClock");
    mPreTexel = glGetUniformLocation(id, "preTexel");
    mStateIter = glGetUniformLocation(id, "stateIter");
    mStateTexel = glGetUniformLocation(id, "stateTexel");
    mStateDt = glGetUniformLocation(id, "stateDt");
}

void EffectPassProgram::release() {
    mProgram.release();
    mUniforms.clear();
}

void EffectPassProgram::setCommonUniforms(const FrameContext& frame, float resolutionWidth,
                                          float resolutionHeight) const {
    ffgl::FrameValues values = frame.frameValues;
    values.resolutionWidth = resolutionWidth;
    values.resolutionHeight = resolutionHeight;
    mUniforms.setFrameValues(values);
    mUniforms.setParameterValues(*frame.parameters);
    mUniforms.setInput(static_cast<GLint>(unit::kInput), frame.maxU, frame.maxV);
    if (mFieldTexel >= 0) glUniform2f(mFieldTexel, frame.fieldTexelX, frame.fieldTexelY);
    if (mBeatClock >= 0) glUniform1f(mBeatClock, frame.beatClock);
}

void EffectPassProgram::setPreTexel(float x, float y) const {
    if (mPreTexel >= 0) glUniform2f(mPreTexel, x, y);
}

void EffectPassProgram::setState(int iteration, float texelX, float texelY, float dt) const {
    if (mStateIter >= 0) glUniform1i(mStateIter, iteration);
    if (mStateTexel >= 0) glUniform2f(mStateTexel, texelX, texelY);
    if (mStateDt >= 0) glUniform1f(mStateDt, dt);
}

}  // namespace fx
