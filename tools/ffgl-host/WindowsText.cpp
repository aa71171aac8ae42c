/*
 * Converts between the host's UTF-8 strings and UTF-16 for the Windows API in two passes: one call
 * measures, the next fills a string of exactly that length. windowsErrorText passes the system's
 * message through utf8FromWide.
 */
#include "tools/ffgl-host/WindowsText.h"

#include "tools/ffgl-host/WindowsApi.h"

#include <cstdio>
#include <stdexcept>

namespace ffglhost {

std::wstring wideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    // The size is passed explicitly, so no terminating null is added; MB_ERR_INVALID_CHARS makes a
    // bad byte fail the measure instead of becoming U+FFFD.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) throw std::runtime_error("not valid UTF-8: " + text);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string windowsErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    char hex[32];
    // Always formatted: code 5 gives "error 0x00000005", appended in brackets after any message.
    std::snprintf(hex, sizeof hex, "error 0x%08lX", code);
    return message.empty() ? std::string(hex) : utf8FromWide(message) + " (" + hex + ")";
}

}  // namespace ffglhost
