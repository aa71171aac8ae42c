// Linux and macOS implementation of the platform interface.
#include "platform/Platform.h"

#include <cstdlib>

#if defined(__APPLE__)
#include <OpenGL/OpenGL.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

#if defined(__APPLE__)
ContextKey currentGlContext() { return reinterpret_cast<ContextKey>(CGLGetCurrentContext()); }
#else
namespace {
using GetCurrentContextFn = void* (*)();

// A host makes its context current through EGL or GLX; whichever library it uses is already loaded
// into the process, so both are looked up at run time and the plugin links neither.
GetCurrentContextFn lookUp(const char* name) {
    return reinterpret_cast<GetCurrentContextFn>(dlsym(RTLD_DEFAULT, name));
}
}  // namespace

ContextKey currentGlContext() {
    static const GetCurrentContextFn eglCurrent = lookUp("eglGetCurrentContext");
    static const GetCurrentContextFn glxCurrent = lookUp("glXGetCurrentContext");
    if (eglCurrent) {
        if (void* context = eglCurrent()) return reinterpret_cast<ContextKey>(context);
    }
    if (glxCurrent) {
        if (void* context = glxCurrent()) return reinterpret_cast<ContextKey>(context);
    }
    return 0;
}
#endif

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void writeDebuggerOutput(std::string_view) {}

}  // namespace platform
