#include "framework/ScaledOutput.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/PassDraw.h"
#include "gl/shaders/ShaderTexts.h"

namespace fx {

const gl::RenderTarget* ScaledOutput::prepare(Size render) {
    // Compiled on first need; a failure is not retried until clean-up.
    if (!mBlit && !mBlitFailed) {
        mBlitFailed = !mBlit.compile(embedded::kScreenQuadVertex, embedded::kBlit, {"src"});
        if (!mBlitFailed) mBlit.setSamplerUnits({{0, 0}});
    }
    if (!mBlit || !mTarget.acquire(render.width, render.height)) return nullptr;
    mTarget.target()->clear();
    return mTarget.target();
}

void ScaledOutput::blit(const gl::ScreenQuad& quad) const {
    const gl::RenderTarget* target = mTarget.target();
    if (target == nullptr || !mBlit) return;
    gl::ScopedProgram bound(mBlit.id());
    gl::ScopedPassTextures<1> texture(std::array<gl::PassTexture, 1>{{{0, target->texture()}}});
    quad.draw();
}

void ScaledOutput::release() {
    mBlit.release();
    mBlitFailed = false;
    mTarget.release();
}

}  // namespace fx
