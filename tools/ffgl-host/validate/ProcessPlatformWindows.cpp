#include "tools/ffgl-host/WindowsApi.h"
// psapi.h needs windows.h first.
#include <io.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>

#include "tools/ffgl-host/WindowsText.h"
#include "tools/ffgl-host/validate/ProcessPlatform.h"

namespace ffglhost {
namespace {

// A crash ends the process with its exception code, which the parent reads as the exit code.
LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// One argument quoted the way the C runtime splits a command line back into arguments.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Closes a handle when it goes out of scope.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : mHandle(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return mHandle; }
    HANDLE* out() { return &mHandle; }
    void reset() {
        if (mHandle != nullptr && mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
        mHandle = nullptr;
    }

private:
    HANDLE mHandle;
};

std::string describeExitCode(DWORD code) {
    // Exception codes (access violation 0xC0000005 and friends) have the top two bits set.
    if ((code & 0xC0000000u) == 0xC0000000u) {
        char text[48];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        return text;
    }
    return "exit code " + std::to_string(code);
}

}  // namespace

ChildRun runChildProcess(const std::vector<std::string>& arguments, int timeoutSeconds,
                         const std::function<void(const std::string&)>& onOutput) {
    ChildRun run;
    if (arguments.empty()) {
        run.how = "nothing to run";
        return run;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0) ||
        !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
        run.how = "cannot make a pipe";
        return run;
    }
    std::wstring commandLine;
    for (const std::string& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wideFromUtf8(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const std::wstring program = wideFromUtf8(arguments[0]);
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        run.how = "cannot start a child process (error " + std::to_string(GetLastError()) + ")";
        return run;
    }
    OwnedHandle processHandle(process.hProcess), threadHandle(process.hThread);
    writeEnd.reset();  // only the child writes now, so reading ends when it is gone
    run.started = true;
    // The limit is on silence: a child that writes (a call announced, a check done) is progressing.
    const auto allowed = std::chrono::seconds(timeoutSeconds);
    auto deadline = std::chrono::steady_clock::now() + allowed;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr)) break;  // closed
        if (available > 0) {
            DWORD got = 0;
            if (!ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            run.output.append(buffer, got);
            if (onOutput) onOutput(std::string(buffer, got));
            deadline = std::chrono::steady_clock::now() + allowed;
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            break;
        }
        Sleep(5);
    }
    if (timedOut) TerminateProcess(processHandle.get(), 1);
    WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(processHandle.get(), &exitCode);
    if (timedOut) {
        run.timedOut = true;
        run.how = "no sign of progress for " + std::to_string(timeoutSeconds) + " s";
        return run;
    }
    run.finishedNormally = (exitCode & 0xC0000000u) != 0xC0000000u;
    run.exitCode = static_cast<int>(exitCode);
    run.how = describeExitCode(exitCode);
    return run;
}

std::string currentExecutablePath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return "";
    path.resize(length);
    return utf8FromWide(path);
}

std::size_t residentMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void becomeCheckChild() {
    // No error box and no debugger for a crash: the parent is waiting for the child to end.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithExceptionCode);
    // What the plugin writes to standard error reaches the parent with its standard output.
    std::fflush(stderr);
    _dup2(_fileno(stdout), _fileno(stderr));
    SetStdHandle(STD_ERROR_HANDLE, GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace ffglhost
