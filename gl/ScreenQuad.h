// The full-screen quad every pass draws: two triangles covering clip space, uv (0, 0) at the bottom
// left. Attribute 0 is the position (x, y, z), attribute 1 the uv.
#pragma once

#include "gl/GlObject.h"

namespace gl {

class ScreenQuad {
public:
    bool create();      // context current; false when GL gave no objects (nothing is left behind)
    void release();     // context current; safe to call twice
    void draw() const;  // draws 6 vertices; restores the previous vertex-array binding
    // Draws the quad `count` times (gl_InstanceID 0 .. count - 1), for a vertex stage that places
    // each instance itself.
    void drawInstances(int count) const;
    bool valid() const { return static_cast<bool>(mVertexArray); }

private:
    VertexArray mVertexArray;
    Buffer mVertexBuffer;
};

}  // namespace gl
