// The programs the main pass draws with: the full main program (compiled by the FFGL layer at
// instantiation) and its variants specialised to the optional steps a frame has on (MainSteps.h),
// each with the locations of every uniform a frame sets on it, looked up once after linking.
#pragma once

#include "framework/EffectUniforms.h"
#include "framework/FrameworkUniforms.h"
#include "framework/MainSteps.h"
#include "framework/SharedFields.h"
#include "gl/ProgramCache.h"
#include "gl/ScreenQuad.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fx {

// The text of one specialised variant (a fragment text like the main source, before the FFGL
// layer's preamble) and where its compile errors are reported.
struct MainVariantText {
    MainSteps steps = 0;
    std::string text;
    gl::ErrorLocator locator;
};

// One linked main program and its uniform locations. The program itself is owned elsewhere.
class MainProgram {
public:
    // Looks every location up and points the program's shared samplers at their units.
    void attach(GLuint program, MainSteps steps, const ffgl::ParameterSet& parameters);

    GLuint id() const { return mProgram; }
    // The optional steps compiled into this program.
    MainSteps steps() const { return mSteps; }
    const EffectUniforms& uniforms() const { return mUniforms; }
    // The framework's uniforms beyond the FFGL layer's.
    const FrameworkUniforms& framework() const { return mFramework; }
    // The shared fields the program reads (see SharedFields.h).
    ResourceSet sharedFieldsUsed() const { return mSharedFieldsUsed; }

private:
    GLuint mProgram = 0;
    MainSteps mSteps = 0;
    EffectUniforms mUniforms;
    FrameworkUniforms mFramework;
    ResourceSet mSharedFieldsUsed = 0;
};

// Draws each program (0 skipped) once into a 1 x 1 target, so that a driver which finishes a
// program's machine code at its first draw (Mesa's software renderer does) does it now, at
// instantiation, and not in the frame that first draws with it.
void warmUpPrograms(const gl::ScreenQuad& quad, const std::vector<GLuint>& programs);

class MainPrograms {
public:
    // Compiles a fragment text of the effect into `program` (through the process-wide cache).
    using Compile =
        std::function<bool(const std::string& text, gl::SharedProgram& program, const gl::ErrorLocator& locator)>;

    // Takes the full program, which keeps every step in `compiled`, and compiles each variant. A
    // variant that does not compile is left out: the frames it would have drawn use the full
    // program, which draws the same picture; one line names the variants left out. Runs at
    // instantiation, so no frame waits for a compile.
    void build(GLuint fullProgram, MainSteps compiled, const std::vector<MainVariantText>& variants,
               const ffgl::ParameterSet& parameters, const Compile& compile);
    void release();
    // Draws every program once (warmUpPrograms), so that the frame where a parameter first switches
    // to a variant does not wait for it.
    void warmUp(const gl::ScreenQuad& quad) const;

    // The program for a frame with `active` steps on (a subset of the compiled steps): the variant
    // with exactly those steps when it exists, otherwise the full program. Valid after build.
    const MainProgram& forSteps(MainSteps active) const;

private:
    MainProgram mFull;
    std::array<MainProgram, kMainStepSets> mVariants{};
    std::array<gl::SharedProgram, kMainStepSets> mOwned{};
};

}  // namespace fx
