#include "tools/ffgl-host/validate/ShaderReplay.h"

namespace ffglhost {
namespace {

// At most this many attached shaders are read per program; glGetAttachedShaders reports in count
// how many it wrote.
constexpr GLsizei kMaxStages = 8;
constexpr int kStandInLines = 96;

}  // namespace

std::set<GLuint> livePrograms(GLuint maxName) {
    std::set<GLuint> programs;
    // Names are probed one by one from 1 to maxName, since 0 is never a program name. Programs
    // named above maxName are not seen.
    for (GLuint name = 1; name <= maxName; ++name)
        if (glIsProgram(name) == GL_TRUE) programs.insert(name);
    return programs;
}

ShaderReplay ShaderReplay::capture(const std::set<GLuint>& before, GLuint maxName) {
    ShaderReplay replay;
    for (GLuint program : livePrograms(maxName)) {
        if (before.count(program) != 0) continue;
        GLuint shaders[kMaxStages] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program, kMaxStages, &count, shaders);
        std::vector<Stage> stages;
        for (GLsizei i = 0; i < count; ++i) {
            Stage stage;
            GLint type = 0, length = 0;
            glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
            glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
            // GL_SHADER_SOURCE_LENGTH includes the terminating null, so 0 or 1 means the shader
            // has no source. Such a shader is skipped.
            if (length <= 1) continue;
            stage.type = static_cast<GLenum>(type);
            stage.source.resize(static_cast<std::size_t>(length));
            GLsizei written = 0;
            glGetShaderSource(shaders[i], length, &written, stage.source.data());
            // written excludes the null, so this resize drops it.
            stage.source.resize(static_cast<std::size_t>(written));
            stages.push_back(std::move(stage));
        }
        if (stages.empty()) {
            stages = standIn();
            ++replay.mStandIns;
        }
        replay.mPrograms.push_back(std::move(stages));
    }
    return replay;
}

std::vector<ShaderReplay::Stage> ShaderReplay::standIn() {
    Stage vertex{GL_VERTEX_SHADER,
                 "#version 410 core\n"
                 "out vec2 uv;\n"
                 "void main() {\n"
                 "  uv = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                 "  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);\n"
                 "}\n"};
    // Each line depends on the one before and on uniforms, so no compiler can fold it away.
    std::string fragment =
        "#version 410 core\nuniform vec4 u[16];\nin vec2 uv;\nout vec4 colour;\nvoid main() {\n"
        "  vec4 c = vec4(uv, 0.5, 1.0);\n";
    for (int line = 0; line < kStandInLines; ++line) {
        const std::string a = std::to_string(line % 16), b = std::to_string((line * 7 + 3) % 16);
        fragment +=
            "  c = sin(c * u[" + a + "] + c.yzwx) * u[" + b + "] + cos(c.wxyz * " + std::to_string(line + 1) + ".0);\n";
    }
    fragment += "  colour = c;\n}\n";
    return {vertex, Stage{GL_FRAGMENT_SHADER, fragment}};
}

void ShaderReplay::replay() const {
    for (const std::vector<Stage>& stages : mPrograms) {
        const GLuint program = glCreateProgram();
        for (const Stage& stage : stages) {
            const GLuint shader = glCreateShader(stage.type);
            const char* text = stage.source.c_str();
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // Deleting a shader that is attached only flags it for deletion; GL frees it together
            // with the program.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        glDeleteProgram(program);
    }
    // Errors from these calls are drained, so later code that reads glGetError does not see them.
    while (glGetError() != GL_NO_ERROR) {}
}

}  // namespace ffglhost
