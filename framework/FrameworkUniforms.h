// The framework's uniforms on the effect's programs (main, pre and state): one list of names, looked
// up once after linking, and one function that sets the values a pass has.
#pragma once

#include "gl/GlApi.h"
#include "gl/Size.h"

#include <array>
#include <optional>

namespace fx {

// What one draw of an effect program sets; a value left empty is not set.
struct FrameworkUniformValues {
    std::array<float, 2> fieldTexel{};
    float beatClock = 0.f;
    std::optional<gl::Size> resolution;  // overrides the FFGL layer's when the pass draws offscreen
    std::optional<float> inertiaField;   // 1 when the inertia field was made this frame
    std::optional<gl::Size> pre;         // the pre target's size (preTexel)
    std::optional<gl::Size> state;       // the state target's size (stateTexel) ...
    float stateDt = 1.f / 60.f;          // ... and its interval
    std::optional<int> stateIteration;
    std::optional<std::array<float, 4>> echoAge;  // newest first, seconds
    int echoCount = 0;
};

class FrameworkUniforms {
public:
    void lookUp(GLuint program);
    // With the program bound.
    void set(const FrameworkUniformValues& values) const;

private:
    enum Name {
        kFieldTexel,
        kBeatClock,
        kResolution,
        kInertiaPre,
        kPreTexel,
        kStateTexel,
        kStateDt,
        kStateIter,
        kEchoAge,
        kEchoCount,
        kNameCount
    };
    std::array<GLint, kNameCount> mLocations{};
};

}  // namespace fx
