/*
 * Keeps the full main program plus one slot per step set for compiled variants, and picks the
 * program a frame draws with. forSteps falls back to the full program wherever a slot is empty.
 * Before build runs, every slot, the full one included, has id 0.
 */
#include "framework/MainPrograms.h"

#include "framework/SharedFields.h"
#include "gl/Bindings.h"
#include "gl/RenderTarget.h"
#include "platform/Diagnostics.h"

#include <array>
#include <optional>

namespace fx {

void MainProgram::attach(GLuint program, MainSteps steps, const ffgl::ParameterSet& parameters) {
    mProgram = program;
    mSteps = steps;
    mUniforms.lookUp(program, parameters);
    // Also records which shared fields the program samples, so the main pass binds only those.
    mSharedFieldsUsed = assignSharedFieldUnits(program);
    mFramework.lookUp(program);
}

void MainPrograms::build(GLuint fullProgram, MainSteps compiled, const std::vector<MainVariantText>& variants,
                         const ffgl::ParameterSet& parameters, const Compile& compile) {
    // Starting from release makes a rebuild drop every old variant, so no stale program survives
    // in a slot.
    release();
    mFull.attach(fullProgram, compiled, parameters);
    std::string failed;
    for (const MainVariantText& variant : variants) {
        const MainSteps steps = variant.steps;
        // Skips out-of-range sets, sets with a step the full program lacks, and the full set
        // itself. For example, with compiled 0b011, variant 0b001 builds, while 0b101 and 0b011
        // are skipped.
        if (steps >= kMainStepSets || (steps & ~compiled) != 0 || steps == compiled) continue;
        gl::SharedProgram& program = mOwned[steps];
        if (!compile(variant.text, program, variant.locator)) {
            // Joins the failed names with semicolons, for example "inertia; 3D finish, motion
            // reveal".
            failed += failed.empty() ? "" : "; ";
            failed += describeSteps(steps);
            continue;
        }
        mVariants[steps].attach(program.id(), steps, parameters);
    }
    if (!failed.empty()) {
        platform::reportDiagnostic("the main program specialised to (" + failed +
                                   ") did not compile; those settings draw with the full main program");
    }
}

void MainPrograms::release() {
    for (gl::SharedProgram& program : mOwned) program.release();
    // Reset slots have id 0, which forSteps and warmUpPrograms treat as absent.
    mVariants.fill(MainProgram());
    mFull = MainProgram();
}

void warmUpPrograms(const gl::ScreenQuad& quad, const std::vector<GLuint>& programs) {
    gl::RenderTarget target, standIn;
    // If either texture cannot be made, nothing is drawn, and whichever was made is destroyed.
    if (!target.create(1, 1, GL_RGBA8) || !standIn.create(1, 1, GL_RGBA8)) {
        target.destroy();
        standIn.destroy();
        return;
    }
    {
        // The programs sample units they are given no texture on here: a 1 x 1 texture stands on
        // each, so none reads a missing texture or the target it draws into.
        std::array<std::optional<gl::TextureBinding>, gl::BoundState::kUnits> standIns;
        for (GLuint unit = 0; unit < standIns.size(); ++unit) standIns[unit].emplace(unit, standIn.texture());
        gl::FramebufferBinding framebuffer(target.framebuffer());
        gl::ViewportBinding viewport(0, 0, 1, 1);
        for (const GLuint program : programs) {
            if (program == 0) continue;
            gl::ProgramBinding bound(program);
            quad.draw();
        }
    }
    target.destroy();
    standIn.destroy();
}

void MainPrograms::warmUp(const gl::ScreenQuad& quad) const {
    std::vector<GLuint> programs = {mFull.id()};
    for (const MainProgram& variant : mVariants) programs.push_back(variant.id());
    warmUpPrograms(quad, programs);
}

const MainProgram& MainPrograms::forSteps(MainSteps active) const {
    // For example, active 0b010 uses variant 2 if it compiled; otherwise the full program runs and
    // tests the same parameters itself.
    if (active < kMainStepSets && mVariants[active].id() != 0) return mVariants[active];
    return mFull;
}

}  // namespace fx
