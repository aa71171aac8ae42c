// Every fragment source the framework assembles, as the plugin hands it to the driver: Nimbra's and
// those of a small test effect with every optional source switched on, in feature combinations that
// flip each of the main source's defines. Pure C++ (no GL): the shader tests link them on Mesa, the
// reference-compiler test runs glslangValidator on them.
#pragma once

#include <string>
#include <vector>

#include "framework/FXBase.h"

namespace qivtest {

// A body with a pre pass, a memory pass and a main, reading the framework's inputs and calling
// risky built-ins by their plain names.
extern const char* const kAssembledTestBody;

struct AssembledEffectOptions {
    bool make3D = false;
    bool brand = false;
    bool ownMotion = false;  // declares its own Motion_Sens, so the framework's motion is off
};

// The test effect: one range parameter "Glow", state and pre passes on, the options above.
class AssembledTestEffect : public fx::FXBase {
public:
    AssembledTestEffect(const std::string& body, const AssembledEffectOptions& options);
};

struct AssembledConfiguration {
    const char* name;
    std::string body;
    AssembledEffectOptions options;
    const char* defines;  // what the main source must say, so each configuration is what it claims
};

// The test effect's configurations, between them flipping every define of the main source.
std::vector<AssembledConfiguration> assembledConfigurations();

// A named complete fragment source.
struct CompleteSource {
    std::string name;
    std::string text;
};

// Every complete source under test: Nimbra's, then each configuration's main (and each of its
// specialised variants), pre and state.
// Reports a failure (gtest) when a configuration does not switch what it claims.
std::vector<CompleteSource> allAssembledSources();

// The source with line numbers, for reading a failure.
std::string numberedSource(const std::string& text);

}  // namespace qivtest
