// The few operating-system services the plugin needs, behind one interface: the current GL context
// (a cache key), OpenGL entry-point look-up, environment look-ups, debugger output and clocks. One implementation file per OS
// family: PlatformPosix.cpp (Linux, macOS) and PlatformWindows.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Identifies the GL context current on the calling thread; 0 when none is current. Only compared
// for equality, never dereferenced.
using ContextKey = std::uintptr_t;
ContextKey currentGlContext();

// The address of the OpenGL function `name` for the context current on this thread, found the way
// the system's GL hands them out: wglGetProcAddress, then opengl32.dll itself for the 1.1 functions
// (Windows); the OpenGL framework (macOS); eglGetProcAddress or glXGetProcAddressARB, whichever API
// owns the current context, both looked up at run time (Linux). Null when there is none. The
// plugin links no GL library on Linux, so it follows whichever one the host uses.
using GlFunction = void (*)();
GlFunction glFunctionAddress(const char* name);

// The value of an environment variable, or nothing when it is not set. A variable set to the empty
// string exists.
std::optional<std::string> environmentVariable(const char* name);

// One line of diagnostics for a debugger attached to the host (Windows); a no-op elsewhere.
void writeDebuggerOutput(std::string_view line);

// Wall-clock time since the epoch and a monotonic time, both in nanoseconds.
std::int64_t wallClockNanoseconds();
std::int64_t monotonicNanoseconds();

}  // namespace platform
