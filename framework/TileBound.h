// A tile bound: an effect program drawn into its own RGBA8 target with one texel per tile of
// another target (tileGrid), above 0.5 where that tile is to be drawn. The program finds its tile's
// rectangle from gl_FragCoord and its one-tile-in-uv uniform. The pre pass and the main pass each
// keep one.
#pragma once

#include "framework/EffectPassProgram.h"
#include "framework/FrameContext.h"
#include "framework/FramePlan.h"
#include "framework/SharedFields.h"
#include "framework/TiledDraw.h"
#include "gl/Bindings.h"
#include "gl/PassDraw.h"
#include "gl/TargetGroup.h"

#include <utility>

namespace fx {

class TileBound {
public:
    // After linking: the program and the name of its one-tile-in-uv uniform.
    void adopt(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters, const char* tileUVUniform);
    const EffectPassProgram& program() const { return mProgram; }
    void release();

    // Draws the bound for a target of `targetSize`, the program reading `shared` and the framework's
    // `values`; `setMore` sets the program's own uniforms (it is bound then).
    template <typename SetMore>
    void run(const FrameContext& frame, Size targetSize, Size resolution, const SharedFieldTextures& shared,
             const FrameworkUniformValues& values, SetMore&& setMore) {
        const Size grid = tileGrid(targetSize);
        if (!mProgram || mTarget.ensure(grid, GL_RGBA8) == gl::Ensured::Failed) return;
        gl::FramebufferBinding framebuffer(mTarget[0].framebuffer());
        gl::ViewportBinding viewport(0, 0, grid.width, grid.height);
        gl::ProgramBinding bound(mProgram.id());
        gl::PassTextureBindings<kResourceCount> textures(shared.passTextures(mProgram.sharedFieldsUsed()));
        mProgram.setUniforms(frame, resolution, values);
        setTileUV(mTileUV, targetSize);
        std::forward<SetMore>(setMore)();
        frame.quad->draw();
    }
    bool ready() const { return mTarget.ready(); }
    GLuint texture() const { return mTarget[0].texture(); }

private:
    EffectPassProgram mProgram;
    gl::TargetGroup<1> mTarget;
    GLint mTileUV = -1;
};

}  // namespace fx
