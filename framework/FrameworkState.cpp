/*
 * Frees every GL object an effect instance keeps between frames and resets its per-frame
 * bookkeeping.
 */
#include "framework/FrameworkState.h"

#include "framework/PassTimes.h"

namespace fx {

void FrameworkState::release() {
    programs.release();
    targets.releaseAll();
    physicsOutputs.destroy();
    scaledOutput.release();
    debris.release();
    echo.release();
    state.release();
    pre.release();
    neutralField.destroy();
    fullReveal.destroy();
    mainPrograms.release();
    mainTiles.release();
    fieldMaxPyramid.destroy();
    frameSteps = 0;
    mainDrawnInTiles = false;
    ranLastFrame.fill(false);
    // Back to -1, the same value a newly made FrameworkState starts with.
    lastFrameTime = -1.0;
}

}  // namespace fx
