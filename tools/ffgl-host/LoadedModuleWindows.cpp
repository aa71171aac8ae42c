#include "tools/ffgl-host/WindowsApi.h"

#include <exception>
#include <vector>

#include "tools/ffgl-host/LoadedModule.h"
#include "tools/ffgl-host/WindowsText.h"

namespace ffglhost {
namespace {

// The full path, so that LoadLibrary loads that file rather than searching for its name, and the
// module's own folder is searched for the DLLs it depends on.
bool fullPath(const std::wstring& path, std::wstring& out) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed) return false;
    out.assign(buffer.data(), length);
    return true;
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::load(const std::string& path, std::string& error) {
    std::wstring widePath;
    try {
        widePath = wideFromUtf8(path);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    std::wstring absolute;
    if (!fullPath(widePath, absolute)) {
        error = windowsErrorText(GetLastError());
        return nullptr;
    }
    // No message box for a missing dependency: the host runs unattended.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(absolute.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetErrorMode(oldMode);
    if (module == nullptr) {
        error = windowsErrorText(code);
        return nullptr;
    }
    return std::unique_ptr<LoadedModule>(new LoadedModule(module));
}

LoadedModule::~LoadedModule() { FreeLibrary(static_cast<HMODULE>(mHandle)); }

void* LoadedModule::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), name));
}

}  // namespace ffglhost
