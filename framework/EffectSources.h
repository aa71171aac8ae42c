// The texts an effect's programs are compiled from: its main source (and the main source's
// variants), its pre and state sources, each with where its compile errors are reported.
#pragma once

#include "framework/MainPrograms.h"
#include "framework/ShaderAssembly.h"
#include "gl/ProgramCache.h"

#include <string>
#include <vector>

namespace fx {

struct EffectSourceText {
    std::string text;
    gl::ErrorLocator locator;
};

struct EffectSources {
    EffectSourceText main, pre, state, preTiles, mainTiles;
    std::vector<MainVariantText> mainVariants;
};

// Assembles the sources of a body. `prefixLines` is the number of lines the FFGL layer puts in
// front of every text (its preamble and one line per parameter): errors are reported against the
// piece of text they fall in.
EffectSources buildEffectSources(const std::string& body, const AssemblyOptions& options, int prefixLines);

}  // namespace fx
