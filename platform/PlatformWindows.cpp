// Windows implementation of the platform interface.
#include "platform/Platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

ContextKey currentGlContext() { return reinterpret_cast<ContextKey>(wglGetCurrentContext()); }

GlFunction glFunctionAddress(const char* name) {
    if (name == nullptr) return nullptr;
    // wglGetProcAddress knows the driver's functions beyond OpenGL 1.1; some drivers answer 1, 2, 3
    // or -1 instead of null for a name they do not know.
    const PROC driverFunction = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(driverFunction);
    if (driverFunction != nullptr && value != 1 && value != 2 && value != 3 && value != -1) {
        return reinterpret_cast<GlFunction>(driverFunction);
    }
    // The OpenGL 1.1 functions are exports of opengl32.dll itself, which the plugin imports.
    static const HMODULE opengl32 = GetModuleHandleW(L"opengl32.dll");
    if (opengl32 == nullptr) return nullptr;
    return reinterpret_cast<GlFunction>(GetProcAddress(opengl32, name));
}

std::optional<std::string> environmentVariable(const char* name) {
    // Read through the wide API so that values outside the ANSI code page survive, then hand UTF-8 on.
    const int nameLength = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (nameLength <= 0) return std::nullopt;
    std::vector<wchar_t> wideName(static_cast<size_t>(nameLength));
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName.data(), nameLength);

    const DWORD needed = GetEnvironmentVariableW(wideName.data(), nullptr, 0);
    if (needed == 0) {
        // Zero means either "not set" or "set to the empty string".
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::vector<wchar_t> wideValue(needed);
    const DWORD length = GetEnvironmentVariableW(wideName.data(), wideValue.data(), needed);
    if (length == 0) return std::string();
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wideValue.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string value(static_cast<size_t>(utf8Length > 0 ? utf8Length : 0), '\0');
    if (utf8Length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wideValue.data(), static_cast<int>(length), value.data(), utf8Length, nullptr,
                            nullptr);
    }
    return value;
}

void writeDebuggerOutput(std::string_view line) {
    std::string text(line);
    OutputDebugStringA(text.c_str());
    OutputDebugStringA("\n");
}

}  // namespace platform
