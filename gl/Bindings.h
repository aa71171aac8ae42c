// GL bindings for the length of a scope. Who puts the previous binding back depends on where they
// run: inside a host call the HostStateGuard does, once, when the call ends; outside one each
// binding does, at its scope end.
#pragma once

#include "gl/GlApi.h"
#include "gl/HostStateGuard.h"

namespace gl {

// Inside a host call (a HostStateGuard is active) each of these binds only what differs from what
// is bound and leaves the restoring to the guard; outside one it reads what was bound before and
// puts it back at scope end.

class ProgramBinding {
public:
    explicit ProgramBinding(GLuint program) {
        if (HostStateGuard* guard = HostStateGuard::active()) {
            GLuint& bound = guard->bound().program;
            if (bound != program) glUseProgram(program);
            bound = program;
            return;
        }
        mRestore = true;
        glGetIntegerv(GL_CURRENT_PROGRAM, &mPrevious);
        glUseProgram(program);
    }
    ~ProgramBinding() {
        if (mRestore) glUseProgram(static_cast<GLuint>(mPrevious));
    }
    ProgramBinding(const ProgramBinding&) = delete;
    ProgramBinding& operator=(const ProgramBinding&) = delete;

private:
    bool mRestore = false;
    GLint mPrevious = 0;
};

// Binds one framebuffer for drawing and reading; restores the draw and read bindings separately,
// since hosts differ in whether they bind theirs for both.
class FramebufferBinding {
public:
    explicit FramebufferBinding(GLuint framebuffer) {
        if (HostStateGuard* guard = HostStateGuard::active()) {
            BoundState& bound = guard->bound();
            if (bound.drawFramebuffer != framebuffer || bound.readFramebuffer != framebuffer)
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            bound.drawFramebuffer = bound.readFramebuffer = framebuffer;
            if (framebuffer == guard->hostDrawFramebuffer()) guard->useOneHostDrawBuffer();
            return;
        }
        mRestore = true;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mPreviousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mPreviousRead);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    ~FramebufferBinding() {
        if (!mRestore) return;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mPreviousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mPreviousRead));
    }
    FramebufferBinding(const FramebufferBinding&) = delete;
    FramebufferBinding& operator=(const FramebufferBinding&) = delete;

private:
    bool mRestore = false;
    GLint mPreviousDraw = 0;
    GLint mPreviousRead = 0;
};

class ViewportBinding {
public:
    ViewportBinding(GLint x, GLint y, GLsizei width, GLsizei height) {
        if (HostStateGuard* guard = HostStateGuard::active()) {
            GLint* bound = guard->bound().viewport;
            if (bound[0] != x || bound[1] != y || bound[2] != width || bound[3] != height)
                glViewport(x, y, width, height);
            bound[0] = x;
            bound[1] = y;
            bound[2] = width;
            bound[3] = height;
            return;
        }
        mRestore = true;
        glGetIntegerv(GL_VIEWPORT, mPrevious);
        glViewport(x, y, width, height);
    }
    ~ViewportBinding() {
        if (mRestore) glViewport(mPrevious[0], mPrevious[1], mPrevious[2], mPrevious[3]);
    }
    ViewportBinding(const ViewportBinding&) = delete;
    ViewportBinding& operator=(const ViewportBinding&) = delete;

private:
    bool mRestore = false;
    GLint mPrevious[4] = {0, 0, 0, 0};
};

// Binds a 2D texture on one unit with the given sampler object on that unit (0: none, so the
// texture's own filtering and wrapping apply; a host's sampler left there would override them).
// Restores the unit's previous texture and sampler and the previously active unit.
class TextureBinding {
public:
    TextureBinding(GLuint unit, GLuint texture, GLuint sampler = 0) : mUnit(unit), mSampler(sampler) {
        if (HostStateGuard* guard = HostStateGuard::active(); guard != nullptr && unit < BoundState::kUnits) {
            guard->learnUnit(unit);
            BoundState& bound = guard->bound();
            // A texture bound anew leaves its unit active, for callers that go on to set it up.
            if (bound.texture[unit] != texture) {
                if (bound.activeUnit != GL_TEXTURE0 + unit) glActiveTexture(GL_TEXTURE0 + unit);
                bound.activeUnit = GL_TEXTURE0 + unit;
                glBindTexture(GL_TEXTURE_2D, texture);
                bound.texture[unit] = texture;
            }
            if (bound.sampler[unit] != sampler) glBindSampler(unit, sampler);
            bound.sampler[unit] = sampler;
            return;
        }
        mRestore = true;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mPreviousActive);
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &mPreviousTexture);
        glGetIntegerv(GL_SAMPLER_BINDING, &mPreviousSampler);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (static_cast<GLuint>(mPreviousSampler) != sampler) glBindSampler(unit, sampler);
    }
    ~TextureBinding() {
        if (!mRestore) return;
        glActiveTexture(GL_TEXTURE0 + mUnit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mPreviousTexture));
        if (static_cast<GLuint>(mPreviousSampler) != mSampler)
            glBindSampler(mUnit, static_cast<GLuint>(mPreviousSampler));
        glActiveTexture(static_cast<GLenum>(mPreviousActive));
    }
    TextureBinding(const TextureBinding&) = delete;
    TextureBinding& operator=(const TextureBinding&) = delete;

private:
    GLuint mUnit;
    GLuint mSampler;
    bool mRestore = false;
    GLint mPreviousActive = GL_TEXTURE0;
    GLint mPreviousTexture = 0;
    GLint mPreviousSampler = 0;
};

class VertexArrayBinding {
public:
    explicit VertexArrayBinding(GLuint vertexArray) {
        if (HostStateGuard* guard = HostStateGuard::active()) {
            GLuint& bound = guard->bound().vertexArray;
            if (bound != vertexArray) glBindVertexArray(vertexArray);
            bound = vertexArray;
            return;
        }
        mRestore = true;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &mPrevious);
        glBindVertexArray(vertexArray);
    }
    ~VertexArrayBinding() {
        if (mRestore) glBindVertexArray(static_cast<GLuint>(mPrevious));
    }
    VertexArrayBinding(const VertexArrayBinding&) = delete;
    VertexArrayBinding& operator=(const VertexArrayBinding&) = delete;

private:
    bool mRestore = false;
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
    static constexpr GLenum kNames[kCount] = {GL_PIXEL_UNPACK_BUFFER_BINDING, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,
                                              GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
    GLint mPrevious[kCount] = {};
};

}  // namespace gl
