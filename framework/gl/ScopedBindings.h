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

// Binds a 2D texture on one unit with the given sampler object on that unit (0: none, so the
// texture's own filtering and wrapping apply; a host's sampler left there would override them).
// Restores the unit's previous texture and sampler and the previously active unit.
class ScopedTexture2D {
public:
    ScopedTexture2D(GLuint unit, GLuint texture, GLuint sampler = 0) : mUnit(unit), mSampler(sampler) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mPreviousActive);
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &mPreviousTexture);
        glGetIntegerv(GL_SAMPLER_BINDING, &mPreviousSampler);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (static_cast<GLuint>(mPreviousSampler) != sampler) glBindSampler(unit, sampler);
    }
    ~ScopedTexture2D() {
        glActiveTexture(GL_TEXTURE0 + mUnit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mPreviousTexture));
        if (static_cast<GLuint>(mPreviousSampler) != mSampler) glBindSampler(mUnit, static_cast<GLuint>(mPreviousSampler));
        glActiveTexture(static_cast<GLenum>(mPreviousActive));
    }
    ScopedTexture2D(const ScopedTexture2D&) = delete;
    ScopedTexture2D& operator=(const ScopedTexture2D&) = delete;

private:
    GLuint mUnit;
    GLuint mSampler;
    GLint mPreviousActive = GL_TEXTURE0;
    GLint mPreviousTexture = 0;
    GLint mPreviousSampler = 0;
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

namespace gl {

// Puts the pixel-unpack state to GL's defaults for an upload from client memory (no unpack
// buffer, no row length or skips, byte alignment) and restores the host's values afterwards.
class ScopedDefaultUnpack {
public:
    ScopedDefaultUnpack() {
        for (int i = 0; i < kCount; ++i) glGetIntegerv(kNames[i], &mPrevious[i]);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    }
    ~ScopedDefaultUnpack() {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(mPrevious[0]));
        for (int i = 1; i < kCount; ++i) glPixelStorei(kNames[i], mPrevious[i]);
    }
    ScopedDefaultUnpack(const ScopedDefaultUnpack&) = delete;
    ScopedDefaultUnpack& operator=(const ScopedDefaultUnpack&) = delete;

private:
    static constexpr int kCount = 5;
    static constexpr GLenum kNames[kCount] = {GL_PIXEL_UNPACK_BUFFER_BINDING, GL_UNPACK_ALIGNMENT,
                                              GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
    GLint mPrevious[kCount] = {};
};

}  // namespace gl
