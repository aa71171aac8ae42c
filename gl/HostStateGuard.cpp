/*
 * Tracks the state of one host call for each thread, held by the outermost guard only. The
 * constructor reads the host's framebuffers, viewport, program, active unit and vertex array.
 * learnUnit reads texture units the first time they are used. The destructor puts back only what
 * mBound shows as changed. Scoped bindings and bindAs2D update mBound as they bind, objectDeleted
 * marks deleted names as unknown, and a nested guard passes host questions to the outer one. A
 * probing bind goes through a HostErrorHold so that the host's pending error survives.
 */
#include "gl/HostStateGuard.h"

#include "gl/GlLoader.h"
#include "gl/HostErrorHold.h"

#include <algorithm>
#include <optional>

namespace gl {
namespace {
// Points at the outermost guard alive on this thread; nested guards leave it as it is, so only
// that guard tracks and restores.
thread_local HostStateGuard* tActive = nullptr;
// GL_TEXTURE_TARGET, a query of OpenGL 4.5 (the loader's 4.1 header does not name it).
constexpr GLenum kTextureTarget = 0x1006;

// Reads one integer state value as an unsigned value; used for object bindings, the active unit
// and draw-buffer enums alike.
GLuint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return static_cast<GLuint>(value);
}
}  // namespace

HostStateGuard* HostStateGuard::active() { return tActive; }

// A nested guard reads nothing and does not become active. mBound starts as a copy of mHost, so a
// scoped binding of a value the host already has issues no GL call.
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
    // Out-of-range units and units already read this call are left alone; the knownUnits bit makes
    // the read happen once. The unit is made active first because texture and sampler bindings are
    // per-unit state.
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
    // A name recorded here came from GL_TEXTURE_BINDING_2D or from a bind that succeeded, so it
    // needs no target check and no GL call.
    if (mBound.texture[unit] == texture) return true;
    const TextureParameterQuery query = directTextureParameterQuery();
    // Name 0 skips the query because binding 0 to GL_TEXTURE_2D always works; a name of another
    // target returns false before anything is bound.
    if (query != nullptr && texture != 0) {
        // A name the host has bound before (glIsTexture) has a target; asking it raises nothing.
        GLint target = 0;
        query(texture, kTextureTarget, &target);
        if (target != GL_TEXTURE_2D) return false;
    }
    std::optional<HostErrorHold> hold;
    // Without the query the bind itself is the probe. The host's pending error is moved aside
    // first and raised again when the hold goes out of scope on return.
    if (query == nullptr) hold.emplace();
    if (mBound.activeUnit != GL_TEXTURE0 + unit) glActiveTexture(GL_TEXTURE0 + unit);
    mBound.activeUnit = GL_TEXTURE0 + unit;
    glBindTexture(GL_TEXTURE_2D, texture);
    // The read-back is needed only when probing; with the query the target is already known to
    // match.
    if (!hold || integer(GL_TEXTURE_BINDING_2D) == texture) {
        mBound.texture[unit] = texture;
        return true;
    }
    // The bind failed and left the unit as it was; its GL_INVALID_OPERATION is the plugin's.
    hold->dropPluginErrors();
    return false;
}

// Acts on the thread's active guard, so it does nothing outside a host call; deleting name 0 does
// nothing in GL. kUnknown never equals a real name, so the next scoped bind rebinds and the
// destructor restores the host's value.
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
    bindHostFramebuffers();
    useOneHostDrawBuffer();
}

// Each binding is compared with mBound first, so calls made once the host's values are back issue
// no GL calls.
void HostStateGuard::bindHostFramebuffers() {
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

void HostStateGuard::useOneHostDrawBuffer() {
    // The saved list lives on the outermost guard, because only its destructor restores it.
    if (mOuter != nullptr) {
        mOuter->useOneHostDrawBuffer();
        return;
    }
    if (mHostDrawBuffersRead) return;
    mHostDrawBuffersRead = true;
    const GLsizei count =
        std::min(static_cast<GLsizei>(kHostDrawBuffers), static_cast<GLsizei>(integer(GL_MAX_DRAW_BUFFERS)));
    // Example: the host list {GL_NONE, C2, GL_NONE, ...} gives first 1 and last 1, the list
    // becomes {C2}, and a count of 2 restores {GL_NONE, C2} later. The list {C0, C1, C2, C3} gives
    // first 0 and last 3, becomes {C0}, and gets a count of 4.
    GLsizei first = -1, last = -1;
    for (GLsizei i = 0; i < count; ++i) {
        mHostDrawBuffers[i] = integer(GL_DRAW_BUFFER0 + static_cast<GLenum>(i));
        if (mHostDrawBuffers[i] == GL_NONE) continue;
        if (first < 0) first = i;
        last = i;
    }
    // Nothing drawn at all, or one buffer at index 0: the plugin draws as the host would.
    if (first < 0 || last == 0) return;
    glDrawBuffers(1, &mHostDrawBuffers[first]);
    mHostDrawBufferCount = last + 1;
}

HostStateGuard::~HostStateGuard() {
    // Only the outermost guard restores. It clears tActive so that later scoped bindings on this
    // thread query and restore on their own.
    if (mOuter != nullptr) return;
    tActive = nullptr;
    // Only units learned this call are visited. A texture restore switches the active unit, so the
    // host's active unit is put back after the loop; samplers bind by unit index without a switch.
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
    bindHostFramebuffers();
    // The host's draw-buffer list belongs to its draw framebuffer, bound again just above.
    if (mHostDrawBufferCount > 0) glDrawBuffers(mHostDrawBufferCount, mHostDrawBuffers);
}

}  // namespace gl
