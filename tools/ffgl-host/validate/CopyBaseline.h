// The yardstick for the cost checks: one full-screen pass copying a texture, the cheapest thing a
// GL effect can do, drawn in the same run so that its time says how fast this machine is.
#pragma once

#include <glad/gl.h>

namespace ffglhost {

class CopyBaseline {
public:
    CopyBaseline();  // compiles the pass in the current context
    ~CopyBaseline();
    CopyBaseline(const CopyBaseline&) = delete;
    CopyBaseline& operator=(const CopyBaseline&) = delete;

    bool ready() const { return mProgram != 0; }
    // Copies `source` into `framebuffer` at width x height, leaving bindings at 0 and the viewport set.
    void draw(GLuint source, GLuint framebuffer, int width, int height) const;

private:
    GLuint mProgram = 0;
    GLuint mVertexArray = 0;
};

}  // namespace ffglhost
