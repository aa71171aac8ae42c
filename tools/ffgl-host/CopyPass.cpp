#include "tools/ffgl-host/CopyPass.h"

#include <utility>

namespace ffglhost {

bool CopyPass::create(std::string& error) {
    release();
    const char* vertex =
        "#version 410 core\n"
        "out vec2 uv;\n"
        "void main() {\n"
        "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
        "  uv = p;\n"
        "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n";
    const char* fragment =
        "#version 410 core\n"
        "uniform sampler2D src;\n"
        "in vec2 uv;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(src, uv); }\n";
    mProgram = glCreateProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                     std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(mProgram, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(mProgram);
    GLint linked = GL_FALSE;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
    glGenVertexArrays(1, &mVertexArray);
    if (linked != GL_TRUE) {
        error = "the copy baseline's program did not link";
        release();
        return false;
    }
    return true;
}

void CopyPass::draw(GLuint source, GLuint framebuffer, int width, int height) const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(mProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glBindVertexArray(mVertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void CopyPass::release() {
    if (mProgram != 0) glDeleteProgram(mProgram);
    if (mVertexArray != 0) glDeleteVertexArrays(1, &mVertexArray);
    mProgram = mVertexArray = 0;
}

}  // namespace ffglhost
