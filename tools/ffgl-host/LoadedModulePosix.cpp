#include <dlfcn.h>

#include "tools/ffgl-host/LoadedModule.h"

namespace ffglhost {

std::unique_ptr<LoadedModule> LoadedModule::load(const std::string& path, std::string& error) {
    // A bare file name would make dlopen search the library path instead of loading that file.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
#if QIV_HOST_KEEPS_MODULES_MAPPED
    // Sanitizer builds: a closed module stays mapped, so that what a plugin keeps until its process
    // ends (as plugins do on purpose: a host may call in while it exits) stays reachable from the
    // plugin's globals instead of turning into leaks whose stacks can no longer be named.
    constexpr int kKeepMapped = RTLD_NODELETE;
#else
    constexpr int kKeepMapped = 0;
#endif
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why ? why : "unknown dlopen error";
        return nullptr;
    }
    return std::unique_ptr<LoadedModule>(new LoadedModule(handle));
}

LoadedModule::~LoadedModule() { dlclose(mHandle); }

void* LoadedModule::symbol(const char* name) const { return dlsym(mHandle, name); }

}  // namespace ffglhost
