// Every source the framework assembles must pass the reference compiler (glslangValidator) as GLSL
// 4.10, so that drivers stricter than Mesa accept it too: Nimbra's sources and the test effect's in
// every configuration, and the effect vertex stage. No GL context: the sources are assembled on the
// CPU, written under the build folder and handed to the compiler.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "debris/DebrisShaderSource.h"
#include "debris/ShaderTexts.h"
#include "framework/EffectPreamble.h"
#include "shader/AssembledSources.h"

namespace {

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
    const std::string command = std::string("\"") + QIV_GLSLANG_VALIDATOR + "\" -S " + stage + " \"" + source.string() +
                                "\" > \"" + log.string() + "\" 2>&1";
    const int status = std::system(command.c_str());
    output = readFile(log);
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ReferenceCompiler, EveryAssembledSourcePassesAsGlsl410) {
    for (const qivtest::CompleteSource& source : qivtest::allAssembledSources()) {
        std::string output;
        const int code = referenceCompile(source.name, "frag", source.text, output);
        EXPECT_EQ(code, 0) << source.name << ": " << QIV_GLSLANG_VALIDATOR << " says:\n" << output;
    }
    std::string output;
    EXPECT_EQ(referenceCompile("effect vertex", "vert", fx::effectVertexText(), output), 0)
        << "effect vertex stage: " << output;
}

// The debris passes as the plugin compiles them (fragment stages with the debris helpers).
TEST(ReferenceCompiler, DebrisPassesPassAsGlsl410) {
    const struct {
        const char* name;
        const char* stage;
        std::string text;
    } stages[] = {
        {"debris simulation", "frag", debris::withDebrisHelpers(embedded::kDebrisSimulation)},
        {"debris atlas", "frag", debris::withDebrisHelpers(embedded::kDebrisAtlas)},
        {"debris pieces vertex", "vert", std::string(embedded::kDebrisPiecesVertex)},
        {"debris pieces", "frag", debris::withDebrisHelpers(embedded::kDebrisPieces)},
        {"debris composite vertex", "vert", std::string(embedded::kDebrisCompositeVertex)},
        {"debris composite", "frag", std::string(embedded::kDebrisComposite)},
    };
    for (const auto& s : stages) {
        std::string output;
        EXPECT_EQ(referenceCompile(s.name, s.stage, s.text, output), 0) << s.name << ": " << output;
    }
}

// The reference compiler must be able to fail, or the test above proves nothing.
TEST(ReferenceCompiler, RejectsABrokenSource) {
    qivtest::AssembledTestEffect effect(
        std::string(qivtest::kAssembledTestBody) + "float broken() { return undeclaredName; }\n",
        qivtest::AssembledEffectOptions{});
    std::string output;
    EXPECT_NE(referenceCompile("broken test effect main", "frag",
                               fx::completeFragmentSource(effect.mainSource(), effect.parameters()), output),
              0)
        << output;
    EXPECT_NE(output.find("undeclaredName"), std::string::npos) << output;
}

}  // namespace
