#include "tools/ffgl-host/validate/ShaderReplay.h"

namespace ffglhost {
namespace {

constexpr GLsizei kMaxStages = 8;

}  // namespace

std::set<GLuint> livePrograms(GLuint maxName) {
    std::set<GLuint> programs;
    for (GLuint name = 1; name <= maxName; ++name)
        if (glIsProgram(name) == GL_TRUE) programs.insert(name);
    return programs;
}

ShaderReplay ShaderReplay::capture(const std::set<GLuint>& before, GLuint maxName) {
    ShaderReplay replay;
    for (GLuint program : livePrograms(maxName)) {
        if (before.count(program) != 0) continue;
        ++replay.mProgramsSeen;
        GLuint shaders[kMaxStages] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program, kMaxStages, &count, shaders);
        std::vector<Stage> stages;
        for (GLsizei i = 0; i < count; ++i) {
            Stage stage;
            GLint type = 0, length = 0;
            glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
            glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
            if (length <= 1) continue;
            stage.type = static_cast<GLenum>(type);
            stage.source.resize(static_cast<std::size_t>(length));
            GLsizei written = 0;
            glGetShaderSource(shaders[i], length, &written, stage.source.data());
            stage.source.resize(static_cast<std::size_t>(written));
            stages.push_back(std::move(stage));
        }
        if (!stages.empty()) replay.mPrograms.push_back(std::move(stages));
    }
    return replay;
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
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        glDeleteProgram(program);
    }
    while (glGetError() != GL_NO_ERROR) {}
}

}  // namespace ffglhost
