#include "framework/FieldLowPass.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

namespace fx {
namespace {
enum LowPassUniform { kSrc, kSrcScale, kDir, kSigma, kSpringLayout };
}  // namespace

bool FieldLowPass::compile() {
    if (!mProgram.compile(embedded::kScreenQuadVertex, embedded::kFieldLowpass,
                          {"src", "srcScale", "dir", "sigma", "springLayout"}))
        return false;
    mProgram.setSamplerUnits({{kSrc, 0}});
    return true;
}

void FieldLowPass::release() { mProgram.release(); }

void FieldLowPass::drawOne(const gl::ScreenQuad& quad, GLuint texture, float scaleU, float scaleV, bool springLayout,
                           const gl::RenderTarget& target, float stepU, float stepV, float sigma) const {
    gl::drawPass(quad, target, mProgram, std::array<gl::PassTexture, 1>{{{0, texture}}}, [&] {
        glUniform2f(mProgram[kSrcScale], scaleU, scaleV);
        glUniform2f(mProgram[kDir], stepU, stepV);
        glUniform1f(mProgram[kSigma], sigma);
        glUniform1f(mProgram[kSpringLayout], springLayout ? 1.f : 0.f);
    });
}

void FieldLowPass::draw(const gl::ScreenQuad& quad, const Source& source, const gl::TargetGroup<2>& targets,
                        float sigma) const {
    const gl::RenderTarget& scratch = targets[kScratch];
    const gl::RenderTarget& result = targets[kResult];
    GLuint horizontalSource = source.texture;
    float scaleU = source.scaleU, scaleV = source.scaleV;
    bool springLayout = source.springLayout;
    if (source.halved) {
        // The mean of each 2 x 2 block into the result member, which the horizontal draw then reads.
        drawOne(quad, source.texture, scaleU, scaleV, springLayout, result, 0.f, 0.f, 0.f);
        horizontalSource = result.texture();
        scaleU = scaleV = 1.f;
        springLayout = false;
    }
    // The horizontal draw steps one target texel at a time, measured in its source's uv.
    drawOne(quad, horizontalSource, scaleU, scaleV, springLayout, scratch, scaleU / static_cast<float>(scratch.width()),
            0.f, sigma);
    drawOne(quad, scratch.texture(), 1.f, 1.f, false, result, 0.f, 1.f / static_cast<float>(result.height()), sigma);
}

}  // namespace fx
