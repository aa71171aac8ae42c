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

    // The program the frame's per-frame and parameter uniforms went to (FXBase::programForFrame).
    const MainProgram& main = state.mainPrograms.forSteps(state.frameSteps);
    gl::ProgramBinding program(main.id());
    gl::PassTextureBindings<kResourceCount> bound(shared.passTextures(main.sharedFieldsUsed()));
    main.uniforms().setInput(static_cast<GLint>(describe(Resource::FrameInput).shared.unit), run.frame.maxU,
                             run.frame.maxV);
    main.framework().set(values);

    MainPassHooks& hooks = *state.hooks;
    if (state.switches.brand) hooks.brandUniforms(main.id());
    hooks.beforeMainDraw();
    run.frame.quad->draw();
    hooks.afterMainDraw();
    if (state.switches.brand) hooks.afterBrandDraw();
    if (offscreen != nullptr) run.frame.resources.publish(run.planned.writes, offscreen->texture());
}

}  // namespace fx
