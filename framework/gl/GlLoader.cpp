#include "framework/gl/GlLoader.h"

#include "framework/gl/GlApi.h"

#include <cstdio>
#include <mutex>

namespace gl {
namespace {

// GLEW's status is not trusted on its own: a GLX-built GLEW on an EGL context reports "no GLX
// display" after loading every core entry point. What matters is that the version is high enough
// and the entry points a 4.1 core pipeline needs are present.
bool coreEntryPointsPresent() {
    const void* required[] = {
        reinterpret_cast<const void*>(glCreateShader),     reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader),    reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glLinkProgram),      reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetUniformLocation), reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform2f),        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glGenVertexArrays),  reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glGenBuffers),       reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glVertexAttribPointer), reinterpret_cast<const void*>(glGenFramebuffers),
        reinterpret_cast<const void*>(glBindFramebuffer),  reinterpret_cast<const void*>(glFramebufferTexture2D),
        reinterpret_cast<const void*>(glCheckFramebufferStatus), reinterpret_cast<const void*>(glActiveTexture),
        reinterpret_cast<const void*>(glGetStringi),       reinterpret_cast<const void*>(glBindSampler),
        reinterpret_cast<const void*>(glGenQueries),
    };
    for (const void* entry : required) {
        if (!entry) return false;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The version queries themselves may leave an error behind on a pre-3.0 context.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return major > 4 || (major == 4 && minor >= 1);
}

}  // namespace

bool ensureGlLoaded() {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (loaded) return true;

    glewExperimental = GL_TRUE;  // core profiles hide the extension string GLEW would otherwise trust
    const GLenum status = glewInit();
    // glewInit may query the legacy extension string and leave GL_INVALID_ENUM pending on a core context.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (status != GLEW_OK && !glCreateShader) {
        std::fprintf(stderr, "GLEW initialisation failed: %s\n",
                     reinterpret_cast<const char*>(glewGetErrorString(status)));
        return false;
    }
    loaded = coreEntryPointsPresent();
    if (!loaded) std::fprintf(stderr, "OpenGL 4.1 core entry points are not available\n");
    return loaded;
}

}  // namespace gl
