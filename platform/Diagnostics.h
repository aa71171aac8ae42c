// Where the plugin's diagnostics go: one line each to the process's standard error, to an attached
// debugger, and to the host's log when the host handed the plugin a log function.
#pragma once

#include <atomic>
#include <string_view>

namespace platform {

// Receives each diagnostic line, NUL-terminated; the text lives only for the call.
using DiagnosticSink = void (*)(const char* line);

// Sends every later diagnostic to `sink` as well (nullptr stops that). One sink per process.
void setDiagnosticSink(DiagnosticSink sink);

// Writes one line (no trailing line break) to every destination.
void reportDiagnostic(std::string_view line);

// Sends one line (no trailing line break) to the sink only; false when there is none.
bool reportToHostLog(std::string_view line);

// A problem that is reported the first time it happens and then kept quiet, so a cause that
// repeats every frame (no input, no memory for a target) logs once instead of 60 times a second.
class ReportOnce {
public:
    void report(std::string_view line) {
        if (!mReported.exchange(true)) reportDiagnostic(line);
    }

private:
    std::atomic<bool> mReported{false};
};

}  // namespace platform
