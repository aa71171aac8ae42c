// Windows implementation of the platform interface.
#include "platform/Platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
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

namespace {

// UTF-8 first; text that is not valid UTF-8 is taken in the ANSI code page; a failure there too
// gives an empty string.
std::wstring toWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    for (const UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int length = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
        if (length <= 0) continue;
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
        return wide;
    }
    return std::wstring();
}

std::string toUtf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(length - 1));
    return utf8;
}

}  // namespace

char folderSeparator() { return '\\'; }

std::string homeFolder() { return environmentVariable("USERPROFILE").value_or(std::string()); }

std::string documentsFolder() {
    // SHGetFolderPathW is looked up at run time, so the plugin imports nothing from shell32.
    static const std::string folder = [] {
        using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        if (shell == nullptr) return std::string();
        const auto getFolderPath =
            reinterpret_cast<GetFolderPath>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
        wchar_t path[MAX_PATH] = {};
        constexpr int kPersonalFolder = 5;
        if (getFolderPath == nullptr || getFolderPath(nullptr, kPersonalFolder, nullptr, 0, path) != S_OK)
            return std::string();
        return toUtf8(path);
    }();
    return folder;
}

bool pathExists(const std::string& path) {
    const std::wstring wide = toWide(path);
    struct _stat64 status {};
    return !wide.empty() && _wstat64(wide.c_str(), &status) == 0;
}

bool makeFolder(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    const std::wstring wide = toWide(folder);
    if (wide.empty()) return false;
    if (CreateDirectoryW(wide.c_str(), nullptr) != 0) return true;
    // Already there (as a folder, not a file of that name), or not made.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool appendToFile(const std::string& path, std::string_view text) {
    const std::wstring wide = toWide(path);
    if (wide.empty()) return false;
    std::FILE* file = _wfopen(wide.c_str(), L"ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace platform
