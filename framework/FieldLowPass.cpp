#include "framework/FieldLowPass.h"

#include "gl/PassDraw.h"

namespace fx::field_low_pass {
namespace {
enum LowPassUniform { kSrc, kSrcScale, kDir, kSigma, kSpringLayout };

// One draw: `sigma` > 0 low-passes along (stepU, stepV), 0 resamples.
void drawOne(const gl::ScreenQuad& quad, const gl::PassProgram& program, GLuint texture, float scaleU, float scaleV,
             bool springLayout, const gl::RenderTarget& target, float stepU, float stepV, float sigma) {
    gl::drawPass(quad, target, program, std::array<gl::PassTexture, 1>{{{0, texture}}}, [&] {
        glUniform2f(program[kSrcScale], scaleU, scaleV);
        glUniform2f(program[kDir], stepU, stepV);
        glUniform1f(program[kSigma], sigma);
        glUniform1f(program[kSpringLayout], springLayout ? 1.f : 0.f);
    });
}
}  // namespace

const std::vector<const char*>& uniformNames() {
    static const std::vector<const char*> kNames = {"src", "srcScale", "dir", "sigma", "springLayout"};
    return kNames;
}

void draw(const gl::ScreenQuad& quad, const gl::PassProgram& program, const Source& source,
          const gl::TargetGroup<2>& targets, float sigma) {
    const gl::RenderTarget& scratch = targets[kScratch];
    const gl::RenderTarget& result = targets[kResult];
    GLuint horizontalSource = source.texture;
    float scaleU = source.scaleU, scaleV = source.scaleV;
    bool springLayout = source.springLayout;
    if (source.halved) {
        // The mean of each 2 x 2 block into the result member, which the horizontal draw then reads.
        drawOne(quad, program, source.texture, scaleU, scaleV, springLayout, result, 0.f, 0.f, 0.f);
        horizontalSource = result.texture();
        scaleU = scaleV = 1.f;
        springLayout = false;
    }
    // The horizontal draw steps one target texel at a time, measured in its source's uv.
    drawOne(quad, program, horizontalSource, scaleU, scaleV, springLayout, scratch,
            scaleU / static_cast<float>(scratch.width()), 0.f, sigma);
    drawOne(quad, program, scratch.texture(), 1.f, 1.f, false, result, 0.f, 1.f / static_cast<float>(result.height()),
            sigma);
}

}  // namespace fx::field_low_pass
