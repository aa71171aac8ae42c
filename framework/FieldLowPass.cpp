#include "framework/FieldLowPass.h"

#include "ShaderTexts.h"
#include "framework/gl/PassDraw.h"

namespace fx {
namespace {
enum LowPassUniform { kSrc, kSrcScale, kDir, kSigma, kSpringLayout };
}  // namespace

bool FieldLowPass::compile() {
    if (!mProgram.compile(embedded::kFrameworkVertex, embedded::kFieldLowpass,
                          {"src", "srcScale", "dir", "sigma", "springLayout"}))
        return false;
    mProgram.setSamplerUnits({{kSrc, 0}});
    return true;
}

void FieldLowPass::release() { mProgram.release(); }

void FieldLowPass::draw(const gl::ScreenQuad& quad, const Source& source, const TargetGroup<2>& targets,
                        float sigma) const {
    const gl::RenderTarget& scratch = targets[kScratch];
    const gl::RenderTarget& result = targets[kResult];
    // The horizontal draw steps one target texel at a time, measured in the source's uv.
    const float stepU = source.scaleU / static_cast<float>(scratch.width());
    gl::drawPass(quad, scratch, mProgram, std::array<gl::PassTexture, 1>{{{0, source.texture}}}, [&] {
        glUniform2f(mProgram[kSrcScale], source.scaleU, source.scaleV);
        glUniform2f(mProgram[kDir], stepU, 0.f);
        glUniform1f(mProgram[kSigma], sigma);
        glUniform1f(mProgram[kSpringLayout], source.springLayout ? 1.f : 0.f);
    });
    gl::drawPass(quad, result, mProgram, std::array<gl::PassTexture, 1>{{{0, scratch.texture()}}}, [&] {
        glUniform2f(mProgram[kSrcScale], 1.f, 1.f);
        glUniform2f(mProgram[kDir], 0.f, 1.f / static_cast<float>(result.height()));
        glUniform1f(mProgram[kSigma], sigma);
        glUniform1f(mProgram[kSpringLayout], 0.f);
    });
}

}  // namespace fx
