// Locations of the uniforms every effect program declares in its preamble (EffectPreamble.h: the
// per-frame values and one float per parameter), looked up once after linking and reused every
// frame.
#pragma once

#include "ffgl/FrameValues.h"
#include "ffgl/ParameterSet.h"
#include "gl/GlApi.h"

#include <vector>

namespace fx {

class EffectUniforms {
public:
    // Looks every location up in program (which need not be bound). A uniform the program does
    // not use gets -1 and is skipped when setting.
    void lookUp(GLuint program, const ffgl::ParameterSet& parameters);
    void clear();

    // Set on the currently bound program, which must be the one looked up.
    void setFrameValues(const ffgl::FrameValues& values) const;
    void setParameterValues(const ffgl::ParameterSet& parameters) const;
    void setInput(GLint textureUnit, float maxU, float maxV) const;

private:
    GLint mTime = -1, mDeltaTime = -1, mFrame = -1, mResolution = -1, mBpm = -1, mPhase = -1;
    GLint mInputTexture = -1, mMaxUV = -1;
    std::vector<GLint> mParameters;
};

}  // namespace fx
