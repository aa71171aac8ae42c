// Every source the framework assembles, as the plugin hands it to the driver, must compile and link
// on Mesa with the effect vertex stage (the reference compiler checks the same sources in
// tests/glslang/). Also: a body without main fails in the generic main, and the test effect
// initialises through the plugin's own path.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "framework/shaders/ShaderTexts.h"
#include "shader/AssembledSources.h"
#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

using qivtest::AssembledEffectOptions;
using qivtest::AssembledTestEffect;

class AssembledSourcesGLTest : public qivtest::GlTest {};

TEST_F(AssembledSourcesGLTest, EveryAssembledSourceLinksOnThisDriverWithTheEffectVertexStage) {
    for (const qivtest::CompleteSource& source : qivtest::allAssembledSources()) {
        qivtest::LinkedProgram program(qivtest::effectVertexSource(), source.text);
        EXPECT_TRUE(program.ok()) << source.name << ":\n"
                                  << program.log() << "\n"
                                  << qivtest::numberedSource(source.text);
    }
}

// 1-based line of the generic main holding `what`.
int genericMainLineOf(const std::string& what) {
    std::istringstream in{std::string(embedded::kGenericMain)};
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (line.find(what) != std::string::npos) return n;
    }
    return -1;
}

TEST_F(AssembledSourcesGLTest, ABodyWithoutMainFailsInTheGenericMain) {
    const std::string body =
        "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
        "vec4 fxState(vec2 uv) { return stateAt(uv); }\n"
        "void notMain() { fragColor = vec4(1.0); }\n";
    AssembledTestEffect effect(body, AssembledEffectOptions{});
    const int callLine = genericMainLineOf("fxMainQiv();");
    ASSERT_GT(callLine, 0) << "the generic main no longer calls the effect's entry point";

    testing::internal::CaptureStderr();
    const std::uint32_t result = effect.InitGL(ffgl::FFGLViewportStruct{0, 0, 16, 16});
    const std::string errorOutput = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, ffgl::kFail);

    std::vector<std::string> reports;
    std::istringstream in(errorOutput);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Fragment Shader error: ", 0) == 0) reports.push_back(line);
    ASSERT_EQ(reports.size(), 1u) << "expected one \"Fragment Shader error: \" line in:\n" << errorOutput;
    const std::string where = "[fragment 'generic main' line " + std::to_string(callLine) + "]";
    EXPECT_NE(reports[0].find(where), std::string::npos) << "expected " << where << " in: " << reports[0];
}

TEST_F(AssembledSourcesGLTest, TheTestEffectInitialisesThroughThePluginsOwnPath) {
    for (const qivtest::AssembledConfiguration& c : qivtest::assembledConfigurations()) {
        AssembledTestEffect effect(c.body, c.options);
        testing::internal::CaptureStderr();
        const std::uint32_t result = effect.InitGL(ffgl::FFGLViewportStruct{0, 0, 16, 16});
        const std::string errorOutput = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, ffgl::kSuccess) << c.name << ":\n" << errorOutput;
        EXPECT_EQ(errorOutput, "") << c.name;
        effect.DeInitGL();
    }
}

}  // namespace
