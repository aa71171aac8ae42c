#include "framework/EffectPreamble.h"

#include "framework/shaders/ShaderTexts.h"

namespace fx {
namespace {

// Declarations every effect fragment text can rely on, one a line, in this order.
constexpr const char* kPreambleLines[] = {
    "#version 410 core",
    "out vec4 fragColor;",
    "uniform vec2 resolution;",
    "uniform float time;",
    "uniform float deltaTime;",
    "uniform int frame;",
    "uniform float bpm;",
    "uniform float phase;",
    "in vec2 i_uv;",
    "uniform sampler2D inputTexture;",
};
constexpr int kPreambleLineCount = static_cast<int>(sizeof(kPreambleLines) / sizeof(kPreambleLines[0]));

}  // namespace

std::string completeFragmentSource(const std::string& fragmentText, const ffgl::ParameterSet& parameters) {
    std::string source;
    for (const char* line : kPreambleLines) {
        source += line;
        source += '\n';
    }
    for (const ffgl::Parameter& p : parameters.all()) {
        source += "uniform float ";
        source += p.name;
        source += ";\n";
    }
    source += fragmentText;
    return source;
}

int fragmentPrefixLines(const ffgl::ParameterSet& parameters) {
    return kPreambleLineCount + static_cast<int>(parameters.size());
}

std::string effectVertexText() { return std::string(embedded::kEffectVertex); }

bool compileEffectProgram(const std::string& vertexText, const std::string& fragmentText,
                          const ffgl::ParameterSet& parameters, gl::SharedProgram& program,
                          const gl::ErrorLocator& locator) {
    gl::ProgramSources sources;
    sources.vertex = vertexText;
    sources.fragment = completeFragmentSource(fragmentText, parameters);
    return program.compile(sources, locator);
}

}  // namespace fx
