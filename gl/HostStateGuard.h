// One guard per host call: it reads the host's bindings once when the call starts, lets the
// plugin bind freely while it runs (with the values the plugin already knows, so nothing is asked
// of GL again) and puts the host's state back once when the call ends.
//
// Hosts may run GL on a driver thread of its own, where every glGet is a round trip; a frame asks
// GL for each value at most once. While a guard is active on the calling thread, the scoped
// bindings of Bindings.h bind only what differs from what is bound and leave the restoring
// to the guard, so code inside a call binds what it needs (its target, viewport, program and
// textures) instead of relying on an earlier pass to have put anything back. Without a guard they
// query and restore as usual.
#pragma once

#include "gl/GlApi.h"
#include "gl/ScopedRasterState.h"

#include <array>
#include <cstdint>

namespace gl {

// What is bound in the current context, as far as the active guard knows it.
struct BoundState {
    static constexpr int kUnits = 16;
    static constexpr GLuint kUnknown = ~0u;  // forces the next bind

    GLuint drawFramebuffer = 0, readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLuint program = 0;
    GLenum activeUnit = GL_TEXTURE0;
    GLuint vertexArray = 0;
    // Units are read from GL the first time the call touches them.
    std::array<GLuint, kUnits> texture{};
    std::array<GLuint, kUnits> sampler{};
    std::uint32_t knownUnits = 0;
};

class HostStateGuard {
public:
    HostStateGuard();
    ~HostStateGuard();
    HostStateGuard(const HostStateGuard&) = delete;
    HostStateGuard& operator=(const HostStateGuard&) = delete;

    // The guard of the calling thread's current host call, or nullptr.
    static HostStateGuard* active();

    // The state as bound now (kept up to date by the scoped bindings).
    BoundState& bound() { return mBound; }
    // Learns what the host has on a unit, once per call. The active unit is changed to it.
    void learnUnit(GLuint unit);
    // Binds `texture` as a GL_TEXTURE_2D on `unit` and tells whether it is one: a name made for
    // another target (a rectangle texture, say) cannot be bound there. On OpenGL 4.5 the target is
    // asked first and nothing is bound otherwise; on 4.1 the bind is the probe, and the error it
    // raises for another target is taken back on a flag that holds no error of the host's (a
    // HostErrorHold keeps that one and raises it again).
    bool bindAs2D(GLuint unit, GLuint texture);

    // The plugin deleted an object: any binding of that name is no longer known (GL unbinds a
    // deleted texture, framebuffer or vertex array, and may hand the name out again).
    enum class Kind { Texture, Sampler, Framebuffer, VertexArray, Program };
    static void objectDeleted(Kind kind, GLuint name);

    // Binds the host's draw and read framebuffers and viewport again, for drawing into them, with
    // only the host's first enabled draw buffer drawn (see useOneHostDrawBuffer).
    void bindHostFramebuffer();
    // A host framebuffer may have several colour attachments drawn at once (a deferred or
    // multi-output host): {C0, C1, C2, C3}, or {NONE, C2}. The plugin's picture has one output,
    // which belongs in the first buffer the host draws; every other attachment must stay as the
    // host left it. So while the plugin draws there, the host framebuffer's draw-buffer list is
    // that one buffer alone (at index 0, where the plugin's output and its raster state go), and
    // the host's list comes back when the call ends. Call with the host's draw framebuffer bound;
    // the list is read once per call, and left alone when it already is one buffer at index 0.
    void useOneHostDrawBuffer();
    const GLint* hostViewport() const { return mHost.viewport; }
    // The draw framebuffer the host had bound when the call began.
    GLuint hostDrawFramebuffer() const { return mHost.drawFramebuffer; }

private:
    void bindHostFramebuffers();

    HostStateGuard* mOuter = nullptr;  // a guard already active (a nested call) stays in charge
    ScopedRasterState mRaster;
    BoundState mHost;
    BoundState mBound;
    // The host framebuffer's draw-buffer list, when useOneHostDrawBuffer changed it.
    static constexpr int kHostDrawBuffers = 16;
    GLenum mHostDrawBuffers[kHostDrawBuffers] = {};
    GLsizei mHostDrawBufferCount = 0;  // 0: unchanged
    bool mHostDrawBuffersRead = false;
};

}  // namespace gl
