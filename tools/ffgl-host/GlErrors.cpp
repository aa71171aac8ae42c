#include "tools/ffgl-host/GlErrors.h"

#include <cstdio>

namespace ffglhost {

std::vector<GLenum> takeGlErrors() {
    std::vector<GLenum> errors;
    // Bounded: a lost context can report GL_CONTEXT_LOST forever.
    for (int i = 0; i < 32; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        errors.push_back(e);
    }
    return errors;
}

std::string glErrorName(GLenum error) {
    switch (error) {
        case GL_NO_ERROR:
            return "GL_NO_ERROR";
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        case 0x0504:
            return "GL_STACK_UNDERFLOW";  // both outside the 4.1 core header
        case 0x0503:
            return "GL_STACK_OVERFLOW";
        default: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "GL error 0x%04X", error);
            return buf;
        }
    }
}

std::string takeGlErrorText() {
    std::string text;
    for (GLenum e : takeGlErrors()) {
        if (!text.empty()) text += ", ";
        text += glErrorName(e);
    }
    return text;
}

}  // namespace ffglhost
