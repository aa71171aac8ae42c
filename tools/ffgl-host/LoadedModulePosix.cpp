#include <dlfcn.h>

#include "tools/ffgl-host/LoadedModule.h"

namespace ffglhost {

std::unique_ptr<LoadedModule> LoadedModule::load(const std::string& path, std::string& error) {
    // A bare file name would make dlopen search the library path instead of loading that file.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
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
