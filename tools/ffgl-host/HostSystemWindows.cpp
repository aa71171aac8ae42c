#include "tools/ffgl-host/WindowsApi.h"
// CommandLineToArgvW.
#include <shellapi.h>

#include <stdexcept>

#include "tools/ffgl-host/HostSystem.h"
#include "tools/ffgl-host/WindowsText.h"

namespace ffglhost {

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool stderrIsTerminal() {
    // A console answers GetConsoleMode; a pipe or a file does not.
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return stream != nullptr && stream != INVALID_HANDLE_VALUE && GetFileType(stream) == FILE_TYPE_CHAR &&
           GetConsoleMode(stream, &mode) != 0;
}

int stderrColumns() {
    if (!stderrIsTerminal()) return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

namespace {

// 0 until a console event asks to stop, then that event plus one.
volatile LONG gStopEvent = 0;

BOOL WINAPI noteConsoleStop(DWORD event) {
    // Closing the console ends the process as soon as this returns, too soon to finish a file.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedCompareExchange(&gStopEvent, static_cast<LONG>(event) + 1, 0);
    return TRUE;
}

}  // namespace

void catchStopRequests() { SetConsoleCtrlHandler(noteConsoleStop, TRUE); }

const char* stopRequest() {
    switch (gStopEvent) {
        case 0:
            return nullptr;
        case CTRL_C_EVENT + 1:
            return "Ctrl-C";
        default:
            return "Ctrl-Break";
    }
}

// The plugin reads the environment with GetEnvironmentVariableW, so the host changes the process
// environment itself, not only the C runtime's copy of it.
std::optional<std::string> environmentValue(const std::string& name) {
    const std::wstring wideName = wideFromUtf8(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    value.resize(length < needed ? length : 0);
    return utf8FromWide(value);
}

void setEnvironmentValue(const std::string& name, const std::string& value) {
    if (!SetEnvironmentVariableW(wideFromUtf8(name).c_str(), wideFromUtf8(value).c_str())) {
        throw std::runtime_error("cannot set " + name + ": " + windowsErrorText(GetLastError()));
    }
}

void clearEnvironmentValue(const std::string& name) { SetEnvironmentVariableW(wideFromUtf8(name).c_str(), nullptr); }

}  // namespace ffglhost
