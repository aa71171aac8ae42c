// A separable Gaussian low-pass into a field-sized pair of targets: a horizontal draw into the
// scratch member, then a vertical one into the result member. Used where a field must be smooth on
// the scale of the picture rather than of its texels (the spring displacement, the wide reveal).
#pragma once

#include "gl/PassProgram.h"
#include "gl/ScreenQuad.h"
#include "gl/TargetGroup.h"

namespace fx {

class FieldLowPass {
public:
    // The result member and the scratch member of the targets handed to draw().
    static constexpr std::size_t kResult = 0, kScratch = 1;

    bool compile();
    void release();
    explicit operator bool() const { return static_cast<bool>(mProgram); }

    struct Source {
        GLuint texture = 0;
        float scaleU = 1.f, scaleV = 1.f;  // the target's uv to the source's uv (maxUV for a host-laid-out one)
        bool springLayout = false;         // low-pass the ba channels (the spring displacement) into rg
        // The targets are half the source's size each way: each target texel first takes the mean of
        // the four source texels under it, so the low-pass counts every source texel.
        bool halved = false;
    };

    // Low-passes `source` into targets[kResult] (targets[kScratch] is overwritten) with a Gaussian of
    // `sigma` target texels in both directions. Both members must exist at the same size.
    void draw(const gl::ScreenQuad& quad, const Source& source, const gl::TargetGroup<2>& targets, float sigma) const;

private:
    // One draw: `sigma` > 0 low-passes along (stepU, stepV), 0 resamples.
    void drawOne(const gl::ScreenQuad& quad, GLuint texture, float scaleU, float scaleV, bool springLayout,
                 const gl::RenderTarget& target, float stepU, float stepV, float sigma) const;

    gl::PassProgram mProgram;
};

}  // namespace fx
