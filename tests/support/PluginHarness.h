// Helpers for GL tests that drive the built plugin through its entry point, as a host would.
#pragma once

#include "tools/ffgl-host/PluginLibrary.h"

#include <GL/glew.h>

#include <string>

namespace qivtest {

// The plugin under test, loaded once per test process from the build tree.
ffglhost::PluginLibrary& nimbraPlugin();

// How many GL objects of each kind exist in the current context, found by asking GL about every
// name up to a bound. Comparing counts before and after shows objects left behind.
struct LiveGlObjects {
    int textures = 0, framebuffers = 0, renderbuffers = 0, buffers = 0, vertexArrays = 0;
    int programs = 0, shaders = 0, samplers = 0, queries = 0;
};
LiveGlObjects countLiveGlObjects(GLuint maxName = 1024);
bool operator==(const LiveGlObjects& a, const LiveGlObjects& b);
std::string describe(const LiveGlObjects& objects);

}  // namespace qivtest
