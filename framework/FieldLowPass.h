// A separable Gaussian low-pass into a field-sized pair of targets: a horizontal draw into the
// scratch member, then a vertical one into the result member. Used where a field must be smooth on
// the scale of the picture rather than of its texels (the spring displacement, the wide reveal).
#pragma once

#include "gl/PassProgram.h"
#include "gl/ScreenQuad.h"
#include "gl/TargetGroup.h"

#include <vector>

namespace fx {

namespace field_low_pass {

// The result member and the scratch member of the targets.
constexpr std::size_t kResult = 0, kScratch = 1;

// The low-pass program's uniforms, in the order its pass records name them; its source is read
// on unit 0.
const std::vector<const char*>& uniformNames();

struct Source {
    GLuint texture = 0;
    float scaleU = 1.f, scaleV = 1.f;  // the target's uv to the source's uv (maxUV for a host-laid-out one)
    bool springLayout = false;         // low-pass the ba channels (the spring displacement) into rg
    // The targets are half the source's size each way: each target texel first takes the mean of
    // the four source texels under it, so the low-pass counts every source texel.
    bool halved = false;
};

// Low-passes `source` into targets[kResult] (targets[kScratch] is overwritten) with a Gaussian of
// `sigma` target texels in both directions, drawing with `program` (the low-pass program, its
// uniforms as uniformNames()). Both members must exist at the same size.
void draw(const gl::ScreenQuad& quad, const gl::PassProgram& program, const Source& source,
          const gl::TargetGroup<2>& targets, float sigma);

}  // namespace field_low_pass

}  // namespace fx
