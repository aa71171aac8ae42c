#include "gl/HostStateGuard.h"

#include <algorithm>

namespace gl {
namespace {
thread_local HostStateGuard* tActive = nullptr;

GLuint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return static_cast<GLuint>(value);
}
}  // namespace

HostStateGuard* HostStateGuard::active() { return tActive; }

HostStateGuard::HostStateGuard() : mOuter(tActive) {
    if (mOuter != nullptr) return;
    mHost.drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
    mHost.readFramebuffer = integer(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, mHost.viewport);
    mHost.program = integer(GL_CURRENT_PROGRAM);
    mHost.activeUnit = integer(GL_ACTIVE_TEXTURE);
    mHost.vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
    mBound = mHost;
    tActive = this;
}

void HostStateGuard::learnUnit(GLuint unit) {
    if (unit >= static_cast<GLuint>(BoundState::kUnits) || (mBound.knownUnits & (1u << unit)) != 0) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    mBound.activeUnit = GL_TEXTURE0 + unit;
    mHost.texture[unit] = mBound.texture[unit] = integer(GL_TEXTURE_BINDING_2D);
    mHost.sampler[unit] = mBound.sampler[unit] = integer(GL_SAMPLER_BINDING);
    mBound.knownUnits |= 1u << unit;
}

bool HostStateGuard::bindAs2D(GLuint unit, GLuint texture) {
    if (unit >= static_cast<GLuint>(BoundState::kUnits)) return false;
    learnUnit(unit);
    if (mBound.texture[unit] == texture) return true;
    if (mBound.activeUnit != GL_TEXTURE0 + unit) glActiveTexture(GL_TEXTURE0 + unit);
    mBound.activeUnit = GL_TEXTURE0 + unit;
    glBindTexture(GL_TEXTURE_2D, texture);
    if (integer(GL_TEXTURE_BINDING_2D) == texture) {
        mBound.texture[unit] = texture;
        return true;
    }
    // The bind failed and left the unit as it was; its GL_INVALID_OPERATION is the plugin's.
    glGetError();
    return false;
}

void HostStateGuard::objectDeleted(Kind kind, GLuint name) {
    HostStateGuard* guard = tActive;
    if (guard == nullptr || name == 0) return;
    BoundState& b = guard->mBound;
    auto forget = [name](GLuint& bound) {
        if (bound == name) bound = BoundState::kUnknown;
    };
    switch (kind) {
        case Kind::Texture:
            for (GLuint& texture : b.texture) forget(texture);
            break;
        case Kind::Sampler:
            for (GLuint& sampler : b.sampler) forget(sampler);
            break;
        case Kind::Framebuffer:
            forget(b.drawFramebuffer);
            forget(b.readFramebuffer);
            break;
        case Kind::VertexArray:
            forget(b.vertexArray);
            break;
        case Kind::Program:
            forget(b.program);
            break;
    }
}

void HostStateGuard::bindHostFramebuffer() {
    if (mBound.drawFramebuffer != mHost.drawFramebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mHost.drawFramebuffer);
        mBound.drawFramebuffer = mHost.drawFramebuffer;
    }
    if (mBound.readFramebuffer != mHost.readFramebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mHost.readFramebuffer);
        mBound.readFramebuffer = mHost.readFramebuffer;
    }
    const GLint* v = mHost.viewport;
    if (!std::equal(v, v + 4, mBound.viewport)) {
        glViewport(v[0], v[1], v[2], v[3]);
        std::copy(v, v + 4, mBound.viewport);
    }
}

HostStateGuard::~HostStateGuard() {
    if (mOuter != nullptr) return;
    tActive = nullptr;
    for (GLuint unit = 0; unit < static_cast<GLuint>(BoundState::kUnits); ++unit) {
        if ((mBound.knownUnits & (1u << unit)) == 0) continue;
        const bool texture = mBound.texture[unit] != mHost.texture[unit];
        const bool sampler = mBound.sampler[unit] != mHost.sampler[unit];
        if (texture) {
            glActiveTexture(GL_TEXTURE0 + unit);
            mBound.activeUnit = GL_TEXTURE0 + unit;
            glBindTexture(GL_TEXTURE_2D, mHost.texture[unit]);
        }
        if (sampler) glBindSampler(unit, mHost.sampler[unit]);
    }
    if (mBound.activeUnit != mHost.activeUnit) glActiveTexture(mHost.activeUnit);
    if (mBound.vertexArray != mHost.vertexArray) glBindVertexArray(mHost.vertexArray);
    if (mBound.program != mHost.program) glUseProgram(mHost.program);
    bindHostFramebuffer();
}

}  // namespace gl
