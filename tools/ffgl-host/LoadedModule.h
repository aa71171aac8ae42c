// A shared library loaded into the host process: dlopen on Linux, LoadLibraryW on Windows. One
// implementation file per platform (LoadedModulePosix.cpp, LoadedModuleWindows.cpp), chosen by the build.
#pragma once

#include <memory>
#include <string>

namespace ffglhost {

class LoadedModule {
public:
    // Loads the file at `path` (UTF-8) with all its symbols resolved now and kept to itself (Linux:
    // RTLD_NOW | RTLD_LOCAL). A bare file name means the file in the current folder, never a search
    // of the library path. Returns null and says why in `error` when it cannot be loaded.
    static std::unique_ptr<LoadedModule> load(const std::string& path, std::string& error);

    ~LoadedModule();  // unloads it; nothing from it may be called afterwards
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The address of the exported symbol `name`, null when the module exports none.
    void* symbol(const char* name) const;

private:
    explicit LoadedModule(void* handle) : mHandle(handle) {}

    void* mHandle;  // the dlopen handle or the HMODULE
};

}  // namespace ffglhost
