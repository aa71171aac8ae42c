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

// ---- files, for the optional performance log ----
// Paths are UTF-8 strings. Windows converts them to UTF-16 for the file system, falling back to the
// ANSI code page for text that is not valid UTF-8 (an environment value, for example).

// The separator that ends a folder path: '\\' on Windows, '/' elsewhere.
char folderSeparator();
// The user's Documents folder without a trailing separator, looked up once per process (Windows:
// the shell's personal folder; elsewhere $XDG_DOCUMENTS_DIR when set, else $HOME/Documents); empty
// when there is none.
std::string documentsFolder();
// The user's home folder ($HOME; on Windows %USERPROFILE%), empty when unknown.
std::string homeFolder();
// Whether a file or folder exists at the path.
bool pathExists(const std::string& path);
// Makes the folder at the path, one level only: its parent must already exist. A trailing
// separator is allowed. True when a folder is there afterwards, also when it already was.
bool makeFolder(const std::string& path);
// Appends the text to the file at the path, opened in binary mode and created when missing; false
// when it cannot be opened.
bool appendToFile(const std::string& path, std::string_view text);
// The local date and time, "%Y-%m-%d %H:%M:%S".
std::string localTimeStamp();

// Wall-clock time since the epoch and a monotonic time, both in nanoseconds.
std::int64_t wallClockNanoseconds();
std::int64_t monotonicNanoseconds();

}  // namespace platform
