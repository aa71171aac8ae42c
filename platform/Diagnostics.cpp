#include "platform/Diagnostics.h"

#include "platform/Platform.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {
std::atomic<DiagnosticSink> gSink{nullptr};
}  // namespace

void setDiagnosticSink(DiagnosticSink sink) { gSink.store(sink); }

void reportDiagnostic(std::string_view line) {
    const std::string text(line);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    writeDebuggerOutput(text);
    if (const DiagnosticSink sink = gSink.load()) sink(text.c_str());
}

bool reportToHostLog(std::string_view line) {
    const DiagnosticSink sink = gSink.load();
    if (sink == nullptr) return false;
    sink(std::string(line).c_str());
    return true;
}

}  // namespace platform
