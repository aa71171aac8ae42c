#include "gl/GlLoader.h"

#include "gl/GlApi.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace gl {
namespace {

void logLoaderFailure(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    platform::writeDebuggerOutput(line);
}

GLADapiproc lookUp(const char* name) { return platform::glFunctionAddress(name); }

// glGetTextureParameteriv (OpenGL 4.5), when the context has it: it tells a texture's target without
// binding it. Not part of the 4.1 loader glad generates, so looked up by name.
std::atomic<TextureParameterQuery> gTextureParameterQuery{nullptr};
std::atomic<bool> gDirectTextureQueryAllowed{true};
std::atomic<bool> gSampleShading{false};

// Whether the context lists the extension (a driver run with a version override may announce a
// version whose features it lacks, so a feature is asked by its extension).
bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* text = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (text != nullptr && std::strcmp(text, name) == 0) return true;
    }
    return false;
}

// "major.minor" at the start of a desktop GL_VERSION text ("4.5 (Core Profile) Mesa 22.3.6").
// Read from the text rather than GL_MAJOR_VERSION, which raises an error on contexts before 3.0:
// the loader must not raise errors, since taking them back would take the host's with them.
bool parseVersion(const char* text, int& major, int& minor) { return std::sscanf(text, "%d.%d", &major, &minor) == 2; }

// Names the first missing entry point among those the plugin calls (all of them: a unit test holds
// this list to the sources), or returns null when all are there. glad loads every 4.1 core function the context's version announces; a driver may still
// leave one out, and a call through a null pointer would crash the host.
const char* firstMissingEntryPoint() {
#define QIV_REQUIRED(function) \
    { #function, reinterpret_cast < const void*>(function) }
    const struct {
        const char* name;
        const void* address;
    } required[] = {
        // state and queries
        QIV_REQUIRED(glGetError),
        QIV_REQUIRED(glGetIntegerv),
        QIV_REQUIRED(glGetIntegeri_v),
        QIV_REQUIRED(glGetFloatv),
        QIV_REQUIRED(glGetBooleanv),
        QIV_REQUIRED(glGetBooleani_v),
        QIV_REQUIRED(glGetString),
        QIV_REQUIRED(glGetStringi),
        QIV_REQUIRED(glEnable),
        QIV_REQUIRED(glDisable),
        QIV_REQUIRED(glIsEnabled),
        QIV_REQUIRED(glIsEnabledi),
        QIV_REQUIRED(glEnablei),
        QIV_REQUIRED(glDisablei),
        QIV_REQUIRED(glViewport),
        QIV_REQUIRED(glScissor),
        QIV_REQUIRED(glColorMask),
        QIV_REQUIRED(glColorMaski),
        QIV_REQUIRED(glPolygonMode),
        QIV_REQUIRED(glProvokingVertex),
        QIV_REQUIRED(glBlendFunc),
        QIV_REQUIRED(glBlendFuncSeparate),
        QIV_REQUIRED(glBlendEquationSeparate),
        QIV_REQUIRED(glBlendFuncSeparatei),
        QIV_REQUIRED(glBlendEquationSeparatei),
        QIV_REQUIRED(glPixelStorei),
        QIV_REQUIRED(glFlush),
        QIV_REQUIRED(glClear),
        QIV_REQUIRED(glClearColor),
        QIV_REQUIRED(glClearBufferfv),
        QIV_REQUIRED(glDrawArrays),
        QIV_REQUIRED(glDrawArraysInstanced),
        QIV_REQUIRED(glDrawBuffers),
        QIV_REQUIRED(glReadPixels),
        // shaders and programs
        QIV_REQUIRED(glCreateShader),
        QIV_REQUIRED(glShaderSource),
        QIV_REQUIRED(glCompileShader),
        QIV_REQUIRED(glGetShaderiv),
        QIV_REQUIRED(glGetShaderInfoLog),
        QIV_REQUIRED(glDeleteShader),
        QIV_REQUIRED(glCreateProgram),
        QIV_REQUIRED(glAttachShader),
        QIV_REQUIRED(glDetachShader),
        QIV_REQUIRED(glBindAttribLocation),
        QIV_REQUIRED(glBindFragDataLocation),
        QIV_REQUIRED(glLinkProgram),
        QIV_REQUIRED(glGetProgramiv),
        QIV_REQUIRED(glGetProgramInfoLog),
        QIV_REQUIRED(glUseProgram),
        QIV_REQUIRED(glDeleteProgram),
        QIV_REQUIRED(glIsProgram),
        QIV_REQUIRED(glGetUniformLocation),
        QIV_REQUIRED(glUniform1f),
        QIV_REQUIRED(glUniform2f),
        QIV_REQUIRED(glUniform3f),
        QIV_REQUIRED(glUniform4f),
        QIV_REQUIRED(glUniform1i),
        QIV_REQUIRED(glUniform2i),
        QIV_REQUIRED(glUniform1fv),
        QIV_REQUIRED(glUniform2fv),
        QIV_REQUIRED(glUniform3fv),
        QIV_REQUIRED(glUniform4fv),
        QIV_REQUIRED(glUniformMatrix3fv),
        QIV_REQUIRED(glUniformMatrix4fv),
        QIV_REQUIRED(glTransformFeedbackVaryings),
        // geometry
        QIV_REQUIRED(glGenVertexArrays),
        QIV_REQUIRED(glBindVertexArray),
        QIV_REQUIRED(glDeleteVertexArrays),
        QIV_REQUIRED(glGenBuffers),
        QIV_REQUIRED(glBindBuffer),
        QIV_REQUIRED(glBufferData),
        QIV_REQUIRED(glDeleteBuffers),
        QIV_REQUIRED(glVertexAttribPointer),
        QIV_REQUIRED(glEnableVertexAttribArray),
        QIV_REQUIRED(glDisableVertexAttribArray),
        // textures, samplers, framebuffers
        QIV_REQUIRED(glGenTextures),
        QIV_REQUIRED(glBindTexture),
        QIV_REQUIRED(glDeleteTextures),
        QIV_REQUIRED(glIsTexture),
        QIV_REQUIRED(glActiveTexture),
        QIV_REQUIRED(glTexImage2D),
        QIV_REQUIRED(glTexSubImage2D),
        QIV_REQUIRED(glTexParameteri),
        QIV_REQUIRED(glTexParameterfv),
        QIV_REQUIRED(glGetTexLevelParameteriv),
        QIV_REQUIRED(glGenSamplers),
        QIV_REQUIRED(glBindSampler),
        QIV_REQUIRED(glDeleteSamplers),
        QIV_REQUIRED(glSamplerParameteri),
        QIV_REQUIRED(glSamplerParameterfv),
        QIV_REQUIRED(glGenFramebuffers),
        QIV_REQUIRED(glBindFramebuffer),
        QIV_REQUIRED(glDeleteFramebuffers),
        QIV_REQUIRED(glFramebufferTexture2D),
        QIV_REQUIRED(glCheckFramebufferStatus),
        QIV_REQUIRED(glBlitFramebuffer),
        QIV_REQUIRED(glReadBuffer),
        // timer queries and fences
        QIV_REQUIRED(glGenQueries),
        QIV_REQUIRED(glBeginQuery),
        QIV_REQUIRED(glEndQuery),
        QIV_REQUIRED(glGetQueryiv),
        QIV_REQUIRED(glDeleteQueries),
        QIV_REQUIRED(glIsQuery),
        QIV_REQUIRED(glQueryCounter),
        QIV_REQUIRED(glGetQueryObjectiv),
        QIV_REQUIRED(glGetQueryObjectui64v),
        QIV_REQUIRED(glFenceSync),
        QIV_REQUIRED(glClientWaitSync),
        QIV_REQUIRED(glDeleteSync),
    };
#undef QIV_REQUIRED
    for (const auto& entry : required) {
        if (entry.address == nullptr) return entry.name;
    }
    return nullptr;
}

// Loads the pointers for the current context and checks them. Returns an empty text when the
// context is usable, otherwise why not.
std::string loadForCurrentContext() {
    if (platform::currentGlContext() == 0) return "no OpenGL context is current";
    // glad's own answer is not used: it also fails on a context that reports no extensions at all.
    // Its loading of the core functions does not depend on that; the checks below are the ones
    // that matter.
    gladLoadGL(lookUp);
    if (glGetString == nullptr || glGetIntegerv == nullptr || glGetError == nullptr) {
        return "the OpenGL library hands out no entry points";
    }
    const auto* versionText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (versionText == nullptr) return "the current OpenGL context reports no version";
    if (std::strncmp(versionText, "OpenGL ES", 9) == 0) {
        return std::string("an OpenGL ES context is current (") + versionText + "); desktop OpenGL 4.1 is needed";
    }
    int major = 0, minor = 0;
    if (!parseVersion(versionText, major, minor)) {
        return std::string("the OpenGL version text \"") + versionText + "\" cannot be read";
    }
    if (major < 4 || (major == 4 && minor < 1)) {
        return std::string("OpenGL ") + versionText + " is older than the 4.1 core profile the plugin needs";
    }
    if (const char* missing = firstMissingEntryPoint()) {
        return std::string("OpenGL ") + versionText + " lacks the entry point " + missing;
    }
    gSampleShading.store(hasExtension("GL_ARB_sample_shading"));
    const bool direct = major > 4 || (major == 4 && minor >= 5);
    gTextureParameterQuery.store(
        direct ? reinterpret_cast<TextureParameterQuery>(platform::glFunctionAddress("glGetTextureParameteriv"))
               : nullptr);
    return {};
}

}  // namespace

bool ensureGlLoaded() {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (loaded) return true;
    const std::string failure = loadForCurrentContext();
    if (!failure.empty()) {
        logLoaderFailure("OpenGL loader error: " + failure);
        return false;
    }
    loaded = true;
    return true;
}

TextureParameterQuery directTextureParameterQuery() {
    return gDirectTextureQueryAllowed.load() ? gTextureParameterQuery.load() : nullptr;
}

void allowDirectTextureQuery(bool allowed) { gDirectTextureQueryAllowed.store(allowed); }

bool sampleShadingSupported() { return gSampleShading.load(); }

}  // namespace gl
