#include "tools/ffgl-host/HostGlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/ffgl-host/HostGlLoader.h"

namespace ffglhost {
namespace {

std::string eglErrorText(EGLint code) {
    switch (code) {
        case EGL_SUCCESS:
            return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED:
            return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS:
            return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC:
            return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE:
            return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG:
            return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT:
            return "EGL_BAD_CONTEXT";
        case EGL_BAD_DISPLAY:
            return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH:
            return "EGL_BAD_MATCH";
        case EGL_BAD_PARAMETER:
            return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE:
            return "EGL_BAD_SURFACE";
        default:
            return "EGL error 0x" + [&] {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(code));
                return std::string(buf);
            }();
    }
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("EGL: " + what + " (" + eglErrorText(eglGetError()) + ")");
}

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

EGLDisplay openSurfacelessDisplay() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    // Without the Mesa extension the platform comes from EGL_PLATFORM in the environment.
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The GL loader keeps its entry points in process globals, so it is filled once, by the first
// context, through eglGetProcAddress (Mesa's EGL hands out every core function).
GLADapiproc eglFunction(const char* name) { return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name)); }

}  // namespace

struct HostGlContext::Handles {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

HostGlContext::HostGlContext(int requestedMajor, int requestedMinor) : mHandles(std::make_unique<Handles>()) {
    EGLDisplay display = openSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) fail("no display on the surfaceless platform");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) fail("eglInitialize failed");
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(displayExtensions, "EGL_KHR_surfaceless_context")) {
        throw std::runtime_error("EGL: the display lacks EGL_KHR_surfaceless_context");
    }
    if (!eglBindAPI(EGL_OPENGL_API)) fail("eglBindAPI(EGL_OPENGL_API) failed");

    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!hasExtension(displayExtensions, "EGL_KHR_no_config_context")) {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
            fail("no EGL config renders desktop OpenGL");
        }
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        requestedMajor,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        requestedMinor,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        fail("cannot create an OpenGL " + std::to_string(requestedMajor) + "." + std::to_string(requestedMinor) +
             " core context");
    }
    mHandles->display = display;
    mHandles->context = context;
    makeCurrent();
    loadGlEntryPointsOnce(eglFunction, requestedMajor, requestedMinor);
}

HostGlContext::~HostGlContext() {
    if (mHandles->context == EGL_NO_CONTEXT) return;
    if (eglGetCurrentContext() == mHandles->context) {
        eglMakeCurrent(mHandles->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(mHandles->display, mHandles->context);
    // No eglTerminate: the display is one per process and shared by every context on it, so
    // terminating it would pull the ground from under any other live HostGlContext.
}

void HostGlContext::makeCurrent() {
    if (!eglMakeCurrent(mHandles->display, EGL_NO_SURFACE, EGL_NO_SURFACE, mHandles->context)) {
        fail("eglMakeCurrent without a surface failed");
    }
}

bool HostGlContext::isCurrent() const { return eglGetCurrentContext() == mHandles->context; }

bool HostGlContext::anyCurrent() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

std::string HostGlContext::glVersion() const { return glString(GL_VERSION); }

std::string HostGlContext::glRenderer() const { return glString(GL_RENDERER); }

}  // namespace ffglhost
