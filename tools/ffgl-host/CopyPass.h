// The yardstick of the host's cost figures: one full-screen pass that samples a picture-sized
// texture, like the simplest pass a plugin can draw (a triangle covering the viewport, one filtered
// read per pixel), drawn in the same run so that its time says how fast this machine is.
#pragma once

#include <glad/gl.h>

#include <string>

namespace ffglhost {

class CopyPass {
public:
    CopyPass() = default;
    ~CopyPass() { release(); }  // the host's context is current for the pass's whole life
    CopyPass(const CopyPass&) = delete;
    CopyPass& operator=(const CopyPass&) = delete;

    // Compiles the pass in the current context; false with `error` when it does not link.
    bool create(std::string& error);
    // Copies `source` into `framebuffer` at width x height, leaving the bindings at 0 and the viewport set.
    void draw(GLuint source, GLuint framebuffer, int width, int height) const;
    void release();

private:
    GLuint mProgram = 0;
    GLuint mVertexArray = 0;
};

}  // namespace ffglhost
