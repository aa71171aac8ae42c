/*
 * Owns the programs of the tiled main pass: the tile bound program, a tiled main variant per step
 * set, and a clear program. drawCleared blanks the tiles left out, and drawMarked draws the
 * variant on the marked ones. program() offers a variant only when both it and the clear program
 * exist.
 */
#include "framework/MainTiles.h"

#include "framework/shaders/ShaderTexts.h"
#include "gl/Bindings.h"

#include <string>
#include <vector>

namespace fx {

void MainTiles::adoptBound(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters) {
    mBound.adopt(std::move(program), parameters, "fxMainTileUV");
    // Either location may be -1 when the bound program does not use it, and GL ignores glUniform
    // calls on -1.
    mBoundShift = glGetUniformLocation(mBound.program().id(), "fxMainTileShift");
    mBoundPreTiles = glGetUniformLocation(mBound.program().id(), "fxPreTiles");
}

void MainTiles::adoptMain(MainSteps steps, gl::SharedProgram&& program, const ffgl::ParameterSet& parameters) {
    // An out-of-range step set is ignored and leaves the slot untouched.
    if (steps >= kMainStepSets) return;
    mOwned[steps] = std::move(program);
    mMain[steps].attach(mOwned[steps].id(), steps, parameters);
    // The tile uniforms are looked up for each variant, since drawMarked picks them by the
    // program's steps.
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
    std::vector<GLuint> programs = {mBound.program().id(), mClear.id()};
    for (const MainProgram& main : mMain) programs.push_back(main.id());
    warmUpPrograms(quad, programs);
}

const MainProgram* MainTiles::program(MainSteps active) const {
    // Without the clear program the tiles left out could not be blanked, so no tiled draw is
    // offered.
    if (active >= kMainStepSets || mMain[active].id() == 0 || !mClear) return nullptr;
    return &mMain[active];
}

void MainTiles::runBound(const FrameContext& frame, Size targetSize, Size resolution, float shift,
                         const SharedFieldTextures& shared, const FrameworkUniformValues& values, GLuint preTiles,
                         unsigned preTilesUnit) {
    // The pre tiles texture stays bound on its unit for the whole bound run.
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
