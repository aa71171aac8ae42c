#include "gl/HostErrorHold.h"

namespace gl {

HostErrorHold::HostErrorHold() : mHeld(glGetError()) {}

HostErrorHold::~HostErrorHold() {
    if (mHeld != GL_NO_ERROR) raiseGlError(mHeld);
}

void HostErrorHold::dropPluginErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
}

bool raiseGlError(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM:
            glEnable(GL_NONE);  // no such capability
            return true;
        case GL_INVALID_VALUE:
            glViewport(0, 0, -1, -1);  // a negative size; the viewport stays as it is
            return true;
        case GL_INVALID_OPERATION:
            glBeginQuery(GL_SAMPLES_PASSED, 0);  // query name 0; no query begins
            return true;
        case GL_INVALID_FRAMEBUFFER_OPERATION: {
            // A clear of a framebuffer without attachments, which is never complete.
            GLint draw = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            GLuint empty = 0;
            glGenFramebuffers(1, &empty);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, empty);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
            glDeleteFramebuffers(1, &empty);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace gl
