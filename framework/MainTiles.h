// The main pass drawn in tiles. An effect whose body bounds where its main program draws anything
// but transparent black (fxMainTileBound) has the main program draw only the tiles of its target
// that the bound marks, and a one-line program write transparent black on the rest: on a software
// renderer a pixel costs its whole program whatever branches it takes, and most of a performer's
// frame is empty. Frames whose steps can paint over a transparent result are drawn whole
// (mainTilesAllowed, FramePlan.h).
#pragma once

#include "framework/EffectPassProgram.h"
#include "framework/FrameContext.h"
#include "framework/MainPrograms.h"
#include "framework/SharedFields.h"
#include "framework/TileBound.h"
#include "framework/TiledDraw.h"
#include "gl/ProgramCache.h"
#include "gl/TargetGroup.h"

#include <array>

namespace fx {

// The longest shift of the point the body reads for a pixel that the generic main's inertia step
// applies, per unit of Inertia, in picture uv (its clamp of the low-passed displacement).
constexpr float kMainShiftPerInertia = 0.02f;

class MainTiles {
public:
    // At instantiation, each after linking: the program of the body's fxMainTileBound, the main
    // program for `steps` compiled with the tile vertex stage, and the program for the tiles left out.
    void adoptBound(gl::SharedProgram&& program, const ffgl::ParameterSet& parameters);
    void adoptMain(MainSteps steps, gl::SharedProgram&& program, const ffgl::ParameterSet& parameters);
    bool buildClear();
    void release();
    // Draws each program once (warmUpPrograms).
    void warmUp(const gl::ScreenQuad& quad) const;

    // The tiled main program for a frame with `active` steps; nullptr when there is none.
    const MainProgram* program(MainSteps active) const;

    // Draws the bound for a main target of `targetSize` into its own target, one texel per tile
    // (tileGrid); `shift` widens each tile's rectangle by the inertia step's longest shift.
    // `preTiles` (bound on `preTilesUnit` meanwhile) is the pre pass's tile bound of the frame.
    void runBound(const FrameContext& frame, Size targetSize, Size resolution, float shift,
                  const SharedFieldTextures& shared, const FrameworkUniformValues& values, GLuint preTiles,
                  unsigned preTilesUnit);
    bool boundReady() const { return mBound.ready(); }
    GLuint boundTexture() const { return mBound.texture(); }

    // Draws transparent black on the tiles of a target of `size` that `tiles` (bound on `unit`
    // meanwhile) does not mark, with the clear program.
    void drawCleared(const gl::ScreenQuad& quad, Size size, GLuint tiles, unsigned unit) const;
    // With `main` (from program()) bound and its uniforms set: draws the marked tiles with it.
    void drawMarked(const gl::ScreenQuad& quad, const MainProgram& main, Size size, GLuint tiles, unsigned unit) const;

private:
    TileBound mBound;
    GLint mBoundShift = -1;     // the bound program's fxMainTileShift
    GLint mBoundPreTiles = -1;  // the bound program's fxPreTiles

    std::array<MainProgram, kMainStepSets> mMain{};
    std::array<gl::SharedProgram, kMainStepSets> mOwned{};
    std::array<TileUniforms, kMainStepSets> mMainTileUniforms{};

    gl::SharedProgram mClear;
    TileUniforms mClearTileUniforms;
};

}  // namespace fx
