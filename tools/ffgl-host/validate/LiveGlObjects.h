// Counting the GL objects alive in the current context, to show objects left behind or created
// when none should be.
#pragma once

#include <glad/gl.h>

#include <string>

namespace ffglhost {

// How many GL objects of each kind exist in the current context, found by asking GL about every
// name up to a bound.
struct LiveGlObjects {
    int textures = 0, framebuffers = 0, renderbuffers = 0, buffers = 0, vertexArrays = 0;
    int programs = 0, shaders = 0, samplers = 0, queries = 0;
};
LiveGlObjects countLiveGlObjects(GLuint maxName = 1024);
std::string describe(const LiveGlObjects& objects);

// The kinds that grew from `before` to `after`, as "textures +3, buffers +1"; empty when none did.
std::string describeGrowth(const LiveGlObjects& before, const LiveGlObjects& after);
// The kinds that are not the same in both, as "textures 4 -> 7"; empty when all are.
std::string describeChange(const LiveGlObjects& before, const LiveGlObjects& after);

}  // namespace ffglhost
