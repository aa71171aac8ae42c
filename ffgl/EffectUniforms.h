// Locations of the uniforms the FFGL layer sets on every effect program (per-frame values and one
// float per parameter), looked up once after linking and reused every frame.
#pragma once

#include "ffgl/ParameterSet.h"
#include "gl/GlApi.h"

#include <vector>

namespace ffgl {

struct FrameValues {
    float time = 0.f;
    float deltaTime = 0.f;
    int frame = 0;
    float resolutionWidth = 0.f;
    float resolutionHeight = 0.f;
    float bpm = 120.f;
    float phase = 0.f;
};

class EffectUniforms {
public:
    // Looks every location up in program (which need not be bound). A uniform the program does
    // not use gets -1 and is skipped when setting.
    void lookUp(GLuint program, const ParameterSet& parameters);
    void clear();

    // Set on the currently bound program, which must be the one looked up.
    void setFrameValues(const FrameValues& values) const;
    void setParameterValues(const ParameterSet& parameters) const;
    void setInput(GLint textureUnit, float maxU, float maxV) const;

private:
    GLint mTime = -1, mDeltaTime = -1, mFrame = -1, mResolution = -1, mBpm = -1, mPhase = -1;
    GLint mInputTexture = -1, mMaxUV = -1;
    std::vector<GLint> mParameters;
};

}  // namespace ffgl
