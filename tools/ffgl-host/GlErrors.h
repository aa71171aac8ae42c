// Reading and naming pending OpenGL errors, so a failure can be pinned on the call that caused it.
#pragma once

#include <glad/gl.h>

#include <string>
#include <vector>

namespace ffglhost {

// Drains every pending error flag (GL may hold several); empty when none was pending.
std::vector<GLenum> takeGlErrors();

// "GL_INVALID_OPERATION", or the hex code for anything unknown.
std::string glErrorName(GLenum error);

// Drains the pending errors and joins their names with ", "; empty when there were none.
std::string takeGlErrorText();

}  // namespace ffglhost
