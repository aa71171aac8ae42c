#include "framework/EffectPassProgram.h"

namespace fx {

void EffectPassProgram::adopt(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters) {
    mProgram = std::move(program);
    const GLuint id = mProgram.id();
    mUniforms.lookUp(id, parameters);
    mMaskField = glGetUniformLocation(id, "maskField");
    mFieldTexel = glGetUniformLocation(id, "fieldTexel");
    mBeatClock = glGetUniformLocation(id, "beatClock");
    mMotionField = glGetUniformLocation(id, "motionField");
    mPhysField = glGetUniformLocation(id, "physField");
    mPreTex = glGetUniformLocation(id, "preTex");
    mPreTexel = glGetUniformLocation(id, "preTexel");
    mStateTex = glGetUniformLocation(id, "stateTex");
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
    if (mMaskField >= 0) glUniform1i(mMaskField, static_cast<GLint>(unit::kMaskField));
    if (mMotionField >= 0) glUniform1i(mMotionField, static_cast<GLint>(unit::kMotionField));
    if (mPhysField >= 0) glUniform1i(mPhysField, static_cast<GLint>(unit::kPhysField));
    if (mPreTex >= 0) glUniform1i(mPreTex, static_cast<GLint>(unit::kPreTex));
    if (mStateTex >= 0) glUniform1i(mStateTex, static_cast<GLint>(unit::kStateTex));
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
