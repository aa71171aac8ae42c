// Nimbra's main pass drawn by the variant of its main program specialised to the steps the frame
// has on, in-process as a host drives it, against an instance that can only draw with the full
// main program (every variant's compile refused): the same picture to the bit at settings that
// switch each step on and off, a new variant on a parameter change without any GL object made or
// program compiled, and a variant that does not compile replaced by the full program.
#include "effects/nimbra/Nimbra.h"
#include "gl/ProgramCache.h"
#include "pipeline/PipelineFixture.h"
#include "platform/Diagnostics.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ffgl::kSuccess;
using ffglhost::FloatImage;
using fx::MainSteps;

constexpr int kWidth = 64;
constexpr int kHeight = 36;

// A variant states its steps right after the feature defines (the full program's generic main has
// defines of the same names further down, as fallbacks).
bool isVariant(const gl::ProgramSources& sources) {
    return sources.fragment.find("#define FX_BRAND 0\n#define FX_STEP_INERTIA ") != std::string::npos;
}
bool refuseVariants(const gl::ProgramSources& sources) { return !isVariant(sources); }
bool refuseVariantsWithout3D(const gl::ProgramSources& sources) {
    return sources.fragment.find("#define FX_STEP_3D 0\n") == std::string::npos;
}

std::vector<std::string>& diagnostics() {
    static std::vector<std::string> lines;
    return lines;
}
void collectDiagnostic(const char* line) { diagnostics().push_back(line); }

using qivtest::set;

struct Setting {
    const char* name;
    float studio3D, motionMode, motion, inertia;
    MainSteps drawn;  // the steps of the program that draws it
};

void apply(fx::FXBase& effect, const Setting& s) {
    set(effect, "Studio_3D", s.studio3D);
    set(effect, "Motion_Mode", s.motionMode);
    set(effect, "Motion", s.motion);
    set(effect, "Inertia", s.inertia);
}

// In this order, so that every step switches on and off between neighbours.
const Setting kSettings[] = {
    {"defaults: inertia only", 0.f, 0.f, 1.f, 1.f, fx::kStepInertia},
    {"Inertia 0: no step", 0.f, 0.f, 1.f, 0.f, 0},
    {"Studio_3D 1", 1.f, 0.f, 1.f, 0.f, fx::kStep3D},
    {"Studio_3D 0.5 and Inertia 2", 0.5f, 0.f, 1.f, 2.f, fx::kStepInertia | fx::kStep3D},
    {"Studio_3D exactly 0.001 is off", 0.001f, 0.f, 1.f, 2.f, fx::kStepInertia},
    {"motion reveal", 0.f, 1.f, 1.f, 0.f, fx::kStepReveal},
    {"motion reveal and inertia", 0.f, 1.f, 0.6f, 1.f, fx::kStepInertia | fx::kStepReveal},
    {"motion reveal with Motion 0 is off", 0.f, 1.f, 0.f, 1.f, fx::kStepInertia},
    {"motion reveal and the 3D finish", 0.7f, 1.f, 1.f, 0.f, fx::kStep3D | fx::kStepReveal},
    {"every step: the full program", 1.f, 1.f, 1.f, 1.5f, fx::kEveryMainStep},
    {"back to no step", 0.f, 0.f, 1.f, 0.f, 0},
};

class MainVariantsGLTest : public qivtest::PipelineFixture {
protected:
    void TearDown() override {
        platform::setDiagnosticSink(nullptr);
        qivtest::PipelineFixture::TearDown();
    }

    nimbra::Nimbra& start() { return startEffect<nimbra::Nimbra>(kWidth, kHeight); }

    void upload(int frameIndex) {
        qivtest::PipelineFixture::upload(ffglhost::renderDancer(kWidth, kHeight, frameIndex, 30.0));
    }

    FloatImage frame(fx::FXBase& effect, double now) { return renderFrame(effect, now); }
};

bool sameBits(const FloatImage& a, const FloatImage& b) {
    return a.rgba.size() == b.rgba.size() &&
           std::memcmp(a.rgba.data(), b.rgba.data(), a.rgba.size() * sizeof(float)) == 0;
}

TEST_F(MainVariantsGLTest, EverySettingDrawsTheFullProgramsPictureToTheBit) {
    nimbra::Nimbra& specialised = start();
    gl::setCompileFilter(refuseVariants);
    nimbra::Nimbra& full = start();
    gl::setCompileFilter(nullptr);

    int frameIndex = 0;
    auto both = [&](const Setting& s, FloatImage& a, FloatImage& b) {
        apply(specialised, s);
        apply(full, s);
        upload(frameIndex);
        const double now = 1.0 + frameIndex / 32.0;  // binary fractions: the same clock in both
        ++frameIndex;
        a = frame(specialised, now);
        b = frame(full, now);
    };

    FloatImage a, b;
    for (int i = 0; i < 3; ++i) both(kSettings[0], a, b);  // past every warm-up, the dancer moving
    for (const Setting& s : kSettings) {
        both(s, a, b);
        EXPECT_EQ(specialised.mainStepsDrawn(), s.drawn) << s.name;
        EXPECT_EQ(full.mainStepsDrawn(), fx::kEveryMainStep) << s.name;
        EXPECT_TRUE(sameBits(a, b)) << s.name;
        float lit = 0.f;
        for (float v : a.rgba) lit = std::max(lit, v);
        EXPECT_GT(lit, 0.1f) << s.name << ": the picture must show something to compare";
    }

    // Every variant has drawn now: changing the setting again makes no GL object and compiles
    // nothing.
    const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
    const unsigned long compiled = gl::programsCompiled();
    for (const Setting& s : kSettings) {
        apply(specialised, s);
        upload(frameIndex);
        frame(specialised, 1.0 + frameIndex++ / 32.0);
        EXPECT_EQ(specialised.mainStepsDrawn(), s.drawn) << s.name;
    }
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before));
    EXPECT_EQ(gl::programsCompiled(), compiled);
}

// Instantiation draws the full main program, every variant and the programs of the main pass in
// tiles (its tile bound, its clear and the tiled main programs for no step and for inertia) once (a
// quad, two triangles each), so that a driver that finishes a program at its first draw does it then and not in the frame
// where a parameter first selects the variant. Counted as the primitives GL generated during the
// instantiation; the programs themselves may already be in the process's cache, the draws are not.
TEST_F(MainVariantsGLTest, InstantiationDrawsEveryMainProgramOnce) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    nimbra::Nimbra& effect = start();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    const std::size_t variants = effect.mainVariantSources().size();
    EXPECT_EQ(variants, 7u) << "every smaller set of Nimbra's three steps";
    constexpr unsigned kTiledPrograms = 4;
    EXPECT_EQ(primitives, 2u * (1u + variants + kTiledPrograms));
}

TEST_F(MainVariantsGLTest, AVariantThatDoesNotCompileLeavesItsSettingsToTheFullProgram) {
    diagnostics().clear();
    platform::setDiagnosticSink(collectDiagnostic);
    gl::setCompileFilter(refuseVariantsWithout3D);
    nimbra::Nimbra& effect = start();
    gl::setCompileFilter(nullptr);
    // The four variants without the 3D finish were refused; one line says so. (So were the tiled
    // main programs, which have no 3D finish either: one more line says the main pass is drawn whole.)
    const auto said = std::count_if(diagnostics().begin(), diagnostics().end(), [](const std::string& line) {
        return line.find("specialised to") != std::string::npos;
    });
    EXPECT_EQ(said, 1);
    for (const std::string& line : diagnostics()) {
        if (line.find("specialised to") == std::string::npos) continue;
        EXPECT_NE(line.find("(no optional step; inertia; motion reveal; inertia, motion reveal)"), std::string::npos)
            << line;
    }

    const unsigned long compiled = gl::programsCompiled();
    const std::size_t lines = diagnostics().size();
    struct Case {
        const char* name;
        float studio3D, inertia;
        MainSteps drawn;
    };
    const Case cases[] = {
        {"inertia only: its variant is missing", 0.f, 1.f, fx::kEveryMainStep},
        {"3D finish only: its variant is there", 1.f, 0.f, fx::kStep3D},
        {"no step: its variant is missing", 0.f, 0.f, fx::kEveryMainStep},
        {"inertia and 3D finish: their variant is there", 1.f, 1.f, fx::kStepInertia | fx::kStep3D},
    };
    int frameIndex = 0;
    for (const Case& c : cases) {
        set(effect, "Studio_3D", c.studio3D);
        set(effect, "Inertia", c.inertia);
        upload(frameIndex);
        frame(effect, 1.0 + frameIndex++ / 32.0);
        EXPECT_EQ(effect.mainStepsDrawn(), c.drawn) << c.name;
    }
    EXPECT_EQ(gl::programsCompiled(), compiled) << "a refused variant is not tried again";
    EXPECT_EQ(diagnostics().size(), lines) << "nothing more to say while drawing";
    platform::setDiagnosticSink(nullptr);
}

}  // namespace
