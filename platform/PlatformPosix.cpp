// Linux and macOS implementation of the platform interface.
#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

#include <dlfcn.h>
#include <sys/stat.h>

#if defined(__APPLE__)
#include <OpenGL/OpenGL.h>
#endif

namespace platform {

#if defined(__APPLE__)
ContextKey currentGlContext() { return reinterpret_cast<ContextKey>(CGLGetCurrentContext()); }

GlFunction glFunctionAddress(const char* name) {
    if (name == nullptr) return nullptr;
    // Every core entry point is an exported symbol of the OpenGL framework, which the plugin links
    // (for CGL), so opening it only takes another reference.
    static void* const framework = [] {
        void* handle = dlopen("/System/Library/Frameworks/OpenGL.framework/OpenGL", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            handle =
                dlopen("/System/Library/Frameworks/OpenGL.framework/Versions/Current/OpenGL", RTLD_LAZY | RTLD_LOCAL);
        }
        return handle;
    }();
    void* symbol = framework != nullptr ? dlsym(framework, name) : dlsym(RTLD_DEFAULT, name);
    return reinterpret_cast<GlFunction>(symbol);
}
#else
namespace {

// A host makes its context current through EGL or GLX; whichever library it uses is already loaded
// into the process, so the plugin links neither and looks their functions up at run time: first in
// the global scope, then in the libraries themselves, in case the host (or a toolkit plugin of the
// host) loaded them privately. RTLD_NOLOAD never loads a library that is not there yet.
void* findSymbol(const char* name, std::initializer_list<const char*> libraries) {
    if (void* symbol = dlsym(RTLD_DEFAULT, name)) return symbol;
    for (const char* library : libraries) {
        void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr) continue;
        void* symbol = dlsym(handle, name);
        dlclose(handle);  // only drops the reference NOLOAD added; the library stays loaded
        if (symbol != nullptr) return symbol;
    }
    return nullptr;
}

struct WindowSystemApi {
    using GetCurrentContextFn = void* (*)();
    using GetProcAddressFn = GlFunction (*)(const char*);

    GetCurrentContextFn eglCurrentContext = nullptr;
    GetProcAddressFn eglProcAddress = nullptr;
    GetCurrentContextFn glxCurrentContext = nullptr;
    GetProcAddressFn glxProcAddress = nullptr;
};

WindowSystemApi resolveWindowSystemApi() {
    const auto egl = {"libEGL.so.1", "libEGL.so"};
    const auto glx = {"libGLX.so.0", "libGL.so.1", "libGL.so"};
    WindowSystemApi api;
    api.eglCurrentContext =
        reinterpret_cast<WindowSystemApi::GetCurrentContextFn>(findSymbol("eglGetCurrentContext", egl));
    api.eglProcAddress = reinterpret_cast<WindowSystemApi::GetProcAddressFn>(findSymbol("eglGetProcAddress", egl));
    api.glxCurrentContext =
        reinterpret_cast<WindowSystemApi::GetCurrentContextFn>(findSymbol("glXGetCurrentContext", glx));
    api.glxProcAddress = reinterpret_cast<WindowSystemApi::GetProcAddressFn>(findSymbol("glXGetProcAddressARB", glx));
    return api;
}

// Resolved on first use, and again on later calls while neither API is found, so a host that loads
// its GL library after the plugin is still followed. Once found, the functions never change.
WindowSystemApi windowSystemApi() {
    static std::mutex mutex;
    static WindowSystemApi api;
    static std::atomic<bool> resolved{false};
    if (resolved.load(std::memory_order_acquire)) return api;
    std::lock_guard<std::mutex> lock(mutex);
    if (!resolved.load(std::memory_order_relaxed)) {
        api = resolveWindowSystemApi();
        if (api.eglCurrentContext || api.glxCurrentContext) resolved.store(true, std::memory_order_release);
    }
    return api;
}

}  // namespace

ContextKey currentGlContext() {
    const WindowSystemApi api = windowSystemApi();
    if (api.eglCurrentContext) {
        if (void* context = api.eglCurrentContext()) return reinterpret_cast<ContextKey>(context);
    }
    if (api.glxCurrentContext) {
        if (void* context = api.glxCurrentContext()) return reinterpret_cast<ContextKey>(context);
    }
    return 0;
}

GlFunction glFunctionAddress(const char* name) {
    if (name == nullptr) return nullptr;
    const WindowSystemApi api = windowSystemApi();
    GlFunction function = nullptr;
    if (api.eglCurrentContext && api.eglProcAddress && api.eglCurrentContext()) {
        function = api.eglProcAddress(name);
    } else if (api.glxCurrentContext && api.glxProcAddress && api.glxCurrentContext()) {
        function = api.glxProcAddress(name);
    }
    if (function != nullptr) return function;
    // An EGL without EGL_KHR_get_all_proc_addresses hands out no core functions; the GL library
    // the host uses exports them.
    return reinterpret_cast<GlFunction>(findSymbol(name, {"libOpenGL.so.0", "libGL.so.1"}));
}
#endif

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void writeDebuggerOutput(std::string_view) {}

char folderSeparator() { return '/'; }

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) : std::string();
}

std::string documentsFolder() {
    static const std::string folder = [] {
        const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
        if (xdg != nullptr && *xdg != '\0') return std::string(xdg);
        const std::string home = homeFolder();
        return home.empty() ? std::string() : home + "/Documents";
    }();
    return folder;
}

bool pathExists(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0;
}

bool makeFolder(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return false;
    if (mkdir(folder.c_str(), 0777) == 0) return true;
    // EEXIST also covers a file of that name, which is no folder.
    struct stat status {};
    return errno == EEXIST && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool appendToFile(const std::string& path, std::string_view text) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace platform
