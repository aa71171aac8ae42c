// Compiles GL programs through a process-wide cache, so instances in one context share them.
//
// Entries are keyed by the current GL context and the exact stage texts (and transform-feedback
// varyings) and are reference-counted. One mutex guards the list; it is never held while GL
// compiles or links. A cached program that is no longer a program in GL is passed over and compiled
// anew.
#pragma once

#include "gl/GlApi.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gl {

struct ProgramSources {
    std::string vertex;
    std::string geometry;  // empty: no geometry stage
    std::string fragment;
    std::vector<std::string> feedbackVaryings;  // captured interleaved when not empty
};

// Returns a driver's error log with the place of each error in the source added (for sources
// assembled from several pieces). An empty result means "log the driver's text as it is".
using ErrorLocator = std::function<std::string(std::string_view driverLog)>;

// One reference to a cached program. Move-only; release() gives the reference back and must run
// with the program's context current.
class SharedProgram {
public:
    SharedProgram() = default;
    ~SharedProgram();
    SharedProgram(const SharedProgram&) = delete;
    SharedProgram& operator=(const SharedProgram&) = delete;
    SharedProgram(SharedProgram&& other) noexcept;
    SharedProgram& operator=(SharedProgram&& other) noexcept;

    // Fails at once, keeping any held program, when the vertex text is empty or the fragment text is
    // empty without feedback varyings. Otherwise releases the held program, then takes a cached
    // program for these sources or compiles one.
    // Compile and link failures are logged ("Vertex Shader error: ", "Geometry Shader error: ",
    // "Fragment Shader error: " plus the driver's log) and leave nothing behind.
    bool compile(const ProgramSources& sources, const ErrorLocator& locateErrors = {});
    void release();

    GLuint id() const { return mProgram; }
    explicit operator bool() const { return mProgram != 0; }

private:
    void* mEntry = nullptr;  // the cache entry this reference counts in
    GLuint mProgram = 0;
};

// A test seam for the compile failures a driver may produce: when set, every compile asks the
// filter first (before looking in the cache) and fails, logged as a fragment shader error, when it
// returns false.
using CompileFilter = bool (*)(const ProgramSources& sources);
void setCompileFilter(CompileFilter filter);

// Diagnostics for tests and tools: how many programs this process has compiled and linked.
unsigned long programsCompiled();

}  // namespace gl
