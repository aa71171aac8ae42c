// Helpers for GL tests that drive the built plugin through its entry point, as a host would.
#pragma once

#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/PluginLibrary.h"

namespace qivtest {

// The plugin under test, loaded once per test process from the build tree.
ffglhost::PluginLibrary& nimbraPlugin();

}  // namespace qivtest
