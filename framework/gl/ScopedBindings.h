// Scoped GL bindings: each binds in its constructor and puts back, at scope end, exactly what was
// bound before, so a pass leaves the host's state as it found it.
#pragma once

#include "framework/gl/GlApi.h"

namespace gl {

class ScopedProgram {
public:
    explicit ScopedProgram(GLuint program) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &mPrevious);
        glUseProgram(program);
    }
    ~ScopedProgram() { glUseProgram(static_cast<GLuint>(mPrevious)); }
    ScopedProgram(const ScopedProgram&) = delete;
    ScopedProgram& operator=(const ScopedProgram&) = delete;

private:
    GLint mPrevious = 0;
};

// Binds one framebuffer for drawing and reading; restores the draw and read bindings separately,
// since hosts differ in whether they bind theirs for both.
class ScopedFramebuffer {
public:
    explicit ScopedFramebuffer(GLuint framebuffer) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mPreviousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mPreviousRead);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    ~ScopedFramebuffer() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mPreviousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mPreviousRead));
    }
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    GLint mPreviousDraw = 0;
    GLint mPreviousRead = 0;
};

class ScopedViewport {
public:
    ScopedViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
        glGetIntegerv(GL_VIEWPORT, mPrevious);
        glViewport(x, y, width, height);
    }
    ~ScopedViewport() { glViewport(mPrevious[0], mPrevious[1], mPrevious[2], mPrevious[3]); }
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint mPrevious[4] = {0, 0, 0, 0};
};

// Binds a 2D texture on one unit. Restores that unit's previous texture and the previously active
// unit.
class ScopedTexture2D {
public:
    ScopedTexture2D(GLuint unit, GLuint texture) : mUnit(unit) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mPreviousActive);
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &mPreviousTexture);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~ScopedTexture2D() {
        glActiveTexture(GL_TEXTURE0 + mUnit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mPreviousTexture));
        glActiveTexture(static_cast<GLenum>(mPreviousActive));
    }
    ScopedTexture2D(const ScopedTexture2D&) = delete;
    ScopedTexture2D& operator=(const ScopedTexture2D&) = delete;

private:
    GLuint mUnit;
    GLint mPreviousActive = GL_TEXTURE0;
    GLint mPreviousTexture = 0;
};

class ScopedVertexArray {
public:
    explicit ScopedVertexArray(GLuint vertexArray) {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &mPrevious);
        glBindVertexArray(vertexArray);
    }
    ~ScopedVertexArray() { glBindVertexArray(static_cast<GLuint>(mPrevious)); }
    ScopedVertexArray(const ScopedVertexArray&) = delete;
    ScopedVertexArray& operator=(const ScopedVertexArray&) = delete;

private:
    GLint mPrevious = 0;
};

}  // namespace gl
