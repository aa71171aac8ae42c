#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fx {

// Feature switches that shape the assembled sources. The first four become the main source's
// defines FX_GENERIC_INERTIA, FX_MAKE_3D, FX_MOTION_REVEAL and FX_BRAND (1 or 0); pre and state
// select whether those sources are built at all.
struct AssemblyOptions {
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    bool brand = false;
    bool pre = false;
    bool state = false;
};

// True when the body does its own inertia: it contains "bodyVel" or "inertia" anywhere, comments
// included (plain case-sensitive substring search). Generic inertia is the negation.
bool bodyHasOwnInertia(std::string_view body);

// One named piece of an assembled source and the 1-based line of that source where it starts.
// A piece that is empty shares its start line with the next one.
struct SourceFragment {
    std::string name;
    int firstLine;
};

// Fragment source text as handed to the compiler after the host layer's preamble and parameter
// uniforms, with its pieces in order of appearance.
struct AssembledSource {
    std::string text;
    std::vector<SourceFragment> fragments;
};

// main: always built. pre, state: empty text and no fragments unless switched on.
struct AssembledSources {
    AssembledSource main, pre, state;
};

// Builds the shader sources of an effect from its GLSL body.
// main: fragments "defines", "globals", "wrappers", "library", "body", "generic main". The body's
// first "void main()" becomes "void fxMainQiv()" and every "i_uv" becomes "fxUV"; library, body and
// generic main are rewritten to the guarded calls, the wrappers are not.
// pre / state: fragments "prefix", "wrappers", "library", "body", "pre main" / "state main". The body
// is used as handed over: its first "void main()" becomes "void fxUnusedMainQiv()" and "i_uv" stays.
// Pieces are joined so that each starts on a line of its own; no blank line is added.
AssembledSources assembleSources(std::string_view body, const AssemblyOptions& options);

}  // namespace fx
