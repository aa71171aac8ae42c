#include "framework/MainTiles.h"

#include "framework/FramePlan.h"
#include "framework/shaders/ShaderTexts.h"
#include "gl/Bindings.h"
#include "gl/PassDraw.h"
#include "gl/RenderTarget.h"

namespace fx {

void MainTiles::adoptBound(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters) {
    mBound.adopt(std::move(program), parameters, "fxMainTileUV");
    mBoundShift = glGetUniformLocation(mBound.program().id(), "fxMainTileShift");
    mBoundPreTiles = glGetUniformLocation(mBound.program().id(), "fxPreTiles");
}

void MainTiles::adoptMain(MainSteps steps, gl::SharedProgram&& program, const ffgl::ParameterSet& parameters) {
    if (steps >= kMainStepSets) return;
    mOwned[steps] = std::move(program);
    mMain[steps].attach(mOwned[steps].id(), steps, parameters);
    mMainTileUniforms[steps].lookUp(mOwned[steps].id());
}

bool MainTiles::buildClear() {
    gl::ProgramSources sources;
    sources.vertex = std::string(embedded::kTilesVertex);
    sources.fragment = std::string(embedded::kTilesClear);
    if (!mClear.compile(sources)) return false;
    mClearTileUniforms.lookUp(mClear.id());
    return true;
}

void MainTiles::release() {
    mBound.release();
    for (gl::SharedProgram& program : mOwned) program.release();
    mMain.fill(MainProgram());
    mClear.release();
}

void MainTiles::warmUp(const gl::ScreenQuad& quad) const {
    gl::RenderTarget target;
    if (!target.create(1, 1, GL_RGBA8)) return;
    {
        gl::FramebufferBinding framebuffer(target.framebuffer());
        gl::ViewportBinding viewport(0, 0, 1, 1);
        auto draw = [&quad](GLuint program) {
            if (program == 0) return;
            gl::ProgramBinding bound(program);
            quad.draw();
        };
        draw(mBound.program().id());
        draw(mClear.id());
        for (const MainProgram& main : mMain) draw(main.id());
    }
    target.destroy();
}

const MainProgram* MainTiles::program(MainSteps active) const {
    if (active >= kMainStepSets || mMain[active].id() == 0 || !mClear) return nullptr;
    return &mMain[active];
}

void MainTiles::runBound(const FrameContext& frame, Size targetSize, Size resolution, float shift,
                         const SharedFieldTextures& shared, const FrameworkUniformValues& values, GLuint preTiles,
                         unsigned preTilesUnit) {
    gl::TextureBinding preTileTexture(preTilesUnit, preTiles);
    mBound.run(frame, targetSize, resolution, shared, values, [&] {
        glUniform1f(mBoundShift, shift);
        glUniform1i(mBoundPreTiles, static_cast<GLint>(preTilesUnit));
    });
}

void MainTiles::drawCleared(const gl::ScreenQuad& quad, Size size, GLuint tiles, unsigned unit) const {
    gl::ProgramBinding clear(mClear.id());
    drawTiles(quad, mClearTileUniforms, size, tiles, unit, true);
}

void MainTiles::drawMarked(const gl::ScreenQuad& quad, const MainProgram& main, Size size, GLuint tiles,
                           unsigned unit) const {
    drawTiles(quad, mMainTileUniforms[main.steps()], size, tiles, unit, false);
}

}  // namespace fx
