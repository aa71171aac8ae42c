// Every source the framework assembles, as the plugin hands it to the driver: it must compile and
// link on Mesa with the effect vertex stage, and pass the reference compiler as GLSL 4.10, so that
// stricter drivers accept it too. Covers Nimbra and a small effect of the framework with every
// optional source switched on, in feature combinations that flip each of the main source's defines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "ShaderTexts.h"
#include "effects/nimbra/Nimbra.h"
#include "framework/FXBase.h"
#include "glsl/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

// A body with a pre pass, a memory pass and a main, reading the framework's inputs and calling
// risky built-ins by their plain names.
constexpr const char* kBody =
    "// A test effect: noise drawn ahead, a slow memory of the mask, the picture with both on top.\n"
    "vec4 fxPre(vec2 uv) {\n"
    "  return vec4(vnoise(uv * 8.0), fbm2(uv * 3.0), snoise(vec3(uv, time)), 1.0);\n"
    "}\n"
    "vec4 fxState(vec2 uv) {\n"
    "  vec4 last = stateAt(uv);\n"
    "  return mix(last, vec4(maskAt(uv)), 0.1);\n"
    "}\n"
    "void main() {\n"
    "  vec2 uv = i_uv / maxUV;\n"
    "  float g = pow(preAt(uv).r, 2.0) * Glow * stateAt(uv).r;\n"
    "  vec2 dir = normalize(fieldGrad(uv, 2));\n"
    "  fragColor = safePM(over(vec4(vec3(g) * 0.5 * (1.0 + dir.x), g), srcPM(uv)));\n"
    "}\n";

// The same body doing its own inertia (it reads the body velocity), which switches generic inertia
// off.
const std::string kOwnInertiaBody = std::string(kBody) + "vec2 bodyDrift(vec2 uv) { return bodyVelP(uv); }\n";

struct EffectOptions {
    bool make3D = false;
    bool brand = false;
    bool ownMotion = false;  // declares its own Motion_Sens, so the framework's motion is off
};

class TestEffect : public fx::FXBase {
public:
    TestEffect(const std::string& body, const EffectOptions& options) {
        parameters().addRange("Glow", 0.5f, 0.f, 1.f);
        if (options.ownMotion) parameters().addRange("Motion_Sens", 0.5f, 0.f, 1.f);
        EnableState();
        EnablePre();
        if (options.brand) EnableBrand();
        Setup(body, options.make3D, 3, 0);
    }
};

// A named complete fragment source.
struct CompleteSource {
    std::string name;
    std::string text;
};

void addEffectSources(std::vector<CompleteSource>& out, const std::string& name, const fx::FXBase& effect) {
    out.push_back({name + " main", effect.completeFragmentSource(effect.mainSource())});
    if (!effect.preSource().empty()) out.push_back({name + " pre", effect.completeFragmentSource(effect.preSource())});
    if (!effect.stateSource().empty())
        out.push_back({name + " state", effect.completeFragmentSource(effect.stateSource())});
}

struct Configuration {
    const char* name;
    std::string body;
    EffectOptions options;
    const char* defines;  // what the main source must say, so each configuration is what it claims
};

std::vector<Configuration> configurations() {
    return {
        {"test effect, every feature", kBody, {true, true, false},
         "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 1\n"},
        {"test effect, no feature", kOwnInertiaBody, {false, false, true},
         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"},
        {"test effect, 3D with its own motion and inertia", kOwnInertiaBody, {true, false, true},
         "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"},
    };
}

// Every complete source under test, with checks that each configuration switched what it claims.
std::vector<CompleteSource> allSources() {
    std::vector<CompleteSource> sources;
    nimbra::Nimbra nimbraEffect;
    EXPECT_FALSE(nimbraEffect.preSource().empty()) << "Nimbra draws a pre pass";
    addEffectSources(sources, "Nimbra", nimbraEffect);
    for (const Configuration& c : configurations()) {
        TestEffect effect(c.body, c.options);
        EXPECT_EQ(effect.mainSource().rfind(c.defines, 0), 0u) << c.name << ": the main source starts otherwise";
        EXPECT_FALSE(effect.preSource().empty()) << c.name;
        EXPECT_FALSE(effect.stateSource().empty()) << c.name;
        addEffectSources(sources, c.name, effect);
    }
    return sources;
}

// The source with line numbers, for reading a failure.
std::string numbered(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream out;
    int n = 0;
    for (std::string line; std::getline(in, line);) out << ++n << ": " << line << "\n";
    return out.str();
}

std::string fileName(const std::string& name) {
    std::string out;
    for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return out;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the reference compiler on `text` as one stage; returns its exit code and output.
int referenceCompile(const std::string& name, const std::string& stage, const std::string& text, std::string& output) {
    const std::filesystem::path directory = std::filesystem::path(QIV_BINARY_DIR) / "glsl_test_sources";
    std::filesystem::create_directories(directory);
    const std::filesystem::path source = directory / (fileName(name) + "." + stage);
    const std::filesystem::path log = directory / (fileName(name) + "." + stage + ".log");
    {
        std::ofstream out(source, std::ios::binary);
        out << text;
    }
    const std::string command = std::string("\"") + QIV_GLSLANG_VALIDATOR + "\" -S " + stage + " \"" +
                                source.string() + "\" > \"" + log.string() + "\" 2>&1";
    const int status = std::system(command.c_str());
    output = readFile(log);
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class AssembledSourcesGLTest : public qivtest::GlTest {};

TEST_F(AssembledSourcesGLTest, EveryAssembledSourceLinksOnThisDriverWithTheEffectVertexStage) {
    for (const CompleteSource& source : allSources()) {
        qivtest::LinkedProgram program(qivtest::effectVertexSource(), source.text);
        EXPECT_TRUE(program.ok()) << source.name << ":\n" << program.log() << "\n" << numbered(source.text);
    }
}

TEST_F(AssembledSourcesGLTest, EveryAssembledSourcePassesTheReferenceCompilerAsGlsl410) {
    for (const CompleteSource& source : allSources()) {
        std::string output;
        const int code = referenceCompile(source.name, "frag", source.text, output);
        EXPECT_EQ(code, 0) << source.name << ": " << QIV_GLSLANG_VALIDATOR << " says:\n" << output;
    }
    std::string output;
    EXPECT_EQ(referenceCompile("effect vertex", "vert", qivtest::effectVertexSource(), output), 0)
        << "effect vertex stage: " << output;
}

// The reference compiler must be able to fail, or the test above proves nothing.
TEST_F(AssembledSourcesGLTest, TheReferenceCompilerRejectsABrokenSource) {
    TestEffect effect(std::string(kBody) + "float broken() { return undeclaredName; }\n", EffectOptions{});
    std::string output;
    EXPECT_NE(referenceCompile("broken test effect main", "frag", effect.completeFragmentSource(effect.mainSource()),
                               output),
              0)
        << output;
    EXPECT_NE(output.find("undeclaredName"), std::string::npos) << output;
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
    TestEffect effect(body, EffectOptions{});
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
    for (const Configuration& c : configurations()) {
        TestEffect effect(c.body, c.options);
        testing::internal::CaptureStderr();
        const std::uint32_t result = effect.InitGL(ffgl::FFGLViewportStruct{0, 0, 16, 16});
        const std::string errorOutput = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, ffgl::kSuccess) << c.name << ":\n" << errorOutput;
        EXPECT_EQ(errorOutput, "") << c.name;
        effect.DeInitGL();
    }
}

}  // namespace
