/*
 * Looks up, in a linked program, the locations of the per-frame uniforms, the input uniforms and
 * one float uniform per parameter, then sets them on the bound program each frame. Every setter
 * skips a location of -1. Parameter locations are stored in the order of parameters.all(), so
 * location i always pairs with parameter i.
 */
#include "framework/EffectUniforms.h"

namespace fx {

void EffectUniforms::lookUp(GLuint program, const ffgl::ParameterSet& parameters) {
    mTime = glGetUniformLocation(program, "time");
    mDeltaTime = glGetUniformLocation(program, "deltaTime");
    mFrame = glGetUniformLocation(program, "frame");
    mResolution = glGetUniformLocation(program, "resolution");
    mBpm = glGetUniformLocation(program, "bpm");
    mPhase = glGetUniformLocation(program, "phase");
    mInputTexture = glGetUniformLocation(program, "inputTexture");
    mMaxUV = glGetUniformLocation(program, "maxUV");
    // Emptied first so a second lookUp replaces the list instead of appending to it.
    mParameters.clear();
    for (const ffgl::Parameter& p : parameters.all())
        mParameters.push_back(glGetUniformLocation(program, p.name.c_str()));
}

// Every location goes back to -1 and the parameter list is emptied, so the setters then do
// nothing.
void EffectUniforms::clear() { *this = EffectUniforms(); }

void EffectUniforms::setFrameValues(const ffgl::FrameValues& v) const {
    if (mTime >= 0) glUniform1f(mTime, v.time);
    if (mDeltaTime >= 0) glUniform1f(mDeltaTime, v.deltaTime);
    if (mFrame >= 0) glUniform1i(mFrame, v.frame);
    if (mResolution >= 0) glUniform2f(mResolution, v.resolutionWidth, v.resolutionHeight);
    if (mBpm >= 0) glUniform1f(mBpm, v.bpm);
    if (mPhase >= 0) glUniform1f(mPhase, v.phase);
}

void EffectUniforms::setParameterValues(const ffgl::ParameterSet& parameters) const {
    const auto& all = parameters.all();
    // Stops at the shorter of the two lists: parameters added after lookUp are left unset.
    for (size_t i = 0; i < mParameters.size() && i < all.size(); ++i) {
        if (mParameters[i] >= 0) glUniform1f(mParameters[i], all[i].value);
    }
}

void EffectUniforms::setInput(GLint textureUnit, float maxU, float maxV) const {
    if (mInputTexture >= 0) glUniform1i(mInputTexture, textureUnit);
    if (mMaxUV >= 0) glUniform2f(mMaxUV, maxU, maxV);
}

}  // namespace fx
