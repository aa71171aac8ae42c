#pragma once

#include "framework/MainSteps.h"

#include <string>
#include <string_view>
#include <vector>

namespace fx {

// Feature switches that shape the assembled sources. The first four become the main source's
// defines FX_GENERIC_INERTIA, FX_MAKE_3D, FX_MOTION_REVEAL and FX_BRAND (1 or 0); pre, state,
// preTiles and mainTiles select whether those sources are built at all.
struct AssemblyOptions {
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    bool brand = false;
    bool pre = false;
    bool state = false;
    bool preTiles = false;
    bool mainTiles = false;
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

// The steps of the generic main the options compile in that a parameter can switch off.
MainSteps compiledSteps(const AssemblyOptions& options);

// The main source specialised to a set of steps: the full main source with, after its feature
// defines, one define per switchable step saying whether this variant keeps it (FX_STEP_INERTIA,
// FX_STEP_3D, FX_STEP_REVEAL, 1 or 0; a step the options do not compile in gets 0). The full main
// source leaves them undefined, which keeps every compiled-in step.
struct MainVariantSource {
    MainSteps steps = 0;
    AssembledSource source;
};

// main: always built. pre, state, preTiles, mainTiles: empty text and no fragments unless switched on. mainVariants:
// one per proper subset of compiledSteps(options), in increasing order of their step bits (none
// when no step is compiled in); the full set is the main source itself.
struct AssembledSources {
    AssembledSource main, pre, state, preTiles, mainTiles;
    std::vector<MainVariantSource> mainVariants;
};

// Builds the shader sources of an effect from its GLSL body.
// main: fragments "defines", "globals", "wrappers", "library", "body", "generic main". The body's
// first "void main()" becomes "void fxMainQiv()" and every "i_uv" becomes "fxUV"; library, body and
// generic main are rewritten to the guarded calls, the wrappers are not.
// pre / state / preTiles / mainTiles: fragments "prefix", "wrappers", "library", "body", "pre main" /
// "state main" / "pre tiles main" / "main tiles main" (a define FX_PRE / FX_STATE / FX_PRE_TILES /
// FX_MAIN_TILES 1 in the prefix). The body
// is used as handed over: its first "void main()" becomes "void fxUnusedMainQiv()" and "i_uv" stays.
// Pieces are joined so that each starts on a line of its own; no blank line is added.
AssembledSources assembleSources(std::string_view body, const AssemblyOptions& options);

}  // namespace fx
