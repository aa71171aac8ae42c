/*
 * Runs the main pass. The planned write chooses the destination: the debris input, the scaled
 * output or the host framebuffer. When a tiled variant exists for this frame's steps, the pass
 * draws in tiles; otherwise it draws the step variant over the full target. The effect's hooks run
 * around the draw. An offscreen result is published under the planned resource.
 */
#include "framework/MainPass.h"

#include "gl/Bindings.h"
#include "gl/HostStateGuard.h"

#include <optional>

namespace fx {

void bindHostFramebuffer() {
    if (gl::HostStateGuard* guard = gl::HostStateGuard::active()) guard->bindHostFramebuffer();
}

void drawMain(PassRun& run, FrameworkUniformValues values, const SharedFieldTextures& shared) {
    FrameworkState& state = run.state;
    const gl::RenderTarget* offscreen = nullptr;
    // The two checks exclude each other. Any other planned write leaves offscreen null, so the
    // pass draws into the host framebuffer.
    if (run.planned.writes == Resource::DebrisInput) offscreen = state.debris.inputTarget();
    if (run.planned.writes == Resource::ScaledMain) offscreen = state.scaledOutput.target();
    std::optional<gl::FramebufferBinding> framebuffer;
    std::optional<gl::ViewportBinding> viewport;
    if (offscreen != nullptr) {
        framebuffer.emplace(offscreen->framebuffer());
        viewport.emplace(0, 0, offscreen->width(), offscreen->height());
        values.resolution = run.plan.render;
    } else {
        bindHostFramebuffer();
    }

    // In tiles when this frame has a tile bound: the tiles it leaves out first, transparent black.
    const FrameResources& resources = run.frame.resources;
    const MainProgram* tiled =
        resources.present(Resource::MainTileBound) ? state.mainTiles.program(state.frameSteps) : nullptr;
    // The tile bound texture is only passed on when a tiled program exists; the 0 used otherwise
    // is never bound.
    const GLuint tiles = tiled != nullptr ? resources.texture(Resource::MainTileBound) : 0;
    const unsigned tilesUnit = run.record.reads.front().unit;
    const Size size = run.planned.target;
    if (tiled != nullptr) state.mainTiles.drawCleared(*run.frame.quad, size, tiles, tilesUnit);
    state.mainDrawnInTiles = tiled != nullptr;

    // The main program for this frame's steps, or its tiled twin.
    const MainProgram& main = tiled != nullptr ? *tiled : state.mainPrograms.forSteps(state.frameSteps);
    gl::ProgramBinding program(main.id());
    // Binds only the shared field textures this program reads, held for the rest of the call.
    gl::PassTextureBindings<kResourceCount> bound(shared.passTextures(main.sharedFieldsUsed()));
    main.uniforms().setFrameValues(run.frame.frameValues);
    main.uniforms().setParameterValues(*run.frame.parameters);
    main.uniforms().setInput(static_cast<GLint>(describe(Resource::FrameInput).shared.unit), run.frame.maxU,
                             run.frame.maxV);
    main.framework().set(values);

    MainPassHooks& hooks = *state.hooks;
    // The brand uniforms are set after the framework's, so the hook can override them.
    // afterBrandDraw runs last, after afterMainDraw.
    if (state.switches.brand) hooks.brandUniforms(main.id());
    hooks.beforeMainDraw();
    if (tiled != nullptr) {
        state.mainTiles.drawMarked(*run.frame.quad, main, size, tiles, tilesUnit);
    } else {
        run.frame.quad->draw();
    }
    hooks.afterMainDraw();
    if (state.switches.brand) hooks.afterBrandDraw();
    // Publishing after the hooks means the texture is offered only once the draw and any hook
    // drawing are done. A draw into the host framebuffer publishes nothing.
    if (offscreen != nullptr) run.frame.resources.publish(run.planned.writes, offscreen->texture());
}

}  // namespace fx
