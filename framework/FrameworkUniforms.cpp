/*
 * Caches where the framework's ten uniforms sit on one program, and writes only the values a pass
 * supplies that the program also declares. lookUp must run on a linked program before set is
 * called. set must run with that program bound, because glUniform writes to the current program.
 */
#include "framework/FrameworkUniforms.h"

namespace fx {

void FrameworkUniforms::lookUp(GLuint program) {
    // The order must match the Name enum, since each name's index is its enum value.
    static constexpr const char* kNames[kNameCount] = {"fieldTexel", "beatClock",  "resolution", "fxInertiaPre",
                                                       "preTexel",   "stateTexel", "stateDt",    "stateIter",
                                                       "echoAge",    "echoCount"};
    // glGetUniformLocation gives -1 for a name the program does not declare or has optimised away,
    // and set then skips that name.
    for (std::size_t i = 0; i < kNameCount; ++i) mLocations[i] = glGetUniformLocation(program, kNames[i]);
}

void FrameworkUniforms::set(const FrameworkUniformValues& v) const {
    auto at = [this](Name name) { return mLocations[name]; };
    // Texel size from a pixel count: 512 gives 0.001953125.
    auto texel = [](int size) { return 1.f / static_cast<float>(size); };
    if (at(kFieldTexel) >= 0) glUniform2f(at(kFieldTexel), v.fieldTexel[0], v.fieldTexel[1]);
    if (at(kBeatClock) >= 0) glUniform1f(at(kBeatClock), v.beatClock);
    if (v.resolution && at(kResolution) >= 0)
        glUniform2f(at(kResolution), static_cast<float>(v.resolution->width), static_cast<float>(v.resolution->height));
    if (v.inertiaField && at(kInertiaPre) >= 0) glUniform1f(at(kInertiaPre), *v.inertiaField);
    if (v.pre && at(kPreTexel) >= 0) glUniform2f(at(kPreTexel), texel(v.pre->width), texel(v.pre->height));
    if (v.state) {
        if (at(kStateTexel) >= 0) glUniform2f(at(kStateTexel), texel(v.state->width), texel(v.state->height));
        if (at(kStateDt) >= 0) glUniform1f(at(kStateDt), v.stateDt);
    }
    if (v.stateIteration && at(kStateIter) >= 0) glUniform1i(at(kStateIter), *v.stateIteration);
    if (v.echoAge) {
        const std::array<float, 4>& age = *v.echoAge;
        if (at(kEchoAge) >= 0) glUniform4f(at(kEchoAge), age[0], age[1], age[2], age[3]);
        if (at(kEchoCount) >= 0) glUniform1i(at(kEchoCount), v.echoCount);
    }
}

}  // namespace fx
