// Move-only owners of single GL object names.
//
// An owner deletes its object only through reset(), which must run while the owning context is
// current. Destructors never call GL: a host may destroy an instance with no context current. In
// debug builds a destructor asserts the name was already released, which turns leaks into failures.
#pragma once

#include "gl/GlApi.h"
#include "gl/HostStateGuard.h"

#include <cassert>
#include <utility>

namespace gl {

template <typename Traits>
class GlObject {
public:
    GlObject() = default;
    explicit GlObject(GLuint name) : mName(name) {}
    ~GlObject() { assert(mName == 0 && "GL object not released before destruction"); }

    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : mName(std::exchange(other.mName, 0)) {}
    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            reset();
            mName = std::exchange(other.mName, 0);
        }
        return *this;
    }

    // Creates a new object, releasing any held one first. Returns false when GL gave no name.
    bool create() {
        reset();
        mName = Traits::create();
        return mName != 0;
    }

    // Deletes the held object (context must be current) and forgets it.
    void reset() {
        if (mName != 0) Traits::destroy(mName);
        mName = 0;
    }

    // Forgets the held name without deleting it: for a name whose context is gone, where it means
    // nothing (or something else) and must not be deleted.
    void abandon() { mName = 0; }

    GLuint id() const { return mName; }
    explicit operator bool() const { return mName != 0; }

private:
    GLuint mName = 0;
};

struct TextureTraits {
    static GLuint create() {
        GLuint n = 0;
        glGenTextures(1, &n);
        return n;
    }
    static void destroy(GLuint n) {
        glDeleteTextures(1, &n);
        HostStateGuard::objectDeleted(HostStateGuard::Kind::Texture, n);
    }
};
struct FramebufferTraits {
    static GLuint create() {
        GLuint n = 0;
        glGenFramebuffers(1, &n);
        return n;
    }
    static void destroy(GLuint n) {
        glDeleteFramebuffers(1, &n);
        HostStateGuard::objectDeleted(HostStateGuard::Kind::Framebuffer, n);
    }
};
struct BufferTraits {
    static GLuint create() {
        GLuint n = 0;
        glGenBuffers(1, &n);
        return n;
    }
    static void destroy(GLuint n) { glDeleteBuffers(1, &n); }
};
struct VertexArrayTraits {
    static GLuint create() {
        GLuint n = 0;
        glGenVertexArrays(1, &n);
        return n;
    }
    static void destroy(GLuint n) {
        glDeleteVertexArrays(1, &n);
        HostStateGuard::objectDeleted(HostStateGuard::Kind::VertexArray, n);
    }
};
struct QueryTraits {
    static GLuint create() {
        GLuint n = 0;
        glGenQueries(1, &n);
        return n;
    }
    static void destroy(GLuint n) { glDeleteQueries(1, &n); }
};

struct SamplerTraits {
    static GLuint create() {
        GLuint n = 0;
        glGenSamplers(1, &n);
        return n;
    }
    static void destroy(GLuint n) {
        glDeleteSamplers(1, &n);
        HostStateGuard::objectDeleted(HostStateGuard::Kind::Sampler, n);
    }
};

using Texture = GlObject<TextureTraits>;
using Framebuffer = GlObject<FramebufferTraits>;
using Buffer = GlObject<BufferTraits>;
using VertexArray = GlObject<VertexArrayTraits>;
using Query = GlObject<QueryTraits>;
using Sampler = GlObject<SamplerTraits>;

}  // namespace gl
